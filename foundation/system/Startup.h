#pragma once
#include <string>

namespace UFC {

// The host's name, at most 63 characters and a NUL; set by the start-up.
extern char LocalHostName[64];

// Runs once when the module is loaded, before the library's other code:
// DetectByteOrder, then StartNetwork.
void InitNetwork();
void DetectByteOrder();
// Linux needs no socket library start; this stores the host name, and ends
// the process (exit code -1) when the name cannot be read.
void StartNetwork();
// 1 when the host stores the least significant byte first.
int IsLittleEndian();

namespace internal {
// Stores a host name in LocalHostName, cut to 63 characters.
void StoreHostName(const std::string& name);
}  // namespace internal

}  // namespace UFC
