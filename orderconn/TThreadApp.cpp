/*
 * Runs the bus client's pump on its own thread. The constructor starts the thread, Excute enters
 * the pump there, and the destructor repeats Stop until the thread has ended.
 */
#include "orderconn/TThreadApp.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/log/Log.h"
#include "foundation/bus/MApp.h"

namespace UFC {

// app_ is set before Start, because the new thread uses it in Excute.
TThreadApp::TThreadApp(MApp* app) : PThread(0, 0), app_(app) { Start(); }

TThreadApp::~TThreadApp() {
  WriteDebugLog(" Stop MApp.");
  // A pump that started only after a Stop would run on; stop until it ends.
  app_->Stop();
  while (Wait(1) == 0) app_->Stop();
  WriteDebugLog(" Terminate thread.");
  PThread::Stop();
}

bool TThreadApp::WaitRunning(int milliseconds) {
  // The steady clock keeps the limit right when the system time is changed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!app_->IsRunning()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TThreadApp::Excute() {
  WriteDebugLog(" Start MApp message pump");
  WriteDebugLog(" MApp->Start()");
  app_->Start(0);
  std::fflush(stdout);
}

}  // namespace UFC
