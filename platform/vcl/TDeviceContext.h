#pragma once
#include <QPaintDevice>
#include <QPoint>
#include <QRegion>
#include <vector>

namespace Vcl {

// What a window or bitmap device context is here: a paint target with a
// viewport origin and an optional clip region (in target coordinates), and
// a stack for SaveDC/RestoreDC. Each drawing operation opens its own painter.
class TDeviceContext {
 public:
  explicit TDeviceContext(QPaintDevice* device) : FDevice(device) {}

  QPaintDevice* Device() const { return FDevice; }
  QPoint Origin() const { return FOrigin; }
  void SetViewportOrigin(QPoint p) { FOrigin = p; }
  bool HasClip() const { return FHasClip; }
  const QRegion& Clip() const { return FClip; }
  void SelectClip(const QRegion* region);

  int Save();
  void Restore();

 private:
  struct State {
    QPoint Origin;
    bool HasClip;
    QRegion Clip;
  };
  QPaintDevice* FDevice;
  QPoint FOrigin;
  bool FHasClip = false;
  QRegion FClip;
  std::vector<State> FSaved;
};

using HDC = TDeviceContext*;

}  // namespace Vcl
