#pragma once
#include "foundation/threads/PCriticalSection.h"

namespace UFC {

// Holds a lock for its scope, exceptions included.
class PLockObject {
 public:
  explicit PLockObject(PCriticalSection& lock) : lock_(lock) { lock_.Enter(); }
  explicit PLockObject(PCriticalSection* lock) : PLockObject(*lock) {}
  PLockObject(const PLockObject&) = delete;
  PLockObject& operator=(const PLockObject&) = delete;
  ~PLockObject() { lock_.Leave(); }

 private:
  PCriticalSection& lock_;
};

}  // namespace UFC
