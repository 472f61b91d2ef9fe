/*
 * Shows a bitmap as the face of a panel and, while auto sizing is on, ties the panel's size to it.
 * Changes to the glyph arrive through its OnChange event, which takes the new size, reapplies the
 * transparency setting and asks for a repaint. Painting and background erasing go through the same
 * drawing routine, so both place the glyph alike.
 */
#include "tool/skin/GraphPanel.h"

using namespace Vcl;

TGraphPanel::TGraphPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
  // Through the virtual table, so that a derived panel hears the changes.
  FGlyph.OnChange = [this](TObject* s) { DoGlyphChange(s); };
}

void TGraphPanel::SetGlyph(const TBitmap* b) {
  FGlyph.Assign(b);
  FGlyph.Dormant();
  Invalidate();
}

// Calls the inherited SetBounds, because the override here would swap the glyph's size for the
// current one while auto sizing is on.
void TGraphPanel::TakeGlyphSize() {
  if (!FGlyph.Empty() && (FGlyph.Width() != Width() || FGlyph.Height() != Height()))
    TCustomPanel::SetBounds(Left(), Top(), FGlyph.Width(), FGlyph.Height());
}

void TGraphPanel::SetAutoSize(bool v) {
  if (v == AutoSize()) return;
  TCustomPanel::SetAutoSize(v);
  if (v) TakeGlyphSize();
}

void TGraphPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // While sizing follows the glyph, the panel moves but keeps its size.
  if (AutoSize()) {
    AWidth = Width();
    AHeight = Height();
  }
  TCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TGraphPanel::SetStretchGlyph(bool v) {
  if (v == FStretchGlyph) return;
  FStretchGlyph = v;
  Invalidate();
}

void TGraphPanel::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  FGlyph.SetTransparentMode(tmAuto);
  FGlyph.SetTransparent(v);
  Invalidate();
}

void TGraphPanel::DoGlyphChange(TObject*) {
  if (AutoSize()) TakeGlyphSize();
  // Setting what is already set notifies no further, so this ends.
  FGlyph.SetTransparentMode(tmAuto);
  FGlyph.SetTransparent(FTransparent);
  Invalidate();
}

void TGraphPanel::DrawGlyph(TCanvas* c) {
  if (FStretchGlyph && !AutoSize()) {
    const TRect client = ClientRect();
    c->StretchDraw(TRect{0, 0, client.Width() + 1, client.Height()}, &FGlyph);
  } else {
    c->Draw(0, 0, &FGlyph);
  }
}

void TGraphPanel::Paint() {
  // The inherited face is needed under a glyph only when it can show through. OnPaint comes last
  // and so draws on top of the glyph; without a glyph it replaces the inherited painting.
  if (!FGlyph.Empty()) {
    if (FTransparent) TCustomPanel::Paint();
    DrawGlyph(Canvas());
    if (OnPaint) OnPaint(this);
  } else if (IsDesigning()) {
    Canvas()->Brush.SetColor(Color());
    Canvas()->FillRect(TRect{0, 0, Width(), Height()});
  } else if (OnPaint) {
    OnPaint(this);
  } else {
    TCustomPanel::Paint();
  }
}

void TGraphPanel::EraseBK(HDC dc) {
  if (!dc) return;
  // The context is the caller's, so its state is put back after drawing.
  dc->Save();
  TCanvas c;
  c.SetHandle(dc);
  if (!FGlyph.Empty()) DrawGlyph(&c);
  dc->Restore();
}

void TGraphPanel::WndProc(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) {
    EraseBK(reinterpret_cast<HDC>(m.WParam));
    m.Result = 0;
    return;
  }
  TCustomPanel::WndProc(m);
}
