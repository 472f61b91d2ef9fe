/*
 * Translates Qt events into messages for the owning control, with buttons and modifiers packed
 * into WParam and the point into LParam. Painting and resizing skip the messages and call the
 * owner directly. The owner is a plain pointer that Detach clears, so each handler checks it
 * before use.
 */
#include "platform/vcl/VclWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

#include "platform/vcl/TApplication.h"
#include "platform/vcl/TWinControl.h"

namespace Vcl {

namespace {
LPARAM PointOf(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  return MakeLParam(p.x(), p.y());
}

}  // namespace

// Digits and letters pass through unchanged because Qt numbers them by their ASCII codes, as
// virtual keys do: Key_A is 65 in both.
uint16_t TVclWidget::VirtualKey(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backspace: return 8;
    default:
      if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_Z) return static_cast<uint16_t>(e->key());
      return 0;
  }
}

TVclWidget::TVclWidget(TWinControl* owner, QWidget* parent) : QWidget(parent), FOwner(owner) {
  // The surface image covers the whole widget, so Qt need not clear the background before a paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports moves only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

uintptr_t TVclWidget::KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uintptr_t k = 0;
  if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
  if (buttons & Qt::RightButton) k |= MK_RBUTTON;
  if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
  if (mods & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

void TVclWidget::paintEvent(QPaintEvent* e) {
  if (FOwner) FOwner->WidgetPaint(this, e->region());
}

void TVclWidget::resizeEvent(QResizeEvent*) {
  if (FOwner) FOwner->WidgetResized(width(), height());
}

void TVclWidget::mousePressEvent(QMouseEvent* e) {
  if (!FOwner) return;
  // Buttons other than left and right give 0: no message is sent, but the event is still accepted
  // and does not travel to the parent widget.
  UINT msg = e->button() == Qt::LeftButton ? WM_LBUTTONDOWN : e->button() == Qt::RightButton ? WM_RBUTTONDOWN : 0;
  if (msg) CallGuarded([&] { FOwner->Perform(msg, KeyFlags(e->buttons(), e->modifiers()), PointOf(e)); }, FOwner);
  e->accept();
}

void TVclWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (!FOwner) return;
  UINT msg = e->button() == Qt::LeftButton ? WM_LBUTTONUP : e->button() == Qt::RightButton ? WM_RBUTTONUP : 0;
  if (msg) CallGuarded([&] { FOwner->Perform(msg, KeyFlags(e->buttons(), e->modifiers()), PointOf(e)); }, FOwner);
  e->accept();
}

void TVclWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!FOwner) return;
  if (e->button() == Qt::LeftButton)
    CallGuarded([&] { FOwner->Perform(WM_LBUTTONDBLCLK, KeyFlags(e->buttons(), e->modifiers()), PointOf(e)); }, FOwner);
  e->accept();
}

void TVclWidget::mouseMoveEvent(QMouseEvent* e) {
  if (FOwner) FOwner->Perform(WM_MOUSEMOVE, KeyFlags(e->buttons(), e->modifiers()), PointOf(e));
  e->accept();
}

void TVclWidget::keyPressEvent(QKeyEvent* e) {
  uint16_t vk = VirtualKey(e);
  // Keys without a mapping go to the base class, which lets Qt offer them to the parent widget.
  if (FOwner && vk) CallGuarded([&] { FOwner->Perform(WM_KEYDOWN, vk, 0); }, FOwner); else QWidget::keyPressEvent(e);
}

void TVclWidget::keyReleaseEvent(QKeyEvent* e) {
  uint16_t vk = VirtualKey(e);
  if (FOwner && vk) FOwner->Perform(WM_KEYUP, vk, 0); else QWidget::keyReleaseEvent(e);
}

void TVclWidget::focusInEvent(QFocusEvent* e) {
  // Keep the control's own focus record in step with Qt's.
  if (FOwner && !FOwner->Focused()) FOwner->SetFocus();
  QWidget::focusInEvent(e);
}

}  // namespace Vcl
