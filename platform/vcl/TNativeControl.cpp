/*
 * Offers each key press to the control's handlers before the Qt widget gets it. An event filter on
 * the widget calls KeyFromWidget, which performs WM_KEYDOWN and then WM_CHAR; a zero result from
 * either one stops the key.
 */
#include "platform/vcl/TNativeControl.h"

#include <QKeyEvent>
#include <QPointer>

#include "platform/vcl/TApplication.h"
#include "platform/vcl/VclWidget.h"

namespace Vcl {

class TNativeKeys : public QObject {
 public:
  TNativeKeys(TNativeControl* control, QObject* parent) : QObject(parent), FControl(control) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return QObject::eventFilter(watched, e);
    return !FControl->KeyFromWidget(static_cast<QKeyEvent*>(e));
  }

 private:
  TNativeControl* FControl;
};

TNativeControl::TNativeControl(TComponent* AOwner, QWidget* widget) : TWinControl(AOwner, widget) {
  // The filter is a child of the widget and is destroyed with it.
  widget->installEventFilter(new TNativeKeys(this, widget));
}

void TNativeControl::Invalidate() {
  if (FWidget) FWidget->update();
}

void TNativeControl::Repaint() {
  if (FWidget) FWidget->repaint();
}

void TNativeControl::Guard(const std::function<void()>& handler) { CallGuarded(handler, this); }

bool TNativeControl::KeyFromWidget(QKeyEvent* e) {
  // A handler may destroy the widget. Then no WM_CHAR follows, and the key counts as used up so
  // that Qt does not deliver it.
  QPointer<QWidget> alive(FWidget);
  bool pass = true;
  CallGuarded(
      [&] {
        if (const uint16_t vk = TVclWidget::VirtualKey(e)) {
          if (Perform(WM_KEYDOWN, vk, 0) == 0) {
            pass = false;
            return;
          }
        }
        if (!alive) return;
        const QString text = e->text();
        char16_t ch = 0;
        // Backspace, whose text lies below 0x20, sends no WM_CHAR.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) ch = 13;
        else if (text.size() == 1 && text.at(0).unicode() >= 0x20) ch = text.at(0).unicode();
        if (ch && Perform(WM_CHAR, ch, 0) == 0) pass = false;
      },
      this);
  return alive && pass;
}

}  // namespace Vcl
