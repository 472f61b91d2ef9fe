#pragma once
#include <QKeyEvent>
#include <QWidget>

namespace Vcl {

class TWinControl;

// The Qt side of a windowed control: shows the control's surface and turns
// mouse, key and focus events into the control's messages.
class TVclWidget : public QWidget {
 public:
  explicit TVclWidget(TWinControl* owner, QWidget* parent = nullptr);
  void Detach() { FOwner = nullptr; }
  TWinControl* Owner() const { return FOwner; }

  // Packs the buttons and modifiers of an event as MK_ flags.
  static uintptr_t KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
  // The virtual-key code of a key event; 0 for keys the layer does not map.
  static uint16_t VirtualKey(const QKeyEvent* e);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  TWinControl* FOwner;
};

}  // namespace Vcl
