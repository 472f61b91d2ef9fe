#pragma once
#include <QWidget>

#include "platform/vcl/TWinControl.h"

namespace Vcl {

// A windowed control whose window is a native Qt widget (an edit, a
// button, a list) that draws itself, unlike the self-drawn TCustomControl.
// Key presses reach OnKeyDown and OnKeyPress first; a handler that sets
// the key to 0 keeps it from the widget.
class TNativeControl : public TWinControl {
 public:
  void Invalidate() override;
  void Repaint() override;

 protected:
  TNativeControl(TComponent* AOwner, QWidget* widget);
  void TextChanged() override { ApplyCaption(Caption()); }
  // Shows the caption in the widget; nothing for widgets without one.
  virtual void ApplyCaption(const QString&) {}
  // Runs a form's handler from a Qt signal, with exceptions caught.
  void Guard(const std::function<void()>& handler);

 private:
  friend class TNativeKeys;
  // True when the widget may still have the key.
  bool KeyFromWidget(QKeyEvent* e);
};

}  // namespace Vcl
