#pragma once
#include <cstddef>
#include <deque>
#include <unordered_set>

#include "foundation/text/AnsiString.h"
#include "foundation/text/AnsiStringHash.h"

namespace UFC {

// The execution IDs already reported for one market, for the duplicate flag.
// Held to a number of keys and of key bytes: past either, the oldest keys are
// forgotten first, so a flood of reports (or of long gateway numbers) on a
// connection that lives for days cannot grow it without end. The defaults lie
// far above a day's reports of one connection. Not locked: the owner locks.
class ReportedKeys {
 public:
  static constexpr size_t kDefaultMaxKeys = size_t{1} << 20;
  static constexpr size_t kDefaultMaxBytes = size_t{64} << 20;

  explicit ReportedKeys(size_t maxKeys = kDefaultMaxKeys, size_t maxBytes = kDefaultMaxBytes);
  ReportedKeys(const ReportedKeys&) = delete;
  ReportedKeys& operator=(const ReportedKeys&) = delete;

  // True when the key is remembered; otherwise remembers it and gives false.
  bool CheckAndAdd(const AnsiString& key);
  bool Contains(const AnsiString& key) const { return keys_.count(key) != 0; }
  void Clear();
  size_t Count() const { return keys_.size(); }
  size_t Bytes() const { return bytes_; }

 private:
  size_t maxKeys_;
  size_t maxBytes_;
  size_t bytes_ = 0;
  std::unordered_set<AnsiString, AnsiStringHash, AnsiStringEqual> keys_;
  std::deque<const AnsiString*> order_;  // oldest first; points at the set's own nodes
};

}  // namespace UFC
