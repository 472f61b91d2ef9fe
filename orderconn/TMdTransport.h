#pragma once
#include <memory>

#include "foundation/text/AnsiString.h"
#include "platform/win/WinTypes.h"

class TMdMessage;

namespace UFC {

class MApp;
class MAppListener;
class MTree;
class TThreadApp;

// The connection core's bus: one bus client with its pump thread. Every
// operation runs on the client's thread, except IsConnected and Publish,
// which the logon thread also calls; the socket's send lock keeps each
// frame whole.
class TMdTransport {
 public:
  static constexpr int kBusPort = 12345;
  static constexpr int kQueueFrames = 8192;
  static constexpr int kConnectSeconds = 10;
  // How long construction waits for the pump to run.
  static constexpr int kPumpStartMs = 20000;

  // useWindow 1: the window-marshalled client, every callback on the
  // constructing thread; otherwise the plain client. Raises FileException
  // for an application name that cannot name the queue file.
  TMdTransport(HINSTANCE instance, MAppListener* listener, const char* applicationName, int useWindow);
  TMdTransport(const TMdTransport&) = delete;
  TMdTransport& operator=(const TMdTransport&) = delete;
  virtual ~TMdTransport();

  // Disconnects first when connected; the bus client's connect result. A
  // pump that is not running (it did not start in time, or was stopped)
  // fails the connect with the status of a failed connect (5).
  int Connect(const char* host, int port);
  // Nothing when not connected.
  void Disconnect();
  // Never stored for a later resend; 1 when sent.
  int Publish(const AnsiString& subject, const AnsiString& object, TMdMessage* message);
  int Publish(const AnsiString& subject, const AnsiString& object, const MTree& tree);
  MApp* GetApp() const { return app_.get(); }
  // The socket's state, acknowledged by the broker or not.
  int IsConnected() const;

 private:
  void ReportConnectFailed();

  MAppListener* listener_ = nullptr;  // the core; not owned
  std::unique_ptr<MApp> app_;
  std::unique_ptr<TThreadApp> pump_;
};

}  // namespace UFC
