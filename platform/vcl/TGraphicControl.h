#pragma once
#include "platform/vcl/TCanvas.h"
#include "platform/vcl/TControl.h"

namespace Vcl {

// A control without a window of its own: its parent paints it into the
// parent's surface and hands it the mouse messages over its bounds.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  TCanvas* Canvas() { return &FCanvas; }
  void Invalidate() override;
  void Repaint() override;
  // Paints into the parent's context, whose origin is at the control.
  void PaintTo(HDC dc);

 protected:
  virtual void Paint() {}
  void VisibleChanged() override { Invalidate(); }

 private:
  TCanvas FCanvas;
};

}  // namespace Vcl
