#pragma once

namespace UFC {

// Growable array of untyped pointers; it never frees the items.
class PList {
 public:
  static constexpr int kMinCapacity = 4;

  // A capacity below 4 gives 4. Raises AllocException when the array
  // cannot be allocated.
  explicit PList(int capacity = kMinCapacity);
  PList(const PList&) = delete;
  PList& operator=(const PList&) = delete;
  virtual ~PList();

  int Append(void* item);
  int Add(void* item) { return Append(item); }
  // Removes and returns the item; null and no change outside [0, count).
  void* Delete(int index);
  void* Get(int index) const;
  void* operator[](int index) const { return Get(index); }
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  // Count 0, capacity back to 4; the items are not freed.
  void Clear();
  // A capacity below the count drops the items past it.
  void SetCapacity(int capacity);

 protected:
  int capacity_ = 0;
  int count_ = 0;
  void** items_ = nullptr;
};

}  // namespace UFC
