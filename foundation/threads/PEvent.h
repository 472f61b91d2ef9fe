#pragma once
#include <condition_variable>
#include <mutex>

namespace UFC {

// Auto-reset event that also latches a set. A set that meets no waiter is
// remembered twice (latch and signalled event), so the next two waits
// return at once; waiters re-check their condition after each wait.
class PEvent {
 public:
  PEvent() = default;
  PEvent(const PEvent&) = delete;
  PEvent& operator=(const PEvent&) = delete;

  void Set();
  // Clears the latch only; a signalled event stays signalled.
  void Reset();
  // 1 set, 0 timed out. seconds 0 waits without limit (milliseconds unused).
  int Wait(int seconds, int milliseconds = 0);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int latch_ = 0;          // guarded by mutex_
  bool signalled_ = false;  // guarded by mutex_: the auto-reset event itself
};

}  // namespace UFC
