#pragma once
#include <memory>

#include "foundation/text/AnsiString.h"

namespace UFC {

class MApp;
class MSubscriber;
class MessageListener;
class TMdTransport;

// One subscription of the core: data messages on (subject, object) reach
// the listener on the client's thread until this object is destroyed, which
// unsubscribes. Client's thread only.
class TMdListener {
 public:
  TMdListener(TMdTransport* transport, MessageListener* listener, const AnsiString& subject, const AnsiString& object);
  TMdListener(const TMdListener&) = delete;
  TMdListener& operator=(const TMdListener&) = delete;
  virtual ~TMdListener();

  const AnsiString& Name() const { return name_; }
  const AnsiString& Subject() const { return subject_; }
  const AnsiString& Object() const { return object_; }

 private:
  MApp* app_;  // the transport's; not owned
  std::unique_ptr<MSubscriber> subscriber_;
  AnsiString name_;
  AnsiString subject_;
  AnsiString object_;
};

}  // namespace UFC
