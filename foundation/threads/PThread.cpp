#include "foundation/threads/PThread.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "foundation/io/ThreadException.h"

namespace UFC {

PThread::PThread(int selfDelete, int priority)
    : selfDelete_(selfDelete), priority_(priority), finish_(std::make_shared<Finish>()) {}

PThread::~PThread() = default;

void PThread::Run(PThread* self, std::shared_ptr<Finish> finish, int selfDelete) {
  // An exception leaving a std::thread body would end the process.
  try {
    self->Excute();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "PThread: body ended by exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "PThread: body ended by an unknown exception\n");
  }
  finish->finished.store(1);
  finish->event.Set();
  if (selfDelete == 1) delete self;
}

void PThread::Start() {
  // A fresh block per run, so that a restart never sees the last run's set.
  // Flags change before the thread exists, so a Stop right after Start is kept.
  finish_ = std::make_shared<Finish>();
  finish_->finished.store(0);
  stop_.store(0);
  const int priority = priority_;
  std::thread thread;
  try {
    thread = std::thread(&PThread::Run, this, finish_, selfDelete_);
  } catch (const std::system_error& e) {
    finish_->finished.store(1);  // no body will run: a Wait must not hang
    throw ThreadException(e.code().value());
  }
  // From here a self-deleting object may already be gone: use locals only.
  int error = 0;
  if (priority != 0) {
    error = pthread_setschedprio(thread.native_handle(), priority);
  }
  thread.detach();
  if (error != 0) throw ThreadException(error);
}

int PThread::Wait(int seconds) {
  if (finish_->finished.load() == 1) return 1;
  return finish_->event.Wait(seconds, 0);
}

void SleepMs(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace UFC
