/*
 * Carries connection events and data frames across threads as window messages. The Notify methods
 * and Deliver post with the client pointer in WPARAM and the status code or frame in LPARAM, and
 * WindowProc turns them back into listener calls. A frame changes owner with its message: the
 * poster gives it up once the post succeeds, and DeliverPosted or DiscardPosted then frees it.
 */
#include "foundation/bus/MWinApp.h"

#include "foundation/bus/DataMessage.h"
#include "foundation/log/Log.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/tree/MTree.h"
#include "platform/core/Tick.h"
#include "platform/win/WinUser.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace UFC {

namespace {

// Frees the frame of a data message that was dropped instead of dispatched.
void DiscardPosted(UINT message, WPARAM, LPARAM lParam) {
  if (message == MWinApp::kMsgData) delete reinterpret_cast<DataMessage*>(lParam);
}

// Two objects made within one millisecond must still get distinct classes.
std::atomic<unsigned> gClassSequence{0};

}  // namespace

MWinApp::MWinApp(HINSTANCE instance, int port, int queueSize) : MApp(port, queueSize), instance_(instance) {
  std::snprintf(className_, sizeof className_, "%s_MsgWin_%10u_%u", SafeStr(ApplicationName()),
                static_cast<unsigned>(platform::GetTickCount()), gClassSequence.fetch_add(1));
  // The window needs its class. If registration fails, window_ stays null, Post does nothing and
  // Deliver just frees the frame it gets.
  if (RegisterWindowClass()) CreateMessageWindow();
}

MWinApp::~MWinApp() {
  Shutdown();  // no thread may post or call back while the window goes
  if (window_ != nullptr) DestroyWindow(window_);  // drops what is still queued, frames freed
  // A window class can be unregistered only when no window of it is left, so this follows
  // DestroyWindow.
  if (classRegistered_) UnregisterClass(className_, instance_);
}

bool MWinApp::RegisterWindowClass() {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof(WNDCLASSEX);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &MWinApp::WindowProc;
  wc.hInstance = instance_;
  wc.lpszClassName = className_;
  classRegistered_ = RegisterClassEx(&wc) != 0;
  if (!classRegistered_) WriteDebugLog(" Register window class failed");
  return classRegistered_;
}

void MWinApp::CreateMessageWindow() {
  window_ = CreateWindowEx(0, className_, "Qarn", WS_OVERLAPPEDWINDOW, 10, 10, 100, 100, HWND_MESSAGE, nullptr,
                           nullptr, nullptr);
  if (window_ != nullptr)
    WriteDebugLog(" Create message window:%p Thread:%d", static_cast<void*>(window_),
                  static_cast<int>(GetCurrentThreadId()));
  else
    WriteDebugLog(" Can't create the message window.");
}

void MWinApp::Post(UINT message, LPARAM lParam) {
  // WindowProc is static, so the message itself has to say which client it is for.
  if (window_ != nullptr) PostMessage(window_, message, reinterpret_cast<WPARAM>(this), lParam);
}

void MWinApp::NotifyConnected() { Post(kMsgConnected, 0); }
void MWinApp::NotifyStatus(int code) { Post(kMsgStatus, code); }
void MWinApp::NotifyDisconnected() { Post(kMsgDisconnected, 0); }

// Takes ownership of the frame: it is either queued or deleted here, so the caller must not touch
// it afterwards.
void MWinApp::Deliver(DataMessage* frame) {
  if (frame == nullptr) return;
  const LPARAM payload = reinterpret_cast<LPARAM>(frame);
  while (window_ != nullptr) {
    // Leave at once on success, since the other thread may already have handled and freed the
    // frame.
    if (PostMessageWithDiscard(window_, kMsgData, reinterpret_cast<WPARAM>(this), payload, DiscardPosted)) return;
    // The constructing thread's queue is full: hold the pump (and so the
    // receive queue and the broker) back rather than lose the frame, while
    // the window lives and the pump runs.
    if (!IsWindow(window_) || !IsRunning()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  delete frame;
}

LRESULT MWinApp::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // This is a client pointer just for the four kMsg values. Other window messages give wParam
  // another meaning, so the default branch must not use app.
  auto* app = reinterpret_cast<MWinApp*>(wParam);
  switch (message) {
    case kMsgConnected:
      app->FireConnected();
      return 0;
    case kMsgDisconnected:
      app->FireDisconnected();
      return 0;
    case kMsgStatus:
      app->FireStatus(static_cast<int>(lParam));
      return 0;
    case kMsgData:
      app->DeliverPosted(reinterpret_cast<DataMessage*>(lParam));
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void MWinApp::FireConnected() {
  if (MAppListener* listener = Listener()) listener->OnConnected();
}

void MWinApp::FireStatus(int code) {
  if (MAppListener* listener = Listener()) listener->OnStatus(code);
}

void MWinApp::FireDisconnected() {
  if (MAppListener* listener = Listener()) listener->OnDisconnected();
}

void MWinApp::DeliverPosted(DataMessage* frame) {
  // Frees the frame on every way out, so it lives no longer than this call.
  std::unique_ptr<DataMessage> owned(frame);
  // The lookup happens at delivery, not at posting, so a frame whose subscription has ended
  // meanwhile is dropped.
  MSubscriber* subscriber = FindSubscriber(frame->Subject(), frame->Object());
  if (subscriber == nullptr) return;
  if (subscriber->Listener() == nullptr) {
    WriteDebugLog(" Can't find the subscriber.");
    return;
  }
  CallListener(subscriber, frame);
}

}  // namespace UFC
