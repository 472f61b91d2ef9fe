#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/win/WinTypes.h"

namespace UFC {

// Runs a call on the thread that created this object, a delay after it was
// scheduled, unless it is cancelled first. The call travels as a posted
// message to a message-only window of its own, so it runs when that thread
// pumps its messages and never on the timer's thread. Cancelling (also by a
// new Schedule and by destruction) stops the timer and makes a call already
// posted but not yet run a no-op. Create, schedule, cancel and destroy on
// the creating thread only.
class TDeferredCall {
 public:
  TDeferredCall();
  TDeferredCall(const TDeferredCall&) = delete;
  TDeferredCall& operator=(const TDeferredCall&) = delete;
  ~TDeferredCall();

  // False, keeping nothing, when the call cannot be deferred because the
  // message window could not be made: the caller decides what then.
  bool Schedule(int delayMs, std::function<void()> call);
  void Cancel();
  bool IsPending() const { return call_ != nullptr; }

 private:
  static constexpr UINT kMsgRun = 0x0400 + 310;  // WM_USER + 310
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(uint64_t generation);
  void StopTimer();

  HWND window_ = nullptr;
  HINSTANCE instance_ = nullptr;
  char className_[64] = {};
  bool classRegistered_ = false;
  std::function<void()> call_;  // creating thread only
  uint64_t generation_ = 0;     // creating thread only; a posted call carries its own

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopTimer_ = false;  // guarded by mutex_
  std::thread timer_;
};

}  // namespace UFC
