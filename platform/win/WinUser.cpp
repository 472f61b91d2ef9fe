/*
 * Implements the message calls on top of a queue per thread and one shared window table. A
 * thread's queue is made when a call first needs it and is handed to the table with each window
 * created, so that a post to a window can go through the table from another thread. GetMessage and
 * PeekMessage read only the calling thread's queue, and DispatchMessage looks up the window
 * procedure and calls it directly. At thread end the windows are dealt with first, then the queue
 * is closed and its leftovers discarded.
 */
#include "platform/win/WinUser.h"

#include "platform/core/Tick.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowTable.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

using platform::MessageQueue;
using platform::WindowTable;

namespace {
constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;
}  // namespace

namespace {

// The calling thread's queue, made on first use. When the thread ends, its
// windows go and whatever is still queued is discarded.
struct ThreadQueue {
  std::shared_ptr<MessageQueue> queue;
  ~ThreadQueue() {
    // A thread that never needed a queue has nothing to clean up.
    if (!queue) return;
    WindowTable::Instance().ThreadEnded(queue->ThreadId());
    platform::DiscardMessages(queue->Close());
  }
};

thread_local ThreadQueue tQueue;

MessageQueue& CurrentQueue() {
  if (!tQueue.queue) tQueue.queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
  return *tQueue.queue;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MSGDISCARDPROC discard) {
  // Zeroes the fields not set below, so pt stays at 0, 0.
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = platform::GetTickCount();
  msg.discard = discard;
  return msg;
}

}  // namespace

DWORD GetCurrentThreadId() {
  // The id is kept per thread, so the syscall is made once in each.
  thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  // The size must match exactly; a caller that leaves cbSize unset gets 0, the failure value.
  if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEX)) return 0;
  return WindowTable::Instance().RegisterClass(*wc);
}

BOOL UnregisterClass(const char* className, HINSTANCE instance) {
  if (className == nullptr) return kFalse;
  return WindowTable::Instance().UnregisterClass(className, instance) ? kTrue : kFalse;
}

HWND CreateWindowEx(DWORD, const char* className, const char*, DWORD, int, int, int, int, HWND parent, HMENU,
                    HINSTANCE instance, void*) {
  if (className == nullptr) return nullptr;
  if (parent != nullptr && parent != HWND_MESSAGE) return nullptr;  // no screen windows here
  CurrentQueue();  // the window's thread needs its queue
  return WindowTable::Instance().CreateWindow(className, instance, tQueue.queue);
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<MSG> dropped;
  // Yields the procedure along with the dropped messages, since WM_DESTROY is still to be
  // delivered after the removal. It is called directly, not posted, so it has run before this
  // returns.
  WNDPROC proc = WindowTable::Instance().RemoveWindow(hwnd, GetCurrentThreadId(), &dropped);
  if (proc == nullptr) return kFalse;
  platform::DiscardMessages(dropped);
  proc(hwnd, WM_DESTROY, 0, 0);
  return kTrue;
}

BOOL IsWindow(HWND hwnd) { return WindowTable::Instance().IsWindow(hwnd) ? kTrue : kFalse; }

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL PostMessageWithDiscard(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MSGDISCARDPROC discard) {
  const MSG msg = MakeMsg(hwnd, message, wParam, lParam, discard);
  // Thread messages have no window to look up and go straight to the caller's own queue.
  if (hwnd == nullptr) return CurrentQueue().Post(msg) ? kTrue : kFalse;
  return WindowTable::Instance().Post(msg) ? kTrue : kFalse;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageWithDiscard(hwnd, message, wParam, lParam, nullptr);
}

void PostQuitMessage(int exitCode) {
  // Forced in even when the queue is full, since otherwise the loop might not end. The exit code
  // travels in wParam.
  CurrentQueue().Post(MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, nullptr), true);
}

// The -1 for bad arguments is non-zero, so a loop should test for a result above 0. WM_QUIT passes
// whatever filter is given.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) return -1;
  if (hwnd != nullptr && !IsWindow(hwnd)) return -1;
  MessageQueue& queue = CurrentQueue();
  while (!queue.Take(msg, hwnd, filterMin, filterMax, true)) queue.WaitFor(hwnd, filterMin, filterMax, -1);
  return msg->message == WM_QUIT ? kFalse : kTrue;
}

// Never waits. Unlike GetMessage it returns true for WM_QUIT too, so the caller must look at the
// message itself.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (msg == nullptr) return kFalse;
  return CurrentQueue().Take(msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0) ? kTrue : kFalse;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->hwnd == nullptr) return 0;  // a thread message is the caller's to handle
  // The calling thread's id goes into the lookup, so that a procedure runs only on its window's
  // own thread.
  WNDPROC proc = WindowTable::Instance().ProcFor(msg->hwnd, GetCurrentThreadId());
  if (proc == nullptr) {
    // Its window is gone (or belongs to another thread): nobody will handle it.
    if (msg->discard != nullptr) msg->discard(msg->message, msg->wParam, msg->lParam);
    return 0;
  }
  return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG*) { return kFalse; }  // no keyboard input here

// A message that was peeked at but not removed still counts, so this returns at once until it is
// taken.
BOOL WaitMessage() { return CurrentQueue().WaitFor(nullptr, 0, 0, -1) ? kTrue : kFalse; }

BOOL WaitMessageTimeout(DWORD timeoutMs) {
  // WaitFor takes a negative time as no limit, and 0xFFFFFFFF would become -1 as an int. Larger
  // values are therefore capped at 2147483647 ms, nearly 25 days.
  const int ms = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
  return CurrentQueue().WaitFor(nullptr, 0, 0, ms) ? kTrue : kFalse;
}

// The queue owns the descriptor and closes it when destroyed, so callers must not close it.
int GetMessageQueueFd() { return CurrentQueue().Fd(); }
