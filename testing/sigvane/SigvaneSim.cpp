// The simulated PIN library: the four calls the tool imports, answered from
// a PIN state of its own, with the codes of the real library.
#include "testing/sigvane/SigvaneSim.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

#include "tool/Sigvane.h"

namespace SigvaneSim {
namespace {

constexpr uint32_t kBadArguments = 0xDB000001;
constexpr uint32_t kUnknownCardLibrary = 0xDB000002;
constexpr uint32_t kNotOpen = 0xDB000003;

struct Module {
  int id;
};
struct Result {
  uint32_t answer;
};

// One instance serves both the control functions and the four library calls. The two scripts are
// queues read from the front, and the sets own the handles given out, so a pointer missing from
// them counts as not open.
struct State {
  std::mutex mutex;  // guards everything below
  std::string pin = "123456";
  int triesLeft = 3;
  bool locked = false;
  std::deque<uint32_t> openScript;
  std::deque<uint32_t> verifyScript;
  bool noVerifyResult = false;
  std::vector<CallRecord> log;
  std::set<Module*> modules;
  std::set<Result*> results;
  int nextModule = 1;
};

// The reference comes back without the lock, so callers take the mutex before they touch a field.
State& S() {
  static State state;
  return state;
}

// Compares without stopping at the first difference.
bool SamePin(const std::string& expected, const char* given, size_t length) {
  // A length mismatch must count by itself because the index below wraps: "12345612" against
  // "123456" differs in no byte, yet is refused. The wrap keeps reads inside the expected PIN, and
  // the max avoids a modulo by zero when that PIN is empty.
  unsigned char diff = expected.size() == length ? 0 : 1;
  for (size_t i = 0; i < length; ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i % std::max<size_t>(1, expected.size())]);
  return diff == 0 && !expected.empty();
}

// The caller holds the mutex. `matched` is set before the length and lock tests, so the log can
// show a right PIN that was still refused.
uint32_t Check(State& s, const char* pin, size_t length, bool& matched) {
  matched = SamePin(s.pin, pin, length);
  // This goes before the range test, which would otherwise claim these lengths too: 17 is too
  // long, while 9 to 16 are a length error. Neither costs a try, nor does a locked PIN.
  if (length > 16) return SIGVANE_PIN_TOO_LONG;
  if (length < 6 || length > 8) return SIGVANE_PIN_LENGTH;
  if (s.locked) return SIGVANE_PIN_LOCKED;
  if (matched) {
    s.triesLeft = 3;
    return 0;
  }
  // From 3 tries, wrong PINs leave 2, 1 and 0, answering WRONG_1, WRONG_2 and WRONG_3, the last
  // with the lock. The max holds the count at 0.
  s.triesLeft = std::max(0, s.triesLeft - 1);
  switch (s.triesLeft) {
    case 2: return SIGVANE_PIN_WRONG_1;
    case 1: return SIGVANE_PIN_WRONG_2;
    default:
      s.locked = true;
      return SIGVANE_PIN_WRONG_3;
  }
}

}  // namespace

void Reset() {
  State& s = S();
  std::scoped_lock lock(s.mutex);
  s.pin = "123456";
  s.triesLeft = 3;
  s.locked = false;
  s.openScript.clear();
  s.verifyScript.clear();
  s.noVerifyResult = false;
  s.log.clear();
  // The sets hold raw pointers, so the objects are deleted before the sets are cleared. Handles a
  // test still keeps are dangling afterwards.
  for (Module* m : s.modules) delete m;
  for (Result* r : s.results) delete r;
  s.modules.clear();
  s.results.clear();
}

