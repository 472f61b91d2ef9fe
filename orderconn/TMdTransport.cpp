/*
 * Ties one bus client to the thread that runs its pump and passes connects, disconnects and
 * publishes on to it. Construction sets the client up, starts the pump and waits for it, because
 * Connect refuses while the pump is not running. Status callbacks go from the bus client to the
 * listener; a connect refused here sends its own status to the same listener.
 */
#include "orderconn/TMdTransport.h"

#include "foundation/log/Log.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/bus/MWinApp.h"
#include "messages/TMdMessage.h"
#include "orderconn/TThreadApp.h"
#include "platform/win/WinUser.h"

namespace UFC {

TMdTransport::TMdTransport(HINSTANCE instance, MAppListener* listener, const char* applicationName, int useWindow) {
  if (useWindow == 1)
    app_ = std::make_unique<MWinApp>(instance, kBusPort, kQueueFrames);
  else
    app_ = std::make_unique<MApp>(kBusPort, kQueueFrames);
  app_->SetApplicationName(applicationName != nullptr ? applicationName : "");
  app_->SetListener(listener);
  listener_ = listener;
  // Creating the pump object starts its thread at once, so the name and listener are set before
  // this.
  pump_ = std::make_unique<TThreadApp>(app_.get());
  if (!pump_->WaitRunning(kPumpStartMs)) WriteLog(" MApp message pump did not start in time.");
}

TMdTransport::~TMdTransport() {
  Disconnect();
  // The pump's destructor still calls Stop on the bus client, so it must finish before app_ is
  // destroyed.
  pump_.reset();
  app_.reset();
}

void TMdTransport::ReportConnectFailed() {
  // The road of every status: posted to the client's thread when the bus
  // client is window-marshalled, called at once otherwise.
  if (auto* windowed = dynamic_cast<MWinApp*>(app_.get()); windowed != nullptr && windowed->Window() != nullptr) {
    // A post that fails falls through to the direct call below, so the status is not lost.
    if (PostMessage(windowed->Window(), MWinApp::kMsgStatus, reinterpret_cast<WPARAM>(windowed),
                    static_cast<LPARAM>(MApp::kStatusConnect)))
      return;
  }
  if (listener_ != nullptr) listener_->OnStatus(MApp::kStatusConnect);
}

int TMdTransport::Connect(const char* host, int port) {
  if (app_->IsRunning() != 1) {
    // The bus client refuses to connect without its pump; the client must
    // hear of it as of any failed connect, not only from the result.
    WriteLog(" MApp message pump is not running: connect failed.");
    ReportConnectFailed();
    return 0;
  }
  // Any existing connection is dropped before the host and port change; without one this does
  // nothing.
  Disconnect();
  WriteDebugLog(" MApp->SetHost( %s )", host != nullptr ? host : "");
  app_->SetHost(host != nullptr ? host : "");
  WriteDebugLog(" MApp->SetPort( %d )", port);
  app_->SetPort(port);
  WriteDebugLog(" MApp->Connect( %d )", kConnectSeconds);
  return app_->Connect(kConnectSeconds);
}

void TMdTransport::Disconnect() {
  if (app_->IsConnected() != 1) return;
  WriteDebugLog(" MApp->Disconnect()");
  app_->Disconnect();
}

int TMdTransport::Publish(const AnsiString& subject, const AnsiString& object, TMdMessage* message) {
  if (message == nullptr) return 0;
  return Publish(subject, object, *message->GetTree());
}

int TMdTransport::Publish(const AnsiString& subject, const AnsiString& object, const MTree& tree) {
  return app_->Publish(subject, object, tree, 0);
}

int TMdTransport::IsConnected() const { return app_->IsConnected(); }

}  // namespace UFC
