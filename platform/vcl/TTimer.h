#pragma once
#include <memory>

#include "platform/vcl/TComponent.h"

class QTimer;

namespace Vcl {

// Fires OnTimer every Interval milliseconds on the thread of the event
// loop while Enabled; a new timer is enabled, as in the VCL.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  int Interval() const { return FInterval; }
  void SetInterval(int ms);
  TNotifyEvent OnTimer;

 private:
  void Update();
  std::unique_ptr<QTimer> FTimer;
  bool FEnabled = true;
  int FInterval = 1000;
};

}  // namespace Vcl
