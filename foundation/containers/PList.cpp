/*
 * Keeps untyped pointers in one malloc block that grows as items are appended. Append, Clear and
 * the constructor rely on SetCapacity or AllocateSlots, which throw instead of returning null, so
 * items_ always points to at least four slots.
 */
#include "foundation/containers/PList.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/io/AllocException.h"

namespace UFC {

namespace {

void** AllocateSlots(int capacity) {
  void** slots = static_cast<void**>(std::malloc(sizeof(void*) * static_cast<size_t>(capacity)));
  if (slots == nullptr) throw AllocException();
  return slots;
}

// Small lists grow by 4, middling ones by 16, large ones by a quarter.
int NextCapacity(int c) {
  // From 4 the capacity runs 8, 12, 28, 44, 60, 76, 95.
  int step = c > 64 ? c / 4 : (c < 9 ? 4 : 16);
  // Tested before adding, because signed overflow is undefined.
  if (c > INT_MAX - step) throw AllocException();
  return c + step;
}

}  // namespace

PList::PList(int capacity) {
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  items_ = AllocateSlots(capacity);
  capacity_ = capacity;
}

PList::~PList() { std::free(items_); }

int PList::Append(void* item) {
  // If growing throws, the list is still as it was.
  if (count_ == capacity_) SetCapacity(NextCapacity(capacity_));
  items_[count_] = item;
  return count_++;
}

void* PList::Delete(int index) {
  if (index < 0 || index >= count_) return nullptr;
  void* item = items_[index];
  const int after = count_ - index - 1;
  // The ranges overlap, which memmove allows and memcpy does not. Later items move down one index.
  if (after > 0) std::memmove(items_ + index, items_ + index + 1, sizeof(void*) * static_cast<size_t>(after));
  --count_;
  return item;
}

void* PList::Get(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return items_[index];
}

void PList::Clear() {
  // Zeroed first, so that SetCapacity has no items to copy into the smaller block.
  count_ = 0;
  if (capacity_ != kMinCapacity) SetCapacity(kMinCapacity);
}

void PList::SetCapacity(int capacity) {
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  void** slots = AllocateSlots(capacity);  // raises before anything changes
  // Shrinking from 10 items to capacity 6 keeps the first 6.
  const int keep = count_ < capacity ? count_ : capacity;
  if (keep > 0) std::memcpy(slots, items_, sizeof(void*) * static_cast<size_t>(keep));
  std::free(items_);
  items_ = slots;
  capacity_ = capacity;
  count_ = keep;
}

}  // namespace UFC
