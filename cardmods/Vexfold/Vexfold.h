#pragma once
// The five calls of libVexfold.so on the government-PKI citizen card, and the
// codes they answer. Callers bind by these plain names.
#include <cstdint>

// Internal success of every step; only GPKICardReadCardID answers it as is,
// the other calls turn it into 0.
inline constexpr uint32_t GPKI_STATUS_OK = 0x9000;
// GetCertificateFromGPKICard returned a length only (size query, or the
// certificate is longer than the data read).
inline constexpr uint32_t GPKI_CERT_SIZE_RETURNED = 0xDA010001;

inline constexpr uint32_t GPKI_ERR_LOAD_LIBRARY = 0x7301;
inline constexpr uint32_t GPKI_ERR_INITIALIZE = 0x8309;
inline constexpr uint32_t GPKI_ERR_LIBRARY_VERSION = 0x8306;
inline constexpr uint32_t GPKI_ERR_SLOT_LIST = 0x830A;
inline constexpr uint32_t GPKI_ERR_SLOT_INFO = 0x830B;
inline constexpr uint32_t GPKI_ERR_READER_NOT_FOUND = 0x8301;
inline constexpr uint32_t GPKI_ERR_OPEN_SESSION = 0x8304;
inline constexpr uint32_t GPKI_ERR_NO_SESSION = 0x8302;
inline constexpr uint32_t GPKI_ERR_TOKEN_INFO = 0x830C;
inline constexpr uint32_t GPKI_ERR_NO_PUBLIC_KEY = 0x8308;
inline constexpr uint32_t GPKI_ERR_ATTRIBUTE = 0x830F;
inline constexpr uint32_t GPKI_ERR_CERT_TYPE = 0x8310;
inline constexpr uint32_t GPKI_ERR_BUFFER_TOO_SMALL = 0x8307;
inline constexpr uint32_t GPKI_ERR_CERT_NOT_FOUND = 0x7014;
inline constexpr uint32_t GPKI_ERR_APDU_CERT_TYPE = 0x7001;
// The certificate data does not start with a usable DER length (fewer than
// two bytes, a length of 0 or more than 4 length bytes, or length bytes past
// the data read).
inline constexpr uint32_t GPKI_ERR_BAD_CERTIFICATE = 0x8311;
// The card answered fewer bytes than the command needs: no status word, a
// file selection without the file size, or a short READ BINARY.
inline constexpr uint32_t GPKI_ERR_SHORT_RESPONSE = 0x8312;
// A null pointer where the call needs one (PKCS#11's CKR_ARGUMENTS_BAD).
inline constexpr uint32_t GPKI_ERR_ARGUMENTS = 0x7;

extern "C" {

// certType 1..6 (the card's key pairs), 10 root CA, 11 CA. *len is the
// capacity of dst in, a length out; *len == 0 asks for the size only and
// leaves the card session open. readerName null selects the last slot that
// holds a token.
uint32_t GetCertificateFromGPKICard(int certType, unsigned char* dst, int* len,
                                    const char* readerName);
// Opens and holds the card session used by the three calls below.
uint32_t GPKICardInitialize(const char* readerName);
uint32_t GPKICardClose();
uint32_t GPKICardVerifyUserPIN(const char* pin);
// dst takes the 16-byte token serial number and a NUL: at least 17 bytes.
uint32_t GPKICardReadCardID(char* dst);

}
