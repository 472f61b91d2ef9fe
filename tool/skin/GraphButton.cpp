/*
 * Draws a button from a vertical strip of state pictures and follows the pointer and the focus to
 * choose among them. Mouse, key and focus handlers update a flag and call Paint, which picks a
 * state and its colours; PaintButton then draws that state directly on the window. Setters such as
 * SetText only invalidate, and the drawing follows when WM_ERASEBKGND arrives. Hover depends on
 * the mouse capture, which is taken on the first move and given up on leaving or on a click.
 */
#include "tool/skin/GraphButton.h"

using namespace Vcl;

TGraphButton::TGraphButton(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 32, 32);
  FFontAttrib.OnChange = [this](TObject* s) { FontPropertyChange(s); };
  FButtonGraph.OnChange = [this](TObject* s) { GraphChanged(s); };
}

TGraphButton::~TGraphButton() {
  // Without this the list would later notify a button that no longer exists.
  if (FImageList) FImageList->RemoveFreeNotification(this);
}

void TGraphButton::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // The list is not ours: forget it when it goes, never draw through it.
  if (Operation == opRemove && AComponent == FImageList) FImageList = nullptr;
}

int TGraphButton::GetGraphWidth() const {
  return UsesImageList() ? FImageList->Width() : FButtonGraph.Width();
}

int TGraphButton::GetGraphHeight() const {
  if (FGraphCount == 0) return Height();
  const int h = UsesImageList() ? FImageList->Height() : FButtonGraph.Height();
  // The looks are stacked from top to bottom, so a strip 120 high with 5 looks gives 24 for each.
  // A count of 0 means no strip and was answered above with the control's own height, which also
  // avoids dividing by zero.
  return h / FGraphCount;
}

void TGraphButton::SetGraphCount(int v) { FGraphCount = v; Invalidate(); }
void TGraphButton::SetTransparent(bool v) { FTransparent = v; Invalidate(); }
void TGraphButton::SetSelectFlag(bool v) { FSelected = v; Invalidate(); }
void TGraphButton::SetText(const QString& v) { FButtonText = v; Invalidate(); }
void TGraphButton::SetAlignType(CaptionAlign v) { FTextAlign = v; Invalidate(); }
void TGraphButton::SetBtnStyle(ButtonStyle v) { FBtnStyle = v; Invalidate(); }

void TGraphButton::SetFontAttrib(const TFontAttrib* v) {
  FFontAttrib.Assign(v);
  Invalidate();
}

void TGraphButton::SetButtonGraph(const TBitmap* b) {
  FButtonGraph.Assign(b);
  FButtonGraph.Dormant();
  // A count of 0 stands for no strip, so a bitmap given without a count is taken as a single look.
  if (FGraphCount == 0) FGraphCount = 1;
  Invalidate();
}

void TGraphButton::SetImageList(TImageList* list) {
  // Null is ignored and the current list stays in use.
  if (!list) return;
  if (FImageList && FImageList != list) FImageList->RemoveFreeNotification(this);
  FImageList = list;
  list->FreeNotification(this);
  Paint();
}

void TGraphButton::SetImageIndex(int v) {
  FImageIndex = v;
  Paint();
}

void TGraphButton::FitSize() {
  const int w = GetGraphWidth(), h = GetGraphHeight();
  if (w != Width() || h != Height()) SetBounds(Left(), Top(), w, h);
}

void TGraphButton::SetFitFlag(bool v) {
  FSizeFitBmp = v;
  if (v) SetBounds(Left(), Top(), GetGraphWidth(), GetGraphHeight());
}

void TGraphButton::Loaded() {
  TCustomControl::Loaded();
  // Fitted only now, when the design has been read and both the strip and its count are known.
  if (FSizeFitBmp) FitSize();
}

void TGraphButton::GraphChanged(TObject*) {
  if (FSizeFitBmp) FitSize();
  if (FTransparent && !FButtonGraph.Transparent()) {
    FButtonGraph.SetTransparentMode(tmAuto);
    FButtonGraph.SetTransparent(true);
  }
}

void TGraphButton::Paint() {
  const TColor normal = FFontAttrib.FontColor(), normalShadow = FFontAttrib.FontShadowColor();
  const TColor high = FFontAttrib.HighlightFontColor(), highShadow = FFontAttrib.HighlightShadowColor();
  if (FGraphCount == 0) {
    if (!Enabled()) PaintButton(normal, normalShadow, bstDisabled);
    else if (FSelected || FIsMouseOver) PaintButton(high, highShadow, bstSelected);
    else PaintButton(normal, normalShadow, bstNormal);
    return;
  }
  if (FGraphCount < 0) return;
  // A hot-track button lights up under the pointer, the other style while it has the focus.
  const bool hot = FBtnStyle == bsHotTrack ? FIsMouseOver : FFocused;
  // A look is used only when the strip is long enough to hold it. With three pictures a disabled
  // button finds no fourth one and falls through to hot or normal.
  if (!Enabled() && FGraphCount >= 4) PaintButton(high, highShadow, bstDisabled);
  else if (FSelected && FGraphCount >= 5) PaintButton(high, highShadow, bstSelected);
  else if (hot && FGraphCount >= 2) PaintButton(high, highShadow, bstHot);
  else PaintButton(normal, normalShadow, bstNormal);
}

