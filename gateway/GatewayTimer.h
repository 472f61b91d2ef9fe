#pragma once
// Runs calls at a later time on one thread of its own (late and second
// replies). The thread is owned here and joined by Stop or the destructor;
// calls still waiting then are dropped.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace gateway {

class GatewayTimer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit GatewayTimer(size_t capacity = 10000) : capacity_(capacity) {}
  ~GatewayTimer() { Stop(); }
  GatewayTimer(const GatewayTimer&) = delete;
  GatewayTimer& operator=(const GatewayTimer&) = delete;

  // False (and nothing scheduled) when stopped or full.
  bool At(Clock::time_point when, std::function<void()> call) {
    {
      std::scoped_lock lock(mutex_);
      if (stopped_ || calls_.size() >= capacity_) return false;
      calls_.emplace(std::make_pair(when, sequence_++), std::move(call));
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
    return true;
  }
  // Accepts calls again after Stop.
  void Resume() {
    Stop();
    std::scoped_lock lock(mutex_);
    stopped_ = false;
    thread_ = std::thread();
  }
  void Stop() {
    {
      std::scoped_lock lock(mutex_);
      stopped_ = true;
      calls_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      if (calls_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto first = calls_.begin();
      // A copy: the wait reads its deadline again after waking, when Stop may
      // have freed the entry.
      const Clock::time_point due = first->first.first;
      if (Clock::now() < due) {
        changed_.wait_until(lock, due);
        continue;
      }
      auto call = std::move(first->second);
      calls_.erase(first);
      lock.unlock();
      call();
      lock.lock();
    }
  }

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> calls_;
  uint64_t sequence_ = 0;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace gateway
