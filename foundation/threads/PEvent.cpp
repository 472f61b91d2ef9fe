#include "foundation/threads/PEvent.h"

#include <chrono>

namespace UFC {

void PEvent::Set() {
  // Signalled under the lock: a woken waiter may free the event as soon as
  // it can take the lock, so Set must be done with it by then.
  std::scoped_lock lock(mutex_);
  latch_ = 1;
  signalled_ = true;
  changed_.notify_one();
}

void PEvent::Reset() {
  std::scoped_lock lock(mutex_);
  latch_ = 0;
}

int PEvent::Wait(int seconds, int milliseconds) {
  std::unique_lock lock(mutex_);
  if (latch_ == 1) {
    latch_ = 0;
    return 1;
  }
  if (seconds == 0) {
    changed_.wait(lock, [this] { return signalled_; });
  } else {
    const auto limit = std::chrono::milliseconds(static_cast<long long>(seconds) * 1000 + milliseconds);
    if (!changed_.wait_for(lock, limit, [this] { return signalled_; })) return 0;
  }
  signalled_ = false;  // auto-reset: one waiter takes the signal
  return 1;
}

}  // namespace UFC
