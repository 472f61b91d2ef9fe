#pragma once
#include <atomic>
#include <memory>

#include "foundation/threads/PEvent.h"

namespace UFC {

// A thread whose body is Excute. The body polls IsTerminated; the owner of
// a thread that does not delete itself calls Stop and then Wait before it
// destroys the object. A self-deleting thread must not be touched after
// Start. The thread is detached: destroying the object never ends the
// process, and the finished flag and event live in a block that the thread
// shares, so the thread's last steps never touch freed memory.
class PThread {
 public:
  explicit PThread(int selfDelete = 0, int priority = 0);
  PThread(const PThread&) = delete;
  PThread& operator=(const PThread&) = delete;
  // Neither stops nor waits for the thread.
  virtual ~PThread();

  // Raises ThreadException when the thread cannot be created or given its
  // priority (it then runs already).
  void Start();
  void Stop() { stop_.store(1); }
  int IsTerminated() const { return stop_.load(); }
  // 1 finished, 0 timed out; 0 seconds waits without limit.
  int Wait(int seconds);

 protected:
  virtual void Excute() = 0;

 private:
  struct Finish {
    std::atomic<int> finished{1};
    PEvent event;
  };
  static void Run(PThread* self, std::shared_ptr<Finish> finish, int selfDelete);

  int selfDelete_;
  int priority_;
  std::atomic<int> stop_{1};
  std::shared_ptr<Finish> finish_;
};

// Sleeps the calling thread for that many milliseconds.
void SleepMs(int milliseconds);

}  // namespace UFC
