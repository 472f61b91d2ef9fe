#pragma once
#include "platform/vcl/TCustomControl.h"

namespace Vcl {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A panel: face colour, inner and outer bevels and a centred caption.
class TCustomPanel : public TCustomControl {
 public:
  explicit TCustomPanel(TComponent* AOwner);

  TBevelCut BevelInner = bvNone;
  TBevelCut BevelOuter = bvRaised;
  int BevelWidth = 1;
  int BorderWidth = 0;
  TAlignment Alignment = taCenter;
  bool FullRepaint = true;
  TFont* Font() { return &FFont; }

 protected:
  void Paint() override;

 private:
  TFont FFont;
};

// The panel as forms place it.
class TPanel : public TCustomPanel {
 public:
  using TCustomPanel::TCustomPanel;
};

}  // namespace Vcl
