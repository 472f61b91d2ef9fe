#pragma once
#include "foundation/containers/PList.h"

namespace UFC {

class MNode;

// The tree's nodes in insertion order, with a cursor. Does not own the nodes.
class MTreeEnumerator : public PList {
 public:
  MTreeEnumerator() : PList(4) {}

  void Add(MNode* node) { PList::Append(node); }
  // The node at a position in insertion order, null outside [0, Count).
  MNode* Item(int index) const { return index >= 0 && index < count_ ? static_cast<MNode*>(items_[index]) : nullptr; }
  void Reset() { cursor_ = 0; }
  void Clear() {
    cursor_ = 0;
    PList::Clear();
  }
  int Cursor() const { return cursor_; }

 private:
  friend class MTree;  // fills a decoded tree's nodes into room it made beforehand
  void AddWithinCapacity(MNode* node) { items_[count_++] = node; }

  int cursor_ = 0;
};

}  // namespace UFC
