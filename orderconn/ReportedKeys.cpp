/*
 * Keeps keys in a hash set for lookup and pointers to them in a deque for age, so the oldest can
 * be dropped when a limit is passed.
 */
#include "orderconn/ReportedKeys.h"

namespace UFC {

ReportedKeys::ReportedKeys(size_t maxKeys, size_t maxBytes)
    : maxKeys_(maxKeys == 0 ? 1 : maxKeys), maxBytes_(maxBytes) {}

bool ReportedKeys::CheckAndAdd(const AnsiString& key) {
  const auto [it, added] = keys_.insert(key);
  if (!added) return true;
  // Set nodes keep their address through a rehash, so the pointer holds until its key is erased.
  order_.push_back(&*it);
  bytes_ += static_cast<size_t>(key.Length());
  // The newest key always stays, whatever its size.
  while (order_.size() > 1 && (keys_.size() > maxKeys_ || bytes_ > maxBytes_)) {
    const AnsiString* oldest = order_.front();
    order_.pop_front();
    bytes_ -= static_cast<size_t>(oldest->Length());
    keys_.erase(*oldest);
  }
  return false;
}

void ReportedKeys::Clear() {
  order_.clear();
  keys_.clear();
  bytes_ = 0;
}

}  // namespace UFC
