/*
 * Joins a control to its Qt widget through a surface image that both sides share. Invalidate only
 * clears the valid flag and asks Qt for an update; Update, Repaint or Qt's own paint request then
 * leads to PaintSurface, which sends the erase and paint messages, and WidgetPaint copies the
 * image to the screen. Sizes arrive from the program through SetBounds or from Qt through
 * WidgetResized, and both rebuild the surface and lay out the children. Mouse messages go first to
 * windowless children, and one file-wide pointer records the focused control.
 */
#include "platform/vcl/TWinControl.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/vcl/HeadlessPlatform.h"
#include "platform/vcl/TGraphicControl.h"
#include "platform/vcl/VclWidget.h"

namespace Vcl {

namespace {
// Not owned. The destructor clears it when the focused control dies, so SetFocus never sends
// WM_KILLFOCUS to a dead one.
TWinControl* gFocused = nullptr;
}  // namespace

TWinControl::TWinControl(TComponent* AOwner) : TWinControl(AOwner, nullptr) {}

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner) {
  FWidget = widget ? widget : new TVclWidget(this);
}

TWinControl::~TWinControl() {
  // Owned children go while this control is whole.
  DestroyComponents();
  if (gFocused == this) gFocused = nullptr;
  // Children left here have other owners and outlive this control, so they must not keep a pointer
  // to it.
  for (TControl* c : FControls) c->FParent = nullptr;
  FControls.clear();
  if (GetCaptureControl() == this) ReleaseCapture();
  // Detach comes before the delete so that events Qt raises during destruction find no owner. If
  // Qt has already deleted the widget, the QPointer is null and the delete does nothing.
  if (auto* vw = dynamic_cast<TVclWidget*>(FWidget.data())) vw->Detach();
  delete FWidget.data();
}

void TWinControl::InsertControl(TControl* c) { FControls.push_back(c); }

void TWinControl::RemoveControl(TControl* c) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), c), FControls.end());
}

void TWinControl::SetParent(TWinControl* AParent) {
  TControl::SetParent(AParent);
  if (!FWidget) return;
  FWidget->setParent(AParent ? AParent->ChildHost() : nullptr);
  FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
  // Qt hides a widget when its parent changes, so a visible control has to be shown again.
  if (AParent && Visible()) FWidget->show();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool resized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(0, AWidth);
  FHeight = std::max(0, AHeight);
  // The fields are stored first: the resize event this call may raise then finds the same size in
  // WidgetResized and returns without a second layout.
  if (FWidget) FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
  if (resized) {
    ResizeSurface();
    Resize();
  }
}

void TWinControl::WidgetResized(int w, int h) {
  if (w == FWidth && h == FHeight) return;
  FWidth = w;
  FHeight = h;
  ResizeSurface();
  Resize();
}

void TWinControl::WidgetMoved(int x, int y) {
  FLeft = x;
  FTop = y;
}

void TWinControl::SetVisible(bool v) {
  TControl::SetVisible(v);
  // Without a parent the widget would open as a top-level window, so showing waits for SetParent,
  // while hiding is passed on at once.
  if (FWidget && (Parent() || !v)) FWidget->setVisible(v);
}

void TWinControl::ResizeSurface() {
  if (FWidth <= 0 || FHeight <= 0) {
    FSurface = QImage();
  } else {
    QImage next(FWidth, FHeight, QImage::Format_RGB32);
    next.fill(ToQColor(Color()));
    FSurface = next;
  }
  FSurfaceValid = false;
  if (FWidget) FWidget->update();
}

void TWinControl::Invalidate() {
  FSurfaceValid = false;
  if (FWidget) FWidget->update();
}

void TWinControl::Repaint() {
  FSurfaceValid = false;
  Update();
}

void TWinControl::Update() {
  if (!FSurfaceValid) PaintSurface();
}

void TWinControl::PaintSurface() {
  // Set before painting, so that an Update from a paint handler does not recurse and an Invalidate
  // from one still leaves the surface marked for another pass.
  FSurfaceValid = true;
  if (FSurface.isNull()) return;
  TDeviceContext dc(&FSurface);
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
  Perform(WM_PAINT, 0, 0);
  if (FWidget) FWidget->update();
}

void TWinControl::PaintGraphicControls(HDC dc) {
  for (TControl* c : FControls) {
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->Visible() || g->Width() <= 0 || g->Height() <= 0) continue;
    // Save and Restore give each child the parent's own clip and origin to start from. The child's
    // clip is intersected with an existing one, so it cannot draw past the limits the caller set.
    dc->Save();
    QRegion clip(g->Left(), g->Top(), g->Width(), g->Height());
    if (dc->HasClip()) clip &= dc->Clip();
    dc->SelectClip(&clip);
    dc->SetViewportOrigin(dc->Origin() + QPoint(g->Left(), g->Top()));
    g->PaintTo(dc);
    dc->Restore();
  }
}

TGraphicControl* TWinControl::GraphicControlAt(int x, int y) const {
  // The last placed lies on top.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    auto* g = dynamic_cast<TGraphicControl*>(*it);
    if (g && g->Visible() && PtInRect(TRect{g->Left(), g->Top(), g->Left() + g->Width(), g->Top() + g->Height()},
                                      TPoint{x, y}))
      return g;
  }
  return nullptr;
}

