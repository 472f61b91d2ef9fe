#pragma once
#include "foundation/threads/PThread.h"

namespace UFC {

class MApp;

// Runs a bus client's pump on a thread of its own for as long as it lives.
// Starts at construction; destroying it stops the pump and waits for it.
class TThreadApp : public PThread {
 public:
  explicit TThreadApp(MApp* app);
  ~TThreadApp() override;

  // Waits (up to the limit) until the pump runs, so that a connect right
  // after construction is not refused for want of a pump. True when it runs.
  bool WaitRunning(int milliseconds);

 protected:
  void Excute() override;

 private:
  MApp* app_;  // not owned; outlives this thread
};

}  // namespace UFC
