#pragma once
#include <unordered_set>

#include "foundation/text/AnsiStringHash.h"

namespace UFC {

// Hashed set of strings with the same hash and equality as PHashedList.
template <class K>
class PHashedSet {
 public:
  bool Contains(const K& key) const { return set_.count(key) != 0; }
  // Adding a present string changes nothing.
  void Add(const K& key) { set_.insert(key); }
  int Count() const { return static_cast<int>(set_.size()); }

 private:
  std::unordered_set<K, AnsiStringHash, AnsiStringEqual> set_;
};

}  // namespace UFC
