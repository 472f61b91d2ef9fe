#include "orderconn/TMdTransport.h"

#include "foundation/log/Log.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MWinApp.h"
#include "messages/TMdMessage.h"
#include "orderconn/TThreadApp.h"

namespace UFC {

TMdTransport::TMdTransport(HINSTANCE instance, MAppListener* listener, const char* applicationName, int useWindow) {
  if (useWindow == 1)
    app_ = std::make_unique<MWinApp>(instance, kBusPort, kQueueFrames);
  else
    app_ = std::make_unique<MApp>(kBusPort, kQueueFrames);
  app_->SetApplicationName(applicationName != nullptr ? applicationName : "");
  app_->SetListener(listener);
  pump_ = std::make_unique<TThreadApp>(app_.get());
  if (!pump_->WaitRunning(kPumpStartMs)) WriteLog(" MApp message pump did not start in time.");
}

TMdTransport::~TMdTransport() {
  Disconnect();
  pump_.reset();
  app_.reset();
}

int TMdTransport::Connect(const char* host, int port) {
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
