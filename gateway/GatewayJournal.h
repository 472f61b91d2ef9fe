#pragma once
// A bounded, waitable record of what passed: the newest `capacity` entries
// are kept, and no more than `maxBytes` of them by `sizeOf` (the newest one
// always), so a peer sending large messages cannot grow it without end. The
// count of all ever added keeps growing, so a waiter for the n-th entry is
// not fooled by the oldest ones falling out.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace gateway {

template <class T>
class GatewayJournal {
 public:
  explicit GatewayJournal(size_t capacity, size_t maxBytes = SIZE_MAX,
                          std::function<size_t(const T&)> sizeOf = nullptr)
      : capacity_(capacity == 0 ? 1 : capacity), maxBytes_(maxBytes), sizeOf_(std::move(sizeOf)) {}

  void Add(T entry) {
    const size_t size = sizeOf_ ? sizeOf_(entry) : 0;
    {
      std::scoped_lock lock(mutex_);
      entries_.push_back(std::move(entry));
      sizes_.push_back(size);
      bytes_ += size;
      while (entries_.size() > capacity_ || (bytes_ > maxBytes_ && entries_.size() > 1)) {
        bytes_ -= sizes_.front();
        entries_.pop_front();
        sizes_.pop_front();
      }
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
    sizes_.clear();
    bytes_ = 0;
    total_ = 0;
  }

 private:
  const size_t capacity_;
  const size_t maxBytes_;
  const std::function<size_t(const T&)> sizeOf_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<T> entries_;
  std::deque<size_t> sizes_;  // of entries_, by sizeOf_
  size_t bytes_ = 0;          // the sum of sizes_
  size_t total_ = 0;
};

}  // namespace gateway
