#pragma once
// One connection core with the listener it calls, and the rule by which a
// core dies: never while one of its frames is running.
//
// A sink may call Destroy, Create or the object's last Release from inside an
// event, that is, from inside a core's call to its listener. The object then
// detaches the core (its relay stops forwarding) and hands it to
// DisposeCore, which deletes it at once when no core is calling out on this
// thread, and otherwise from this thread's message loop once every such call
// has returned.
#include "orderconn/IKestrinEventListener.h"
#include "orderconn/TDunmarConnection.h"

#include <memory>

namespace Kestrin_tlb {

// The listener a core calls: forwards to the automation object until detached.
class TListenerRelay final : public UFC::IKestrinEventListener {
 public:
  explicit TListenerRelay(UFC::IKestrinEventListener* target) : target_(target) {}
  void Detach() { target_ = nullptr; }

  void OnConnected() override;
  void OnDisconnected() override;
  void OnLogonReply(const char* replyText, bool accepted, int connectionID) override;
  void OnExecutionReport(TBaseMessage* report, bool possibleDuplicate) override;
  void OnRecoverFinished(int count) override;
  void OnNews(TNewsMessage* news) override;

 private:
  template <class F>
  void Forward(F&& call);

  UFC::IKestrinEventListener* target_;  // the automation object; null once detached
};

// Holds a lock on the library while it lives: a core put off outlives its
// object, and its code must stay loaded until it is gone.
struct TCoreHolder {
  explicit TCoreHolder(UFC::IKestrinEventListener* target);
  ~TCoreHolder();
  TCoreHolder(const TCoreHolder&) = delete;
  TCoreHolder& operator=(const TCoreHolder&) = delete;
  TListenerRelay relay;
  std::unique_ptr<UFC::TDunmarConnection> core;  // declared last: deleted before the relay it calls
};

// Detaches the core from its object and deletes it now, or later as above.
void DisposeCore(std::unique_ptr<TCoreHolder> holder);
// Deletes the cores put off so far when no core frame is running.
void DisposeDeferredCores();
// Whether a core is calling out to a listener on this thread now.
bool IsInsideCoreCall();

}  // namespace Kestrin_tlb
