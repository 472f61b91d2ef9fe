/*
 * Lends each paint's device context to the canvas and restores the previous handle, so paints can
 * nest.
 */
#include "platform/vcl/TCustomControl.h"

namespace Vcl {

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

void TCustomControl::PaintWindow(HDC dc) {
  HDC old = FCanvas.Handle();
  FCanvas.SetHandle(dc);
  Paint();
  FCanvas.SetHandle(old);
}

}  // namespace Vcl
