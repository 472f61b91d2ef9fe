#include "foundation/log/Log.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "foundation/io/Exception.h"
#include "foundation/text/DecimalText.h"
#include "foundation/threads/PCriticalSection.h"
#include "foundation/threads/PLockObject.h"
#include "platform/core/CLocale.h"

namespace UFC {

namespace {

constexpr int kTimeLength = 12;
constexpr size_t kMinLineBuffer = 12288;
// Debug lines echoed to the standard output wait in its buffer about this
// long at most, unless a line of WriteLog, a full buffer, a fork or the end of
// the process sends them out first: a later line sends them once the time is
// up, and so does the flusher thread when no further line comes.
constexpr int64_t kEchoFlushNs = 200 * 1000 * 1000;

// The module-wide log state beside the lock that serialises every line.
struct LogState {
  PCriticalSection lock;
  LogObject* object = nullptr;   // guarded by lock
  int echo = 1;                  // guarded by lock
  std::vector<char> line;        // guarded by lock; grows, never shrinks
  int64_t echoFlushedNs = 0;     // guarded by lock; when the echo was last flushed
  time_t timeSecond = 0;         // guarded by lock; the second timeLocal is of
  std::tm timeLocal{};           // guarded by lock
  bool echoWaiting = false;      // guarded by lock; echoed lines wait in the standard output's buffer
  bool flusherStarted = false;   // guarded by lock
  std::atomic<int> debug{0};
  // The flusher thread waits here until a line is left waiting.
  std::mutex flusherMutex;
  std::condition_variable flusherWake;
  bool flushAsked = false;  // guarded by flusherMutex
};

// The local time of day as "hh:mm:ss.mmm" (kTimeLength characters, no NUL),
// the calendar conversion done once a second. Called under the log lock.
void PutLocalTime(char* out, time_t& cachedSecond, std::tm& cachedLocal) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != cachedSecond || cachedSecond == 0) {
    cachedLocal = std::tm{};
    localtime_r(&now.tv_sec, &cachedLocal);
    cachedSecond = now.tv_sec;
  }
  const int ms = static_cast<int>(now.tv_nsec / 1000000);
  const auto two = [](char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  two(out, cachedLocal.tm_hour);
  out[2] = ':';
  two(out + 3, cachedLocal.tm_min);
  out[5] = ':';
  two(out + 6, cachedLocal.tm_sec);
  out[8] = '.';
  out[9] = static_cast<char>('0' + ms / 100);
  two(out + 10, ms % 100);
}

// True when the only conversions are "%s", "%d" and "%%", as in nearly every
// debug line: FormatPlain writes those without the printf machinery.
bool IsPlainFormat(const char* format) {
  for (const char* p = format; (p = std::strchr(p, '%')) != nullptr; p += 2) {
    if (p[1] != 's' && p[1] != 'd' && p[1] != '%') return false;
  }
  return true;
}

// vsnprintf for a plain format: the same characters, terminator and result.
int FormatPlain(char* out, size_t size, const char* format, va_list args) {
  size_t n = 0;  // the whole message's length; what fits before the terminator is written
  const auto put = [&](const char* text, size_t length) {
    if (n + 1 < size) std::memcpy(out + n, text, std::min(length, size - 1 - n));
    n += length;
  };
  for (const char* p = format; *p != '\0';) {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      put(p, std::strlen(p));
      break;
    }
    put(p, static_cast<size_t>(percent - p));
    if (percent[1] == 's') {
      const char* text = va_arg(args, const char*);
      if (text == nullptr) text = "(null)";
      put(text, std::strlen(text));
    } else if (percent[1] == 'd') {
      char digits[kMaxDecimalChars];
      put(digits, static_cast<size_t>(PutDecimal(digits, va_arg(args, int)) - digits));
    } else {
      put("%", 1);
    }
    p = percent + 2;
  }
  if (size > 0) out[std::min(n, size - 1)] = '\0';
  return n > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(n);
}

