#pragma once
#include <iterator>
#include <unordered_map>

#include "foundation/text/AnsiStringHash.h"

namespace UFC {

// Map from an AnsiString key to a pointer value; it never owns the values.
// Lookups of a missing key give a null pointer.
template <class K, class V>
class PHashedList {
 public:
  V Get(const K& key) const {
    const auto it = map_.find(key);
    return it == map_.end() ? V() : it->second;
  }
  // Stores the value; returns the previous one (null when the key was new).
  V Put(const K& key, V value) {
    auto [it, inserted] = map_.try_emplace(key, value);
    if (inserted) return V();
    V previous = it->second;
    it->second = value;
    return previous;
  }
  // Stores only when the key is absent: 1 stored, 0 present.
  int Insert(const K& key, V value) { return map_.try_emplace(key, value).second ? 1 : 0; }
  int Count() const { return static_cast<int>(map_.size()); }
  // The value of the i-th entry in the container's order, or null.
  V ValueAt(int index) const {
    if (index < 0 || index >= Count()) return V();
    return std::next(map_.begin(), index)->second;
  }
  void Clear() { map_.clear(); }

  auto begin() const { return map_.begin(); }
  auto end() const { return map_.end(); }

 private:
  std::unordered_map<K, V, AnsiStringHash, AnsiStringEqual> map_;
};

}  // namespace UFC
