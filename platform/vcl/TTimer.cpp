/*
 * Wraps a QTimer: the setters store their value and let Update restart or stop it, and each
 * timeout runs OnTimer, if set, through CallGuarded.
 */
#include "platform/vcl/TTimer.h"

#include <QTimer>

#include "platform/vcl/TApplication.h"

namespace Vcl {

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>()) {
  // Qt lets no exception out of the timer's signal.
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
    if (OnTimer) CallGuarded([this] { OnTimer(this); }, this);
  });
  Update();
}

TTimer::~TTimer() { FTimer->stop(); }

void TTimer::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Update();
}

void TTimer::SetInterval(int ms) {
  if (ms == FInterval) return;
  FInterval = ms;
  Update();
}

void TTimer::Update() {
  FTimer->stop();
  // An interval of zero or less keeps the timer stopped even while enabled.
  if (FEnabled && FInterval > 0) FTimer->start(FInterval);
}

}  // namespace Vcl
