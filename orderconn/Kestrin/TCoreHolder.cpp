#include "orderconn/Kestrin/TCoreHolder.h"

#include "foundation/log/Log.h"
#include "orderconn/Kestrin/KestrinModule.h"
#include "platform/win/WinUser.h"

#include <exception>
#include <mutex>
#include <vector>

namespace Kestrin_tlb {

namespace {

constexpr UINT kMsgDisposeCores = WM_USER + 0x4B1;
constexpr const char* kWindowClass = "KestrinCoreDisposal";

// This thread's cores put off, and how many core calls to a listener are running.
struct ThreadCores {
  int coreCalls = 0;
  std::vector<std::unique_ptr<TCoreHolder>> pending;
  HWND window = nullptr;  // message-only, for the disposal post; kept for the thread's life
  bool posted = false;
};
thread_local ThreadCores tCores;

LRESULT DisposalWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kMsgDisposeCores) return DefWindowProc(hwnd, message, wParam, lParam);
  tCores.posted = false;
  DisposeDeferredCores();
  return 0;
}

HWND DisposalWindow() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DisposalWindowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassEx(&wc);
  });
  if (tCores.window == nullptr)
    tCores.window = CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return tCores.window;
}

// Asks this thread's message loop to come back once the running core calls have returned.
void PostDisposal() {
  if (tCores.posted || tCores.pending.empty()) return;
  HWND w = DisposalWindow();
  tCores.posted = w != nullptr && PostMessage(w, kMsgDisposeCores, 0, 0);
  // Without a post the cores go at the next call of the object made outside any event.
}

}  // namespace

template <class F>
void TListenerRelay::Forward(F&& call) {
  if (target_ == nullptr) return;
  ++tCores.coreCalls;
  try {
    call(target_);
  } catch (const std::exception& e) {
    // Nothing may unwind into the core that called.
    UFC::WriteDebugLog(" DunmarConnection event failed: %s", e.what());
  } catch (...) {
    UFC::WriteDebugLog(" DunmarConnection event failed");
  }
  if (--tCores.coreCalls == 0) PostDisposal();
}

void TListenerRelay::OnConnected() {
  Forward([](auto* t) { t->OnConnected(); });
}
void TListenerRelay::OnDisconnected() {
  Forward([](auto* t) { t->OnDisconnected(); });
}
void TListenerRelay::OnLogonReply(const char* replyText, bool accepted, int connectionID) {
  Forward([&](auto* t) { t->OnLogonReply(replyText, accepted, connectionID); });
}
void TListenerRelay::OnExecutionReport(TBaseMessage* report, bool possibleDuplicate) {
  Forward([&](auto* t) { t->OnExecutionReport(report, possibleDuplicate); });
}
void TListenerRelay::OnRecoverFinished(int count) {
  Forward([&](auto* t) { t->OnRecoverFinished(count); });
}
void TListenerRelay::OnNews(TNewsMessage* news) {
  Forward([&](auto* t) { t->OnNews(news); });
}

TCoreHolder::TCoreHolder(UFC::IKestrinEventListener* target) : relay(target) { KestrinModule().Lock(); }

TCoreHolder::~TCoreHolder() {
  relay.Detach();
  core.reset();
  KestrinModule().Unlock();
}

void DisposeCore(std::unique_ptr<TCoreHolder> holder) {
  if (!holder) return;
  holder->relay.Detach();
  if (tCores.coreCalls == 0) {
    holder.reset();
    return;
  }
  tCores.pending.push_back(std::move(holder));
}

void DisposeDeferredCores() {
  if (tCores.coreCalls != 0) return;  // the last call to return posts again
  // A core's destructor may run a nested loop; take the list first.
  std::vector<std::unique_ptr<TCoreHolder>> cores;
  cores.swap(tCores.pending);
  cores.clear();
}

bool IsInsideCoreCall() { return tCores.coreCalls != 0; }

}  // namespace Kestrin_tlb
