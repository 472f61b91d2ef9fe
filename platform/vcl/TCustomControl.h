#pragma once
#include "platform/vcl/TCanvas.h"
#include "platform/vcl/TWinControl.h"

namespace Vcl {

// A windowed control that paints itself on its Canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  TCanvas* Canvas() { return &FCanvas; }

 protected:
  virtual void Paint() {}
  // Points the canvas at the context for the length of Paint.
  void PaintWindow(HDC dc) override;

 private:
  TCanvas FCanvas;
};

}  // namespace Vcl
