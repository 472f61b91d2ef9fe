#pragma once
// Control of the simulated PIN library libSigvane.so, for tests and the
// demo only; never install it as the real library. It keeps a card PIN, its
// tries and lock, and answers the tool's four calls; tests can script the
// answers and read what was asked. It never writes, logs or prints a PIN:
// the call log keeps only lengths and whether the PIN matched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define SIGVANE_SIM_API __attribute__((visibility("default")))

namespace SigvaneSim {

struct CallRecord {
  std::string call;  // "open", "verify", "release", "close"
  std::string cardLibrary;  // open: the name asked for
  int kind = 0;             // verify: the constant passed
  size_t pinLength = 0;     // verify: the length passed
  bool pinMatched = false;  // verify: whether it was the card's PIN
  uint32_t answer = 0;
};

// PIN "123456", three tries, unlocked, nothing scripted or recorded.
SIGVANE_SIM_API void Reset();
SIGVANE_SIM_API void SetPin(const std::string& pin);
// Wrong tries left before the lock (3 after a right PIN).
SIGVANE_SIM_API void SetTriesLeft(int tries);
SIGVANE_SIM_API int TriesLeft();
SIGVANE_SIM_API void SetLocked(bool locked);
// The next opens answer these codes in turn instead of opening.
SIGVANE_SIM_API void ScriptOpenAnswers(const std::vector<uint32_t>& answers);
// The next verifies answer these codes in turn instead of checking.
SIGVANE_SIM_API void ScriptVerifyAnswers(const std::vector<uint32_t>& answers);
// Later verifies answer as they would but leave no result object (the out
// argument untouched), as a library may when a verify fails.
SIGVANE_SIM_API void LeaveNoVerifyResult(bool leave);

SIGVANE_SIM_API std::vector<CallRecord> CallLog();
// Modules opened and not closed; result objects not released.
SIGVANE_SIM_API size_t OpenModules();
SIGVANE_SIM_API size_t OutstandingResults();

}  // namespace SigvaneSim
