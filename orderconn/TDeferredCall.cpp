/*
 * Delays a call with a timer thread that only posts a message; the window procedure then runs the
 * call on the thread that pumps the window. Schedule first cancels what was pending, so at most
 * one call is held. A generation number travels with the message and tells a current call from a
 * cancelled one.
 */
#include "orderconn/TDeferredCall.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/win/WinUser.h"

namespace UFC {

namespace {
// Gives each object a window class name of its own, so registrations do not collide.
std::atomic<unsigned> gClassSequence{0};
}  // namespace

TDeferredCall::TDeferredCall() {
  std::snprintf(className_, sizeof className_, "TDeferredCall_%u", gClassSequence.fetch_add(1));
  WNDCLASSEX wc{};
  wc.cbSize = sizeof(WNDCLASSEX);
  wc.lpfnWndProc = &TDeferredCall::WindowProc;
  wc.hInstance = instance_;
  wc.lpszClassName = className_;
  classRegistered_ = RegisterClassEx(&wc) != 0;
  if (classRegistered_)
    window_ = CreateWindowEx(0, className_, "Deferred", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

TDeferredCall::~TDeferredCall() {
  Cancel();
  // Comes after Cancel has joined the timer, so nothing can post to the window any more.
  if (window_ != nullptr) DestroyWindow(window_);  // drops a call still queued
  if (classRegistered_) UnregisterClass(className_, instance_);
}

void TDeferredCall::StopTimer() {
  if (!timer_.joinable()) return;
  {
    std::scoped_lock lock(mutex_);
    // Set under the mutex so the timer cannot miss the wake-up between testing the flag and going
    // to sleep.
    stopTimer_ = true;
  }
  wake_.notify_all();
  timer_.join();
}

void TDeferredCall::Cancel() {
  StopTimer();
  ++generation_;  // a call already posted finds a newer generation and does nothing
  call_ = nullptr;
}

bool TDeferredCall::Schedule(int delayMs, std::function<void()> call) {
  Cancel();
  if (window_ == nullptr) return false;
  call_ = std::move(call);
  // Needs no lock: Cancel has joined the previous timer thread.
  stopTimer_ = false;
  const uint64_t generation = generation_;
  HWND window = window_;
  timer_ = std::thread([this, delayMs, generation, window] {
    std::unique_lock lock(mutex_);
    // True means stopped, so nothing is posted; false means the delay ran out.
    if (wake_.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return stopTimer_; })) return;
    PostMessage(window, kMsgRun, reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(generation));
  });
  return true;
}

void TDeferredCall::Run(uint64_t generation) {
  if (generation != generation_ || call_ == nullptr) return;
  // Moved to a local so that the function stays alive if it reschedules or destroys this object.
  std::function<void()> call = std::move(call_);
  call_ = nullptr;
  call();  // may Cancel or Schedule this object, or destroy its owner: touch nothing after
}

LRESULT TDeferredCall::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgRun) {
    reinterpret_cast<TDeferredCall*>(wParam)->Run(static_cast<uint64_t>(lParam));
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace UFC