bool TWinControl::ForwardMouseToGraphic(TMessage& m) {
  if (m.Msg < WM_MOUSEMOVE || m.Msg > WM_RBUTTONUP) return false;
  const int x = LParamX(m.LParam), y = LParamY(m.LParam);
  // A graphic child holding the capture gets every mouse message.
  TControl* target = GetCaptureControl();
  auto* g = dynamic_cast<TGraphicControl*>(target);
  // A capture held by a child of another parent does not count here; the point then decides,
  // unless this control holds the capture itself.
  if (!g || g->Parent() != this) {
    if (target == this) return false;
    g = GraphicControlAt(x, y);
  }
  if (!g) return false;
  // The child gets its own coordinates: a press at 15,22 over a child placed at 10,20 arrives as
  // 5,2. Under capture they can be negative, which the signed halves of LParam preserve.
  m.Result = g->Perform(m.Msg, m.WParam, MakeLParam(x - g->Left(), y - g->Top()));
  return true;
}

HDC TWinControl::GetDC() {
  // An empty control has no surface and yields null. Any other context belongs to the caller until
  // ReleaseDC deletes it.
  if (FSurface.isNull()) return nullptr;
  return new TDeviceContext(&FSurface);
}

void TWinControl::ReleaseDC(HDC dc) {
  delete dc;
  if (FWidget) FWidget->update();
}

void TWinControl::WidgetPaint(QWidget* widget, const QRegion& region) {
  if (!FSurfaceValid) PaintSurface();
  QPainter p(widget);
  p.setClipRegion(region);
  p.drawImage(0, 0, FSurface);
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: {
      TCanvas c;
      c.SetHandle(reinterpret_cast<HDC>(m.WParam));
      c.Brush.SetColor(Color());
      c.FillRect(TRect{0, 0, FWidth, FHeight});
      m.Result = 1;
      return;
    }
    case WM_PAINT: {
      // A nonzero WParam is a context to paint into; with zero the control opens one on its own
      // surface.
      if (m.WParam) {
        PaintWindow(reinterpret_cast<HDC>(m.WParam));
        PaintGraphicControls(reinterpret_cast<HDC>(m.WParam));
      } else if (!FSurface.isNull()) {
        TDeviceContext dc(&FSurface);
        PaintWindow(&dc);
        PaintGraphicControls(&dc);
      }
      return;
    }
    case WM_SETFOCUS:
      if (OnEnter) OnEnter(this);
      return;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (ForwardMouseToGraphic(m)) return;
      TControl::WndProc(m);
      return;
    case WM_KILLFOCUS:
      if (OnExit) OnExit(this);
      return;
    default:
      TControl::WndProc(m);
  }
}

void TWinControl::SetName(const QString& name) {
  TControl::SetName(name);
  if (FWidget) FWidget->setObjectName(name);
}

void TWinControl::SetHint(const QString& text) {
  TControl::SetHint(text);
  if (FWidget) FWidget->setToolTip(text);
}

void TWinControl::Resize() {
  AlignControls();
  TControl::Resize();
}

void TWinControl::AlignControls() {
  TRect rest = ClientRect();
  // Each placed child takes its strip off rest. From 0,0,100,60 a top child 20 high leaves
  // 0,20,100,60, and a left child 30 wide then gets 30 by 40. Client children take nothing off, so
  // several of them would share the same area.
  auto place = [&](TAlign which) {
    for (TControl* c : FControls) {
      if (c->Align() != which || !c->Visible()) continue;
      const int w = c->Width(), h = c->Height();
      switch (which) {
        case alTop:
          c->SetBounds(rest.Left, rest.Top, rest.Width(), h);
          rest.Top += h;
          break;
        case alBottom:
          c->SetBounds(rest.Left, rest.Bottom - h, rest.Width(), h);
          rest.Bottom -= h;
          break;
        case alLeft:
          c->SetBounds(rest.Left, rest.Top, w, rest.Height());
          rest.Left += w;
          break;
        case alRight:
          c->SetBounds(rest.Right - w, rest.Top, w, rest.Height());
          rest.Right -= w;
          break;
        case alClient:
          c->SetBounds(rest.Left, rest.Top, std::max(0, rest.Width()), std::max(0, rest.Height()));
          break;
        case alNone:
          break;
      }
    }
  };
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
}

void TWinControl::EnabledChanged() {
  if (FWidget) FWidget->setEnabled(GetEnabled());
}

void TWinControl::SetFocus() {
  if (gFocused != this) {
    TWinControl* old = gFocused;
    // Recorded before the messages go out, so handlers already see the new state and the widget's
    // focusInEvent does not call SetFocus again.
    gFocused = this;
    if (old) old->Perform(WM_KILLFOCUS, reinterpret_cast<WPARAM>(this), 0);
    Perform(WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  if (FWidget && FWidget->isVisible()) FWidget->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const { return gFocused == this; }

void TWinControl::GrabMouse(bool grab) {
  if (!FWidget || !FWidget->isVisible()) return;
  if (IsHeadlessPlatform()) return;
  if (grab) FWidget->grabMouse(); else FWidget->releaseMouse();
}

}  // namespace Vcl