int FormatMessage(char* out, size_t size, const char* format, va_list args) {
  return IsPlainFormat(format) ? FormatPlain(out, size, format, args) : platform::VsnprintfC(out, size, format, args);
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BeforeFork();
void InChildAfterFork();

// Never destroyed: threads and static destructors may log up to the end.
LogState& State() {
  static LogState* state = [] {
    auto* made = new LogState;
    ::pthread_atfork(&BeforeFork, nullptr, &InChildAfterFork);
    return made;
  }();
  return *state;
}

// A child gets a copy of the standard output's buffer: what waits there is
// sent out first, or both processes would write it.
void BeforeFork() {
  LogState& s = State();
  PLockObject guard(s.lock);
  if (s.echoWaiting) std::fflush(stdout);
  s.echoWaiting = false;
}

// The child has no flusher thread; the parent's may have held its mutex.
void InChildAfterFork() {
  LogState& s = State();
  new (&s.flusherMutex) std::mutex;
  new (&s.flusherWake) std::condition_variable;
  s.flushAsked = false;
  s.flusherStarted = false;
}

// Sends the waiting lines out kEchoFlushNs after they were left waiting.
[[noreturn]] void FlushEchoLoop() {
  LogState& s = State();
  for (;;) {
    {
      std::unique_lock<std::mutex> wait(s.flusherMutex);
      s.flusherWake.wait(wait, [&] { return s.flushAsked; });
      s.flushAsked = false;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(kEchoFlushNs));
    PLockObject guard(s.lock);
    if (s.echoWaiting) {
      std::fflush(stdout);
      s.echoWaiting = false;
      s.echoFlushedNs = MonotonicNs();
    }
  }
}

// The flusher runs this module's code to the end of the process, so a
// library that holds it is kept loaded from then on. False when it cannot
// start: lines then wait for the next one that sends them.
bool StartFlusher() {
  static const char anchor = 0;
  Dl_info info{};
  link_map* module = nullptr;
  if (::dladdr1(&anchor, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || module == nullptr)
    return false;
  const bool program = module->l_name == nullptr || module->l_name[0] == '\0';
  if (!program && ::dlopen(module->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) return false;
  try {
    std::thread(&FlushEchoLoop).detach();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Called under the log lock when an echoed line is left waiting.
void AskForFlushLocked(LogState& s) {
  if (!s.flusherStarted) s.flusherStarted = StartFlusher();
  if (!s.flusherStarted) return;
  {
    std::scoped_lock wake(s.flusherMutex);
    s.flushAsked = true;
  }
  s.flusherWake.notify_one();
}

// args is used twice when the message does not fit the buffer (format, then
// format again into a larger one): the caller passes a copy for each. A debug
// line's echo is left in the standard output's buffer (see kEchoFlushNs); a
// line of WriteLog goes out at once, with any debug lines before it.
int WriteLine(const char* format, va_list first, va_list again, bool debugLine) {
  LogState& s = State();
  PLockObject guard(s.lock);
  if (format == nullptr) throw Exception(" vsnprintf failed");
  if (s.line.size() < kMinLineBuffer) s.line.assign(kMinLineBuffer, '\0');
  // Formatted where it goes; a message too long for the buffer is formatted
  // again once the buffer holds it.
  int n = FormatMessage(s.line.data() + kTimeLength, s.line.size() - kTimeLength, format, first);
  if (n <= 0) throw Exception(" vsnprintf failed");
  const size_t needed = static_cast<size_t>(n) + kTimeLength + 1;
  if (s.line.size() < needed) {
    s.line.assign(needed, '\0');
    n = FormatMessage(s.line.data() + kTimeLength, s.line.size() - kTimeLength, format, again);
    if (n <= 0) throw Exception(" vsnprintf failed");
  }
  char* buffer = s.line.data();
  PutLocalTime(buffer, s.timeSecond, s.timeLocal);
  const int total = kTimeLength + n;
  if (s.object != nullptr) s.object->Write(buffer, total);
  if (s.echo == 1) {
    buffer[total] = '\n';  // the terminator's place: the line and its LF in one write
    std::fwrite(buffer, 1, static_cast<size_t>(total) + 1, stdout);
    buffer[total] = '\0';
    const int64_t now = MonotonicNs();
    if (!debugLine || now - s.echoFlushedNs >= kEchoFlushNs) {
      std::fflush(stdout);
      s.echoFlushedNs = now;
      s.echoWaiting = false;
    } else if (!s.echoWaiting) {
      s.echoWaiting = true;
      AskForFlushLocked(s);
    }
  }
  return n;
}

// Ends a va_list on every way out, the throwing one included.
struct VaListEnd {
  va_list& args;
  ~VaListEnd() { va_end(args); }
};

// The arguments may be used twice (see WriteLine).
int WriteLineV(const char* format, va_list args, bool debugLine) {
  va_list first;
  va_copy(first, args);
  VaListEnd endFirst{first};
  return WriteLine(format, first, args, debugLine);
}

}  // namespace

int WriteLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VaListEnd end{args};
  return WriteLineV(format, args, false);
}

int WriteDebugLog(const char* format, ...) {
  if (State().debug.load() == 0) return 0;
  va_list args;
  va_start(args, format);
  VaListEnd end{args};
  return WriteLineV(format, args, true);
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
