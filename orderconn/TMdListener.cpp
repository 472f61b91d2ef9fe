#include "orderconn/TMdListener.h"

#include "foundation/MApp.h"
#include "foundation/MSubscriber.h"
#include "orderconn/TMdTransport.h"

namespace UFC {

TMdListener::TMdListener(TMdTransport* transport, MessageListener* listener, const AnsiString& subject,
                         const AnsiString& object)
    : app_(transport->GetApp()), subject_(subject), object_(object) {
  name_.Format("Subscriber_%s_%s_%p", SafeStr(subject), SafeStr(object), static_cast<void*>(this));
  subscriber_ = std::make_unique<MSubscriber>(name_, subject_, object_);
  subscriber_->SetListener(listener);
  app_->Subscribe(subscriber_.get());
}

TMdListener::~TMdListener() { app_->Unsubscribe(subscriber_.get()); }

}  // namespace UFC
