/*
 * Recycles message objects between two threads through two lists: Give fills the shared list under
 * the lock, and Take empties the unlocked local one, swapping the two when it runs dry. The atomic
 * totals cover both lists, so Give can test its bounds without touching local_.
 */
#include "foundation/bus/DataFramePool.h"

#include "foundation/bus/DataMessage.h"
#include "foundation/io/MemoryStream.h"

namespace UFC {

DataFramePool::~DataFramePool() {
  for (DataMessage* frame : shared_) delete frame;
  for (DataMessage* frame : local_) delete frame;
}

void DataFramePool::Give(std::vector<DataMessage*>& frames) {
  if (frames.empty()) return;
  {
    std::scoped_lock lock(mutex_);
    if (shared_.capacity() == 0) shared_.reserve(kMaxKept);
    for (DataMessage*& frame : frames) {
      // Capacity, not size, is counted, since that is the memory a kept frame holds on to.
      const int bytes = frame->Body().Capacity();
      if (kept_.load(std::memory_order_relaxed) >= kMaxKept || bytes > kMaxBody ||
          keptBytes_.load(std::memory_order_relaxed) + bytes > kMaxKeptBytes)
        continue;
      shared_.push_back(frame);
      kept_.fetch_add(1, std::memory_order_relaxed);
      keptBytes_.fetch_add(bytes, std::memory_order_relaxed);
      // Null marks a frame the pool now owns, so the delete loop below passes it over.
      frame = nullptr;
    }
  }
  // Freed outside the lock; only what the bound turned away.
  for (DataMessage* frame : frames) delete frame;
  frames.clear();
}

DataMessage* DataFramePool::Take() {
  if (local_.empty()) {
    std::scoped_lock lock(mutex_);
    if (shared_.empty()) return nullptr;
    // local_ is empty here, so shared_ is left empty and one lock can serve many calls.
    local_.swap(shared_);
  }
  DataMessage* frame = local_.back();
  local_.pop_back();
  kept_.fetch_sub(1, std::memory_order_relaxed);
  keptBytes_.fetch_sub(frame->Body().Capacity(), std::memory_order_relaxed);
  return frame;
}

void DataFramePool::Keep(DataMessage* frame) {
  if (frame == nullptr) return;
  try {
    local_.push_back(frame);
    kept_.fetch_add(1, std::memory_order_relaxed);
    keptBytes_.fetch_add(frame->Body().Capacity(), std::memory_order_relaxed);
  } catch (...) {
    delete frame;
  }
}

}  // namespace UFC
