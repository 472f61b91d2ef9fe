/*
 * Paints a panel from the outside in: outer bevel, border, inner bevel, face, caption. Frame3D
 * shrinks one shared rectangle at each step, so with the default settings the face fills what a
 * 1-pixel bevel leaves of 185 by 41, which is 183 by 39.
 */
#include "platform/vcl/TCustomPanel.h"

namespace Vcl {

namespace {
constexpr TColor kHighlight = clWhite;
constexpr TColor kShadow = clGray;
}  // namespace

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    // bvSpace takes the raised colours.
    TColor tl = cut == bvLowered ? kShadow : kHighlight;
    TColor br = cut == bvLowered ? kHighlight : kShadow;
    c->Frame3D(r, tl, br, BevelWidth);
  };
  bevel(BevelOuter);
  for (int i = 0; i < BorderWidth; ++i) c->Frame3D(r, Color(), Color(), 1);
  bevel(BevelInner);
  c->Brush.SetColor(Color());
  c->FillRect(r);
  if (!Caption().isEmpty()) {
    c->Brush.Style = bsClear;
    c->Font.Assign(&FFont);
    UINT align = Alignment == taLeftJustify ? DT_LEFT : Alignment == taRightJustify ? DT_RIGHT : DT_CENTER;
    c->DrawText(Caption(), r, align | DT_VCENTER | DT_SINGLELINE);
  }
}

}  // namespace Vcl
