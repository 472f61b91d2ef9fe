#pragma once
// Message-only windows and posted messages: each thread has its own message
// queue; a window belongs to the thread that created it and its window
// procedure runs only on that thread, through GetMessage/PeekMessage and
// DispatchMessage. Any thread may post.
#include "platform/win/WinTypes.h"

// Most messages one thread's queue holds, as on Windows; a post beyond it fails.
constexpr int kPostedMessageLimit = 10000;

ATOM RegisterClassEx(const WNDCLASSEX* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);

// Only message-only windows exist here: the parent must be HWND_MESSAGE or null.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Only the owning thread may destroy a window. Messages still queued for it
// are dropped, their payloads discarded.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A null hwnd posts to the calling thread's own queue.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As PostMessage; when the message is dropped instead of dispatched, discard
// receives it. When the post itself fails, the caller still owns the payload.
BOOL PostMessageWithDiscard(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MSGDISCARDPROC discard);
void PostQuitMessage(int exitCode);

// 0 for WM_QUIT, -1 for an invalid window filter, otherwise 1.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
LRESULT DispatchMessage(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
BOOL WaitMessage();

// Linux additions, so that another event loop can pump this thread's queue:
// waits up to timeoutMs for a message (non-zero when one is there) ...
BOOL WaitMessageTimeout(DWORD timeoutMs);
// ... and a descriptor of the calling thread's queue, readable while it holds
// messages (poll/epoll/QSocketNotifier it, then PeekMessage until empty).
int GetMessageQueueFd();

DWORD GetCurrentThreadId();
