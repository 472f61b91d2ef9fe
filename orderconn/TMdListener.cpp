#include "orderconn/TMdListener.h"

#include "foundation/bus/MApp.h"
#include "foundation/bus/MSubscriber.h"
#include "orderconn/TMdTransport.h"

namespace UFC {

TMdListener::TMdListener(TMdTransport* transport, MessageListener* listener, const AnsiString& subject,
                         const AnsiString& object)
    : app_(transport->GetApp()), subject_(subject), object_(object) {
  name_.Format("Subscriber_%s_%s_%p", SafeStr(subject), SafeStr(object), static_cast<void*>(this));
  subscriber_ = std::make_unique<MSubscriber>(name_, subject_, object_);
  subscriber_->SetListener(listener);
  try {
    app_->Subscribe(subscriber_.get());
  } catch (...) {
    // The bus client already holds the subscriber when sending its
    // registration fails; it must not keep a pointer to one about to go.
    app_->Unsubscribe(subscriber_.get());
    throw;
  }
}

TMdListener::~TMdListener() { app_->Unsubscribe(subscriber_.get()); }

}  // namespace UFC
