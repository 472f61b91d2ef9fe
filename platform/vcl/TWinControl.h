#pragma once
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/vcl/TCanvas.h"
#include "platform/vcl/TControl.h"
#include "platform/vcl/TDeviceContext.h"

namespace Vcl {

class TGraphicControl;

// A control with a window of its own: a Qt widget whose pixels come from a
// surface image. Painting happens into the surface (WM_ERASEBKGND, then
// WM_PAINT), at once or when Qt asks; the widget only shows the surface.
// That keeps "draw now, outside the paint cycle" possible, as device
// contexts of windows allow, and lets tests read the pixels.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetVisible(bool v) override;

  bool HandleAllocated() const { return !FWidget.isNull(); }
  QWidget* Widget() const { return FWidget.data(); }
  // Where child controls' widgets live.
  virtual QWidget* ChildHost() const { return FWidget.data(); }

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int i) const { return FControls.at(static_cast<size_t>(i)); }

  void Invalidate() override;
  void Repaint() override;
  // Paints what is invalid now.
  void Update();
  // A context on the window's surface; ReleaseDC shows what was drawn.
  HDC GetDC();
  void ReleaseDC(HDC dc);
  const QImage& Surface() const { return FSurface; }

  void SetName(const QString& name) override;
  void SetHint(const QString& text) override;

  // Lays out the aligned children in the client area: top ones stacked
  // from the top, then bottom, left and right ones, and the client one
  // in what remains, each group in the order the children were placed.
  void AlignControls();

  void SetFocus();
  bool Focused() const;
  void GrabMouse(bool grab);

  // Called by the widget; not for the control's users.
  void WidgetPaint(QWidget* widget, const QRegion& region);
  void WidgetResized(int w, int h);
  virtual void WidgetMoved(int x, int y);

 protected:
  TWinControl(TComponent* AOwner, QWidget* widget);
  void WndProc(TMessage& Message) override;
  // Paints the control into a device context (WM_PAINT).
  virtual void PaintWindow(HDC dc) {}
  void EnabledChanged() override;
  void VisibleChanged() override {}
  void Resize() override;
  void ResizeSurface();
  void PaintSurface();
  // Paints the windowless children over what the control painted.
  void PaintGraphicControls(HDC dc);
  TGraphicControl* GraphicControlAt(int x, int y) const;
  bool ForwardMouseToGraphic(TMessage& m);

  QPointer<QWidget> FWidget;
  QImage FSurface;
  bool FSurfaceValid = false;

 private:
  friend class TControl;
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  std::vector<TControl*> FControls;
};

}  // namespace Vcl
