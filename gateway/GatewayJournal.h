#pragma once
// A bounded, waitable record of what passed: the newest `capacity` entries
// are kept, the count of all ever added keeps growing, so a waiter for the
// n-th entry is not fooled by the oldest ones falling out.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace gateway {

template <class T>
class GatewayJournal {
 public:
  explicit GatewayJournal(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  void Add(T entry) {
    {
      std::scoped_lock lock(mutex_);
      entries_.push_back(std::move(entry));
      while (entries_.size() > capacity_) entries_.pop_front();
      ++total_;
    }
    changed_.notify_all();
  }
  std::vector<T> Snapshot() const {
    std::scoped_lock lock(mutex_);
    return {entries_.begin(), entries_.end()};
  }
  std::vector<T> Select(const std::function<bool(const T&)>& keep) const {
    std::scoped_lock lock(mutex_);
    std::vector<T> out;
    for (const auto& e : entries_)
      if (keep(e)) out.push_back(e);
    return out;
  }
  // Every entry added since construction or the last Clear, kept or not.
  size_t Total() const {
    std::scoped_lock lock(mutex_);
    return total_;
  }
  bool WaitTotal(size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return total_ >= n; });
  }
  // Waits until an entry that `match` accepts is held.
  bool WaitFor(const std::function<bool(const T&)>& match, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& e : entries_)
        if (match(e)) return true;
      return false;
    });
  }
  void Clear() {
    std::scoped_lock lock(mutex_);
    entries_.clear();
    total_ = 0;
  }

 private:
  const size_t capacity_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<T> entries_;
  size_t total_ = 0;
};

}  // namespace gateway
