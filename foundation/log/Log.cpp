#include "foundation/log/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "foundation/io/Exception.h"
#include "foundation/threads/PCriticalSection.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/system/TimeUtil.h"
#include "platform/core/CLocale.h"

namespace UFC {

namespace {

constexpr int kTimeLength = 12;
constexpr size_t kMinLineBuffer = 12288;

// The module-wide log state beside the lock that serialises every line.
struct LogState {
  PCriticalSection lock;
  LogObject* object = nullptr;   // guarded by lock
  int echo = 1;                  // guarded by lock
  std::vector<char> line;        // guarded by lock; grows, never shrinks
  std::atomic<int> debug{0};
};

// Never destroyed: threads and static destructors may log up to the end.
LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

// args is used twice (measure, then format): the caller passes a copy for each.
int WriteLine(const char* format, va_list measure, va_list format_args) {
  LogState& s = State();
  PLockObject guard(s.lock);
  const int n = format != nullptr ? platform::VsnprintfC(nullptr, 0, format, measure) : -1;
  if (n <= 0) throw Exception(" vsnprintf failed");
  const size_t needed = static_cast<size_t>(n) + kTimeLength + 1;
  const size_t size = needed > kMinLineBuffer ? needed : kMinLineBuffer;
  if (s.line.size() < size) s.line.assign(size, '\0');
  char* buffer = s.line.data();
  FormatTimeBuffer(buffer, 1);
  platform::VsnprintfC(buffer + kTimeLength, s.line.size() - kTimeLength, format, format_args);
  const int total = kTimeLength + n;
  if (s.object != nullptr) s.object->Write(buffer, total);
  if (s.echo == 1) {
    std::fwrite(buffer, 1, static_cast<size_t>(total), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return n;
}

// Ends a va_list on every way out, the throwing one included.
struct VaListEnd {
  va_list& args;
  ~VaListEnd() { va_end(args); }
};

// The line is measured once and written once, so the arguments are used twice.
int WriteLineV(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  VaListEnd endMeasure{measure};
  return WriteLine(format, measure, args);
}

}  // namespace

int WriteLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VaListEnd end{args};
  return WriteLineV(format, args);
}

int WriteDebugLog(const char* format, ...) {
  if (State().debug.load() == 0) return 0;
  va_list args;
  va_start(args, format);
  VaListEnd end{args};
  return WriteLineV(format, args);
}

void EnableDebugLog(int enable) { State().debug.store(enable != 0 ? 1 : 0); }

bool IsDebugLogEnabled() { return State().debug.load() != 0; }

LogObject* SetLogObject(LogObject* object) {
  LogState& s = State();
  PLockObject guard(s.lock);
  LogObject* previous = s.object;
  s.object = object;
  return previous;
}

}  // namespace UFC