void TGraphButton::PaintButton(TColor textColor, TColor shadowColor, int state) {
  if (!HandleAllocated()) return;
  HDC dc = GetDC();
  if (!dc) return;
  TCanvas c;
  c.SetHandle(dc);
  c.Brush.Style = bsClear;
  c.Font.Assign(FFontAttrib.CaptionFont());
  const int w = Width(), h = Height();
  const TSize text = c.TextExtent(FButtonText);
  // Text taller than the button starts at the top edge rather than above it. With a height of 32
  // and text 12 high, y is 10.
  const int y = text.cy > h ? 0 : (h - text.cy) / 2;
  int x = 0;
  switch (FTextAlign) {
    case caCenter: x = text.cx > w ? 0 : (w - text.cx) / 2; break;
    case caLeft: x = 0; break;
    // Not limited to 0 as in the centred case: a caption that is too wide starts left of the
    // button, so its end stays visible.
    case caRight: x = w - text.cx; break;
  }
  // Shifts the whole strip up so that the wanted look lands on the window, which clips the rest.
  // State 3 with looks 24 high gives -48.
  const int top = -(state - 1) * GetGraphHeight();
  // An image list with a valid index wins over the button's own bitmap. The plain silver frame is
  // drawn only when there is neither and the button is not transparent.
  if (FImageList && FImageIndex >= 0 && FImageIndex < FImageList->Count()) {
    FImageList->Draw(&c, 0, top, FImageIndex, true);
  } else if (!FButtonGraph.Empty()) {
    c.Draw(0, top, &FButtonGraph);
  } else if (!FTransparent) {
    c.Pen.Color = clSilver;
    c.Brush.SetColor(clSilver);
    c.Rectangle(2, 2, w - 2, h - 2);
    TRect r{0, 0, w, h};
    if (state == bstPressed) c.Frame3D(r, clGray, clWhite, 2);
    else c.Frame3D(r, clWhite, clGray, 2);
  }
  const int offset = static_cast<int>(FFontAttrib.ShadowOffsetPixels());
  // The shadow goes first so that the caption covers it where they overlap.
  if (offset != soNone) {
    c.Font.SetColor(shadowColor);
    c.TextOut(x + offset, y + offset, FButtonText);
  }
  c.Font.SetColor(textColor);
  c.TextOut(x, y, FButtonText);
  ReleaseDC(dc);
}

void TGraphButton::MouseMove(TShiftState Shift, int X, int Y) {
  if (!FIsMouseOver) {
    // With the capture held, moves outside the button still arrive here, and that is how leaving
    // is noticed.
    if (HandleAllocated()) SetMouseCapture(true);
    FIsMouseOver = true;
    Paint();
    if (OnMouseMoveIn) OnMouseMoveIn(this);
  }
  // The right and bottom edge columns still count as inside.
  if (X < 0 || Y < 0 || X > Width() || Y > Height()) {
    // This branch does not call OnMouseMoveOut itself; that happens in WMLosingCapture, once the
    // loss of the capture is reported by WM_CAPTURECHANGED.
    ReleaseCapture();
    FIsMouseOver = false;
    Paint();
    return;
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TGraphButton::WMLosingCapture() {
  FIsMouseOver = false;
  Paint();
  if (OnMouseMoveOut) OnMouseMoveOut(this);
}

void TGraphButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Paint never picks the pressed look, so it is drawn directly here and lasts until the next
  // Paint, at the latest when the left button is released.
  if (Button == mbLeft) PaintButton(FFontAttrib.FontColor(), FFontAttrib.FontShadowColor(), bstPressed);
  SetFocus();
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TGraphButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) Paint();
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TGraphButton::Click() {
  // The capture and the hover look are given up before the click is passed on, as its handler may
  // open another window that needs the mouse.
  if (FIsMouseOver) {
    ReleaseCapture();
    FIsMouseOver = false;
    Paint();
  }
  TCustomControl::Click();
}

void TGraphButton::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_RETURN) Click();
  TCustomControl::KeyDown(Key, Shift);
}

void TGraphButton::SetFocused(bool flag) {
  // A repeated focus message changes nothing and causes no repaint.
  if (flag == FFocused) return;
  FFocused = flag;
  Paint();
}

void TGraphButton::PaintParent() {
  if (!HandleAllocated() || !Parent()) return;
  HDC dc = GetDC();
  if (!dc) return;
  dc->Save();
  // Moves the origin so that the parent draws in its own coordinates: for a button at (40, 10),
  // the parent's point (40, 10) lands on the button's corner. The save and restore around it keep
  // the shift out of later drawing.
  dc->SetViewportOrigin(QPoint(-Left(), -Top()));
  Parent()->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  dc->Restore();
  ReleaseDC(dc);
}

void TGraphButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      m.Result = 0;
      SetFocused(true);
      TCustomControl::WndProc(m);
      return;
    case WM_KILLFOCUS:
      m.Result = 0;
      SetFocused(false);
      TCustomControl::WndProc(m);
      return;
    case WM_ERASEBKGND:
      // The parent's background must come first, since the look is drawn over it. The result of 1
      // then says that erasing is done, so no default background covers the picture.
      if (FTransparent || FGraphCount == 0) PaintParent();
      Paint();
      m.Result = 1;
      return;
    case WM_CAPTURECHANGED:
      WMLosingCapture();
      return;
    default:
      TCustomControl::WndProc(m);
  }
}
