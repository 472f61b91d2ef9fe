#pragma once
#include "foundation/bus/MApp.h"
#include "platform/win/WinTypes.h"

namespace UFC {

// The bus client whose notifications and deliveries all run on the thread
// that constructed it: the receive and pump threads only post to its
// message-only window, whose procedure runs when that thread pumps messages.
class MWinApp : public MApp {
 public:
  static constexpr UINT kMsgConnected = WM_USER + 300;
  static constexpr UINT kMsgDisconnected = WM_USER + 301;
  static constexpr UINT kMsgStatus = WM_USER + 302;
  static constexpr UINT kMsgData = WM_USER + 303;

  MWinApp(HINSTANCE instance, int port, int queueSize);
  // Must run on the constructing thread, the only one that may destroy the window.
  ~MWinApp() override;

  HWND Window() const { return window_; }
  const char* ClassName() const { return className_; }

  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  void Deliver(DataMessage* frame) override;
  void NotifyConnected() override;
  void NotifyStatus(int code) override;
  void NotifyDisconnected() override;

 private:
  void FireConnected();
  void FireStatus(int code);
  void FireDisconnected();
  void DeliverPosted(DataMessage* frame);
  bool RegisterWindowClass();
  void CreateMessageWindow();
  void Post(UINT message, LPARAM lParam);

  HWND window_ = nullptr;
  HINSTANCE instance_;
  char className_[128] = {};
  bool classRegistered_ = false;
};

}  // namespace UFC
