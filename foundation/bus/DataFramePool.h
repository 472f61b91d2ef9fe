#pragma once
#include <atomic>
#include <mutex>
#include <vector>

namespace UFC {

class DataMessage;

// Delivered data frames, handed back by the pump for the receive thread to
// refill. A steady stream then allocates nothing per frame, and no block is
// freed by another thread than the one that took it from the allocator,
// which is what makes a producer-consumer pair slow under malloc.
// Bounded: at most kMaxKept frames (enough for a full receive queue, so that
// frames coming back from a long queue are not freed only to be made again),
// with body buffers of kMaxKeptBytes together, none above kMaxBody.
class DataFramePool {
 public:
  static constexpr int kMaxKept = 8192;
  static constexpr int kMaxKeptBytes = 4 * 1024 * 1024;  // more than one read of 64 KiB holds of small frames
  static constexpr int kMaxBody = 4096;

  DataFramePool() = default;
  ~DataFramePool();
  DataFramePool(const DataFramePool&) = delete;
  DataFramePool& operator=(const DataFramePool&) = delete;

  // Pump: takes the frames (all of them, under one lock); those beyond the
  // bound or too large are freed. Leaves frames empty.
  void Give(std::vector<DataMessage*>& frames);
  // Receive thread: a frame to refill, or null when none is kept.
  DataMessage* Take();
  // Receive thread: a taken frame that was not needed after all (null: none);
  // with the one it holds, the bound may be passed by that frame.
  void Keep(DataMessage* frame);

 private:
  std::mutex mutex_;
  std::vector<DataMessage*> shared_;  // guarded by mutex_
  std::vector<DataMessage*> local_;   // receive thread only: taken from shared_ in one go
  std::atomic<int> kept_{0};          // frames in shared_ and local_ together
  std::atomic<int> keptBytes_{0};     // their body buffers' capacity
};

}  // namespace UFC
