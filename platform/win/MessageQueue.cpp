/*
 * Keeps one thread's posted messages in arrival order behind a mutex. Post appends and wakes
 * waiters; WaitFor sleeps until a message passes the filter but leaves it queued, so a Take must
 * follow to fetch it. Both use Passes, so they agree on what matches. Each change to the queue
 * ends in SyncFdLocked, which brings the eventfd into line once Fd has been called.
 */
#include "platform/win/MessageQueue.h"

#include "platform/win/WinUser.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace platform {

MessageQueue::MessageQueue(DWORD threadId)
    : threadId_(threadId), eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (eventFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd for the message queue");
}

MessageQueue::~MessageQueue() { close(eventFd_); }

// The message range includes both ends, and 0 with 0 means no range. A null hwnd accepts messages
// for any window.
bool MessageQueue::Passes(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg.message == WM_QUIT) return true;  // a quit always ends the loop
  if (hwnd != nullptr && msg.hwnd != hwnd) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

// Keeps the descriptor readable exactly while the queue holds messages.
int MessageQueue::Fd() {
  std::scoped_lock lock(mutex_);
  fdWanted_ = true;
  // Messages may have been queued before the first request, so the descriptor has to catch up now.
  SyncFdLocked();
  return eventFd_;
}

// The caller must hold mutex_. Only a change between empty and not empty costs a syscall: three
// posts make one write, and the take that empties the queue makes one read. The counter thus never
// exceeds 1, and a single read clears it.
void MessageQueue::SyncFdLocked() {
  if (!fdWanted_) return;
  const bool want = !messages_.empty();
  if (want == fdSignalled_) return;
  if (want) {
    const uint64_t one = 1;
    ssize_t n;
    do n = write(eventFd_, &one, sizeof one); while (n < 0 && errno == EINTR);
  } else {
    uint64_t value = 0;
    ssize_t n;
    do n = read(eventFd_, &value, sizeof value); while (n < 0 && errno == EINTR);
  }
  fdSignalled_ = want;
}

bool MessageQueue::Post(const MSG& msg, bool force) {
  {
    std::scoped_lock lock(mutex_);
    if (closed_) return false;
    if (!force && messages_.size() >= static_cast<size_t>(kPostedMessageLimit)) return false;
    messages_.push_back(msg);
    SyncFdLocked();
  }
  // Notifies after the lock is released, so the woken thread does not at once block on it.
  posted_.notify_all();
  return true;
}

bool MessageQueue::Take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
  std::scoped_lock lock(mutex_);
  // Searches from the oldest; messages that fail the filter keep their place and order.
  for (auto it = messages_.begin(); it != messages_.end(); ++it) {
    if (!Passes(*it, hwnd, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) {
      messages_.erase(it);
      SyncFdLocked();
    }
    return true;
  }
  return false;
}

bool MessageQueue::WaitFor(HWND hwnd, UINT filterMin, UINT filterMax, int timeoutMs) {
  std::unique_lock lock(mutex_);
  auto ready = [&] {
    for (const MSG& m : messages_)
      if (Passes(m, hwnd, filterMin, filterMax)) return true;
    return false;
  };
  if (timeoutMs < 0) {
    // The condition is checked under the lock before sleeping, so an earlier post is not missed.
    posted_.wait(lock, ready);
    return true;
  }
  return posted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

std::vector<MSG> MessageQueue::RemoveFor(HWND hwnd) {
  std::vector<MSG> removed;
  std::scoped_lock lock(mutex_);
  for (auto it = messages_.begin(); it != messages_.end();) {
    if (it->hwnd == hwnd) {
      removed.push_back(*it);
      it = messages_.erase(it);
    } else {
      ++it;
    }
  }
  SyncFdLocked();
  return removed;
}

std::vector<MSG> MessageQueue::Close() {
  std::scoped_lock lock(mutex_);
  // Set under the same lock that empties the queue, so no post can slip in between and be
  // stranded.
  closed_ = true;
  std::vector<MSG> removed(messages_.begin(), messages_.end());
  messages_.clear();
  SyncFdLocked();
  return removed;
}

size_t MessageQueue::Count() const {
  std::scoped_lock lock(mutex_);
  return messages_.size();
}

// Works on messages already out of the queue, so the callbacks run without its mutex held.
void DiscardMessages(const std::vector<MSG>& messages) {
  for (const MSG& m : messages)
    if (m.discard != nullptr) m.discard(m.message, m.wParam, m.lParam);
}

}  // namespace platform
