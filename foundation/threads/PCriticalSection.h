#pragma once
#include <mutex>

namespace UFC {

// Recursive lock: the holder may enter again and must leave as often.
class PCriticalSection {
 public:
  PCriticalSection() = default;
  PCriticalSection(const PCriticalSection&) = delete;
  PCriticalSection& operator=(const PCriticalSection&) = delete;
  virtual ~PCriticalSection();

  virtual void Lock();
  virtual void Unlock();
  void Enter() { Lock(); }
  void Leave() { Unlock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace UFC
