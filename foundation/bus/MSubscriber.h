#pragma once
#include "foundation/bus/MComponent.h"

namespace UFC {

class MessageListener;

// One subscription: its data messages go to its listener (not owned).
class MSubscriber : public MComponent {
 public:
  MSubscriber(const AnsiString& name, const AnsiString& subject, const AnsiString& object)
      : MComponent(name, subject, object, kSubscriber) {}
  ~MSubscriber() override = default;

  // Ignores a null listener; 1 when one was bound.
  virtual int SetListener(MessageListener* listener) {
    if (listener == nullptr) return 0;
    listener_ = listener;
    return 1;
  }
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}

  MessageListener* Listener() const { return listener_; }

 private:
  MessageListener* listener_ = nullptr;
};

}  // namespace UFC
