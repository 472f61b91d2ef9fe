#pragma once
// The bus client's bounded receive queue: a ring of owned item pointers.
// The receive thread inserts, the pump removes; the lock covers only the slot
// arithmetic, the waits happen outside it. Waiters are woken only on the
// transitions they wait for (empty to non-empty, full to non-full), so a
// steady stream costs no wake-up per item.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace UFC {

template <class T>
class PtrQueue {
 public:
  explicit PtrQueue(int capacity) : slots_(capacity > 0 ? capacity : 1, nullptr) {}
  ~PtrQueue() { Clear(1); }
  PtrQueue(const PtrQueue&) = delete;
  PtrQueue& operator=(const PtrQueue&) = delete;

  // The head item, or null when empty.
  T* Take() {
    std::scoped_lock lock(mutex_);
    return TakeLocked();
  }

  T* TryPop() {
    bool wasFull;
    T* item;
    {
      std::scoped_lock lock(mutex_);
      wasFull = count_ == Capacity();
      item = TakeLocked();
    }
    // Woken outside the lock, so that the waiter does not wake only to block on it.
    if (item != nullptr && wasFull) space_.notify_all();
    return item;
  }

  // The head item, waiting up to seconds while empty; null on time-out, or
  // at once while interrupted.
  T* Pop(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::unique_lock lock(mutex_);
    if (!items_.wait_until(lock, deadline, [this] { return count_ > 0 || interrupted_; }) || count_ == 0)
      return nullptr;
    const bool wasFull = count_ == Capacity();
    T* item = TakeLocked();
    lock.unlock();
    if (wasFull) space_.notify_all();
    return item;
  }

  int PutFront(T* item) { return Put(item, true); }
  int PutBack(T* item) { return Put(item, false); }

  // Insert, waiting up to seconds while full; 0 when no room came.
  int PushFront(T* item, int seconds) { return Push(item, seconds, true); }
  int PushBack(T* item, int seconds) { return Push(item, seconds, false); }

  // Inserts n items in their order under one lock, each at the front when
  // front(item) says so, waiting up to seconds for room for each one that
  // finds the queue full; drop(item) gets those for which no room came.
  // Once a wait has run out and keepWaiting() says false, the rest that find
  // no room are dropped at once: n waits in a row must not hold up whoever
  // gave up on them (a closed connection's frames, a shutdown).
  template <class Front, class Drop, class KeepWaiting>
  void PushAll(T* const* items, int n, int seconds, Front front, Drop drop, KeepWaiting keepWaiting) {
    std::unique_lock lock(mutex_);
    bool wake = false;  // went from empty to non-empty since the last wake-up
    bool givenUp = false;
    for (int i = 0; i < n; ++i) {
      if (count_ >= Capacity()) {
        if (wake) items_.notify_all();  // the pump must drain while we wait
        wake = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        if (givenUp || !space_.wait_until(lock, deadline, [this] { return count_ < Capacity(); })) {
          drop(items[i]);
          givenUp = givenUp || !keepWaiting();
          continue;
        }
      }
      wake = wake || count_ == 0;
      if (front(items[i]))
        PutFrontLocked(items[i]);
      else
        PutBackLocked(items[i]);
    }
    lock.unlock();
    if (wake) items_.notify_all();
  }

  // Until Resume, a Pop that finds the queue empty returns null at once, and
  // one waiting now returns: its consumer has been asked to stop.
  void Interrupt() {
    {
      std::scoped_lock lock(mutex_);
      interrupted_ = true;
    }
    items_.notify_all();
  }
  void Resume() {
    std::scoped_lock lock(mutex_);
    interrupted_ = false;
  }

  void Clear(int destroy) {
    while (T* item = TryPop())
      if (destroy == 1) delete item;
  }

  int Count() const {
    std::scoped_lock lock(mutex_);
    return count_;
  }
  int Head() const {
    std::scoped_lock lock(mutex_);
    return head_;
  }
  int Capacity() const { return static_cast<int>(slots_.size()); }

 private:
  int Put(T* item, bool front) {
    bool wasEmpty;
    int done;
    {
      std::scoped_lock lock(mutex_);
      wasEmpty = count_ == 0;
      done = front ? PutFrontLocked(item) : PutBackLocked(item);
    }
    if (done && wasEmpty) items_.notify_all();
    return done;
  }

  int Push(T* item, int seconds, bool front) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::unique_lock lock(mutex_);
    if (!space_.wait_until(lock, deadline, [this] { return count_ < Capacity(); })) return 0;
    const bool wasEmpty = count_ == 0;
    if (front)
      PutFrontLocked(item);
    else
      PutBackLocked(item);
    lock.unlock();
    if (wasEmpty) items_.notify_all();
    return 1;
  }

  T* TakeLocked() {
    if (count_ == 0) return nullptr;
    T* item = slots_[head_];
    slots_[head_] = nullptr;
    head_ = (head_ + 1) % Capacity();
    --count_;
    return item;
  }
  int PutFrontLocked(T* item) {
    if (count_ >= Capacity()) return 0;
    head_ = (head_ + Capacity() - 1) % Capacity();
    slots_[head_] = item;
    ++count_;
    return 1;
  }
  int PutBackLocked(T* item) {
    if (count_ >= Capacity()) return 0;
    slots_[(head_ + count_) % Capacity()] = item;
    ++count_;
    return 1;
  }

  mutable std::mutex mutex_;
  std::condition_variable space_;  // signalled when a removal ends fullness
  std::condition_variable items_;  // signalled when an insertion ends emptiness
  std::vector<T*> slots_;          // allocated once
  int head_ = 0;
  int count_ = 0;
  bool interrupted_ = false;
};

}  // namespace UFC
