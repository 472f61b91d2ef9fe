#pragma once
// The four calls of the PIN library (libSigvane.so) that the tool imports,
// and the answers of a verify that it tells apart.
#include <cstdint>

// The card library that the PIN module is opened for, installed beside the
// tool; a DLL name "X.dll" is "libX.so" here.
inline constexpr const char* kPinCardLibrary = "libZELGPKICDLL.so";
// What a verify is asked to check: the user PIN.
inline constexpr int kPinKindUser = 4;

inline constexpr uint32_t SIGVANE_PIN_LENGTH = 0xA2;         // not 6 to 8 characters
inline constexpr uint32_t SIGVANE_PIN_TOO_LONG = 0xDB010001;  // more than 16
inline constexpr uint32_t SIGVANE_PIN_WRONG_1 = 0xDB011201;
inline constexpr uint32_t SIGVANE_PIN_WRONG_2 = 0xDB011202;
inline constexpr uint32_t SIGVANE_PIN_WRONG_3 = 0xDB011203;
inline constexpr uint32_t SIGVANE_PIN_LOCKED = 0xDB011204;

extern "C" {

// 0 when the PIN module is open; *module is set then.
uint32_t PinModuleOpen(const char* cardLibrary, int reserved, void** module);
uint32_t PinModuleClose(void* module);
// 0 when the PIN is right. *result is an object for PinModuleRelease.
uint32_t PinModuleVerify(void* module, int kind, const char* pin, int length, void** result);
uint32_t PinModuleRelease(void* module, void* result);

}