// Tries and lock stay as they were.
void SetPin(const std::string& pin) {
  std::scoped_lock lock(S().mutex);
  S().pin = pin;
}
void SetTriesLeft(int tries) {
  std::scoped_lock lock(S().mutex);
  S().triesLeft = tries;
}
int TriesLeft() {
  std::scoped_lock lock(S().mutex);
  return S().triesLeft;
}
// The tries are kept separately: unlocking after three wrong PINs leaves 0, so the next wrong one
// locks again, while a right one restores 3.
void SetLocked(bool locked) {
  std::scoped_lock lock(S().mutex);
  S().locked = locked;
}
// Replaces whatever was left of an earlier script; an empty list ends scripting.
void ScriptOpenAnswers(const std::vector<uint32_t>& answers) {
  std::scoped_lock lock(S().mutex);
  S().openScript.assign(answers.begin(), answers.end());
}
void ScriptVerifyAnswers(const std::vector<uint32_t>& answers) {
  std::scoped_lock lock(S().mutex);
  S().verifyScript.assign(answers.begin(), answers.end());
}
void LeaveNoVerifyResult(bool leave) {
  std::scoped_lock lock(S().mutex);
  S().noVerifyResult = leave;
}
std::vector<CallRecord> CallLog() {
  std::scoped_lock lock(S().mutex);
  return S().log;
}
size_t OpenModules() {
  std::scoped_lock lock(S().mutex);
  return S().modules.size();
}
size_t OutstandingResults() {
  std::scoped_lock lock(S().mutex);
  return S().results.size();
}

}  // namespace SigvaneSim

using namespace SigvaneSim;

extern "C" SIGVANE_SIM_API uint32_t PinModuleOpen(const char* cardLibrary, int, void** module) {
  State& s = S();
  std::scoped_lock lock(s.mutex);
  CallRecord record{"open", cardLibrary ? cardLibrary : ""};
  uint32_t answer = 0;
  // A null out pointer is refused before the script is read, so it uses up no scripted answer.
  if (!module) {
    answer = kBadArguments;
  } else if (!s.openScript.empty()) {
    answer = s.openScript.front();
    s.openScript.pop_front();
  } else if (!cardLibrary || record.cardLibrary != kPinCardLibrary) {
    answer = kUnknownCardLibrary;
  }
  // A scripted 0 also gets here and opens a module, whatever card library was named. On any other
  // answer the out argument is untouched.
  if (answer == 0) {
    auto* m = new Module{s.nextModule++};
    s.modules.insert(m);
    *module = m;
  }
  record.answer = answer;
  s.log.push_back(record);
  return answer;
}

namespace {

// Frees a handle the simulator gave out and logs the call; one it does not
// know (never given, or freed already) is kNotOpen.
template <class Handle>
uint32_t FreeHandle(std::set<Handle*> State::*handles, void* handle, const char* call) {
  State& s = S();
  std::scoped_lock lock(s.mutex);
  auto* h = static_cast<Handle*>(handle);
  // The pointer is only looked up by value, never followed, until the set confirms it; null or a
  // second free therefore ends as kNotOpen.
  const bool known = (s.*handles).erase(h) == 1;
  if (known) delete h;
  CallRecord record;
  record.call = call;
  record.answer = known ? 0 : kNotOpen;
  s.log.push_back(record);
  return record.answer;
}

}  // namespace

// Results have their own set, so those not yet released still count as outstanding after the
// close.
extern "C" SIGVANE_SIM_API uint32_t PinModuleClose(void* module) { return FreeHandle(&State::modules, module, "close"); }

extern "C" SIGVANE_SIM_API uint32_t PinModuleVerify(void* module, int kind, const char* pin, int length,
                                                    void** result) {
  State& s = S();
  std::scoped_lock lock(s.mutex);
  CallRecord record;
  record.call = "verify";
  record.kind = kind;
  record.pinLength = length > 0 ? static_cast<size_t>(length) : 0;
  uint32_t answer;
  if (!s.modules.count(static_cast<Module*>(module))) {
    answer = kNotOpen;
  } else if (!pin || length < 0 || !result) {
    answer = kBadArguments;
  } else {
    bool matched = false;
    // The check runs even when an answer is scripted, so tries and lock still move: a wrong PIN at
    // 3 tries with a scripted 0 answers 0 and leaves 2.
    answer = Check(s, pin, static_cast<size_t>(length), matched);
    record.pinMatched = matched;
    if (!s.verifyScript.empty()) {
      answer = s.verifyScript.front();
      s.verifyScript.pop_front();
    }
    // A refused PIN gets a result object too, so the caller has one to release after failures as
    // well.
    if (!s.noVerifyResult) {
      auto* r = new Result{answer};
      s.results.insert(r);
      *result = r;
    }
  }
  record.answer = answer;
  s.log.push_back(record);
  return answer;
}

extern "C" SIGVANE_SIM_API uint32_t PinModuleRelease(void*, void* result) {
  return FreeHandle(&State::results, result, "release");
}
