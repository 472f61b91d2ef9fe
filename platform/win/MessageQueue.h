#pragma once
#include "platform/win/WinTypes.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {

// One thread's queue of posted messages. Any thread posts; only the owning
// thread takes. An eventfd mirrors "not empty" for outside pollers, from the
// first time one asks for it: until then no post or take pays its syscall.
class MessageQueue {
 public:
  explicit MessageQueue(DWORD threadId);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // False when the queue is closed or holds kPostedMessageLimit messages
  // (force skips the limit, for WM_QUIT).
  bool Post(const MSG& msg, bool force = false);
  // The first message that passes the filter; removes it when remove is set.
  bool Take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove);
  // Waits up to timeoutMs (negative: no limit) for a message that passes the
  // filter; true when one is there.
  bool WaitFor(HWND hwnd, UINT filterMin, UINT filterMax, int timeoutMs);
  // Removes every message for hwnd and hands them back, for discarding outside the lock.
  std::vector<MSG> RemoveFor(HWND hwnd);
  // The owning thread ended: no more posts; hands back what was queued.
  std::vector<MSG> Close();

  int Fd();
  DWORD ThreadId() const { return threadId_; }
  size_t Count() const;

 private:
  static bool Passes(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax);
  void SyncFdLocked();

  const DWORD threadId_;
  const int eventFd_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<MSG> messages_;
  bool fdWanted_ = false;
  bool closed_ = false;
  bool fdSignalled_ = false;
};

// Frees what a dropped message carries.
void DiscardMessages(const std::vector<MSG>& messages);

}  // namespace platform
