/*
 * Turns messages into calls of a control's virtual handlers, which in turn run the assigned
 * events. Perform hands a message to the replaceable WindowProc, which initially leads to WndProc.
 * Setters such as SetVisible store the value, call a hook and, for an aligned control, have the
 * parent lay out again. One process-wide pointer names the control holding the mouse, and FClicked
 * pairs a press with its release.
 */
#include "platform/vcl/TControl.h"

#include "platform/vcl/TWinControl.h"

namespace Vcl {

namespace {
// Touched only on the GUI thread.
TControl* gCapture = nullptr;
}  // namespace

TControl* GetCaptureControl() { return gCapture; }

// The pointer moves before anything is notified, so a handler of WM_CAPTURECHANGED already sees
// the new holder. The new window grabs before the old one lets go; controls without a window skip
// that step.
void SetCaptureControl(TControl* control) {
  if (control == gCapture) return;
  TControl* old = gCapture;
  gCapture = control;
  if (auto* w = dynamic_cast<TWinControl*>(control)) w->GrabMouse(true);
  if (auto* w = dynamic_cast<TWinControl*>(old)) w->GrabMouse(false);
  if (old) old->Perform(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(control));
}

void ReleaseCapture() { SetCaptureControl(nullptr); }

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

TControl::~TControl() {
  // Cleared directly, without WM_CAPTURECHANGED: the derived handlers no longer exist at this
  // point.
  if (gCapture == this) gCapture = nullptr;
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  FParent = AParent;
  if (FParent) FParent->InsertControl(this);
  if (FParent && FAlign != alNone) FParent->AlignControls();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool resized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(0, AWidth);
  FHeight = std::max(0, AHeight);
  if (resized) Resize();
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  VisibleChanged();
  if (FParent && FAlign != alNone) FParent->AlignControls();
}

void TControl::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  EnabledChanged();
  Invalidate();
}

void TControl::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  ColorChanged();
}

void TControl::SetCaption(const QString& text) {
  if (text == FCaption) return;
  // Sent as a message so that a replaced WindowProc or an overridden WndProc can see or stop the
  // change. The pointer is to the caller's string and holds for this synchronous call alone.
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text));
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  if (WindowProc) WindowProc(m); else WndProc(m);
  return m.Result;
}

bool TControl::MouseCapture() const { return gCapture == this; }

void TControl::SetMouseCapture(bool v) {
  if (v) SetCaptureControl(this);
  else if (gCapture == this) ReleaseCapture();
}

// Remaps bit by bit because the two sets differ: keys 5 (left button and Shift) gives ssLeft |
// ssShift = 9, while MK_SHIFT itself has the value of ssCtrl.
TShiftState TControl::ShiftFromKeys(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  return s;
}

void TControl::WndProc(TMessage& m) {
  const int x = LParamX(m.LParam), y = LParamY(m.LParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      // Captured so that the release arrives here even when the pointer has left the control.
      SetMouseCapture(true);
      FClicked = true;
      MouseDown(mbLeft, ShiftFromKeys(m.WParam), x, y);
      break;
    case WM_LBUTTONDBLCLK:
      SetMouseCapture(true);
      // The second press arms a click as well, so a double click yields Click, DblClick, Click.
      FClicked = true;
      DblClick();
      MouseDown(mbLeft, ShiftFromKeys(m.WParam) | ssDouble, x, y);
      break;
    case WM_LBUTTONUP: {
      // The capture goes first, then the click when released over the
      // control, then the mouse-up handlers.
      bool clicked = FClicked;
      // Reset before the handlers run, so a message arriving during Click finds no click pending.
      FClicked = false;
      if (MouseCapture()) ReleaseCapture();
      if (clicked && PtInRect(ClientRect(), TPoint{x, y})) Click();
      MouseUp(mbLeft, ShiftFromKeys(m.WParam), x, y);
      break;
    }
    case WM_RBUTTONDOWN: MouseDown(mbRight, ShiftFromKeys(m.WParam), x, y); break;
    case WM_RBUTTONUP: MouseUp(mbRight, ShiftFromKeys(m.WParam), x, y); break;
    case WM_MOUSEMOVE: MouseMove(ShiftFromKeys(m.WParam), x, y); break;
    case WM_KEYDOWN: {
      uint16_t key = static_cast<uint16_t>(m.WParam);
      // Handlers get the key by reference and an empty shift state.
      KeyDown(key, 0);
      m.Result = key;  // 0 when a handler swallowed it
      break;
    }
    case WM_KEYUP: {
      uint16_t key = static_cast<uint16_t>(m.WParam);
      KeyUp(key, 0);
      break;
    }
    case WM_CHAR: {
      char16_t key = static_cast<char16_t>(m.WParam);
      KeyPress(key);
      m.Result = key;  // 0 when a handler swallowed it
      break;
    }
    case WM_SETTEXT:
      // A null pointer keeps the caption but still reports a change.
      if (m.LParam) FCaption = *reinterpret_cast<const QString*>(m.LParam);
      TextChanged();
      Invalidate();
      m.Result = 1;
      break;
    case WM_CAPTURECHANGED:
      CaptureChanged();
      break;
    default:
      break;
  }
}

void TControl::Click() { if (OnClick) OnClick(this); }
void TControl::DblClick() { if (OnDblClick) OnDblClick(this); }
void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) { if (OnMouseDown) OnMouseDown(this, b, s, x, y); }
void TControl::MouseMove(TShiftState s, int x, int y) { if (OnMouseMove) OnMouseMove(this, s, x, y); }
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) { if (OnMouseUp) OnMouseUp(this, b, s, x, y); }
void TControl::KeyDown(uint16_t& k, TShiftState s) { if (OnKeyDown) OnKeyDown(this, k, s); }
void TControl::KeyUp(uint16_t& k, TShiftState s) { if (OnKeyUp) OnKeyUp(this, k, s); }
void TControl::KeyPress(char16_t& k) { if (OnKeyPress) OnKeyPress(this, k); }

void TControl::SetAlign(TAlign a) {
  if (a == FAlign) return;
  FAlign = a;
  // Also done for alNone, so the siblings can take over the space it gives up.
  if (FParent) FParent->AlignControls();
}
void TControl::Resize() { if (OnResize) OnResize(this); }

}  // namespace Vcl
