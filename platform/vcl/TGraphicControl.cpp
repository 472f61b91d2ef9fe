/*
 * Redraws through the parent, doing nothing without one, and lends the canvas the caller's context
 * only while Paint runs, restoring the old handle afterwards.
 */
#include "platform/vcl/TGraphicControl.h"

#include "platform/vcl/TWinControl.h"

namespace Vcl {

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}

void TGraphicControl::Invalidate() {
  if (Parent()) Parent()->Invalidate();
}

void TGraphicControl::Repaint() {
  if (Parent()) Parent()->Repaint();
}

void TGraphicControl::PaintTo(HDC dc) {
  HDC old = FCanvas.Handle();
  FCanvas.SetHandle(dc);
  Paint();
  FCanvas.SetHandle(old);
}

}  // namespace Vcl
