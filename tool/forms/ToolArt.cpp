/*
 * Paints the tool's pictures with QPainter into images made at call time. Document, Padlock and
 * Arrow are the shared shapes; Picture combines them, or draws directly, on a transparent 64 x 64
 * tile, and ToolBarStrip sets the tiles in a row by enum value. ListIcon and HomeButtonStrip draw
 * their own smaller shapes. Later strokes cover earlier ones, so the order of the calls is part of
 * each picture.
 */
#include "tool/forms/ToolArt.h"

#include <QPainter>
#include <QPainterPath>

namespace ToolArt {

namespace {

// Draws a page with its top right corner folded, all in proportions of r. The fold is 28% of the
// width, about 9.5 for a page 34 wide. The four text lines start at 42% of the height and go down
// in steps of 13%, so the last lies at 81%.
void Document(QPainter& p, const QRectF& r, const QColor& paper) {
  QPainterPath page;
  const double fold = r.width() * 0.28;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  p.setPen(QPen(QColor(70, 80, 100), 1.5));
  p.setBrush(paper);
  p.drawPath(page);
  p.setBrush(QColor(220, 225, 235));
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  corner.closeSubpath();
  p.drawPath(corner);
  p.setPen(QPen(QColor(150, 160, 180), 1.5));
  for (int i = 0; i < 4; ++i) {
    const double y = r.top() + r.height() * (0.42 + i * 0.13);
    p.drawLine(QPointF(r.left() + r.width() * 0.15, y), QPointF(r.right() - r.width() * 0.15, y));
  }
}

// The body rectangle is the lock without its shackle, which rises above it by 70% of the body's
// height: a body at y 40 and 18 high has its shackle top at 27.4. Leave that room in the picture.
void Padlock(QPainter& p, const QRectF& body, bool open, const QColor& colour) {
  p.setPen(QPen(colour.darker(160), std::max(2.0, body.width() / 7)));
  p.setBrush(Qt::NoBrush);
  const QRectF shackle(body.left() + body.width() * 0.2, body.top() - body.height() * 0.7, body.width() * 0.6,
                       body.height() * 1.1);
  if (open) {
    // Qt counts angles in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse.
    // The open shackle is the same arc moved right by 30% of the width and up by 15% of the
    // height.
    p.drawArc(shackle.translated(body.width() * 0.3, -body.height() * 0.15), 0, 180 * 16);
  } else {
    p.drawArc(shackle, 0, 180 * 16);
  }
  p.setPen(QPen(colour.darker(160), 1.5));
  p.setBrush(colour);
  p.drawRoundedRect(body, 3, 3);
  p.setBrush(colour.darker(200));
  p.drawEllipse(QPointF(body.center().x(), body.center().y() - 1), body.width() * 0.1, body.width() * 0.1);
}

// The two points must differ, because the direction is divided by their distance. The head reaches
// 6 beyond the end point and starts 8 before it, 18 wide: from (30, 28) to (44, 42) the tip lies
// near (48.2, 46.2).
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
  p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  const QPointF d = to - from;
  const double len = std::hypot(d.x(), d.y());
  const QPointF u = d / len, n(-u.y(), u.x());
  QPainterPath head;
  head.moveTo(to + u * 6);
  head.lineTo(to - u * 8 + n * 9);
  head.lineTo(to - u * 8 - n * 9);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(head);
}

QImage Picture(TToolPicture which) {
  QImage img(64, 64, QImage::Format_ARGB32);
  // A new QImage has undefined contents, so it has to be filled before painting; whatever is not
  // painted stays transparent.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  switch (which) {
    case tpStore:
      Document(p, QRectF(6, 4, 34, 46), Qt::white);
      Arrow(p, QPointF(30, 28), QPointF(44, 42), QColor(30, 140, 60));
      Padlock(p, QRectF(38, 40, 22, 18), false, QColor(240, 190, 40));
      break;
    case tpRestore:
      Document(p, QRectF(22, 4, 34, 46), Qt::white);
      Padlock(p, QRectF(6, 40, 22, 18), true, QColor(240, 190, 40));
      Arrow(p, QPointF(24, 42), QPointF(38, 26), QColor(40, 90, 200));
      break;
    case tpFolder: {
      p.setPen(QPen(QColor(150, 110, 20), 1.5));
      p.setBrush(QColor(250, 210, 90));
      p.drawRoundedRect(QRectF(6, 14, 24, 10), 2, 2);
      p.drawRoundedRect(QRectF(6, 20, 52, 36), 3, 3);
      break;
    }
    case tpDelete:
      Document(p, QRectF(10, 4, 34, 46), Qt::white);
      p.setPen(QPen(QColor(210, 40, 40), 7, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(34, 34), QPointF(56, 56));
      p.drawLine(QPointF(56, 34), QPointF(34, 56));
      break;
  }
  p.end();
  return img;
}

}  // namespace

QImage ToolBarStrip() {
  QImage strip(4 * 64, 64, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  // The loop index is the enum value, so tpFolder (2) lands at x 128. Renumbering the enum moves
  // the pictures in the strip.
  for (int i = 0; i < 4; ++i) p.drawImage(i * 64, 0, Picture(static_cast<TToolPicture>(i)));
  p.end();
  return strip;
}

QImage ListIcon() {
  QImage img(24, 24, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(70, 80, 100), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(3.5, 1.5, 13, 18));
  p.setPen(QPen(QColor(160, 110, 10), 1));
  p.setBrush(QColor(240, 190, 40));
  p.drawRoundedRect(QRectF(11.5, 13.5, 10, 8), 1.5, 1.5);
  p.setBrush(Qt::NoBrush);
  // The shackle's half arc ends at y 13.5, the top edge of the lock body, and is centred on it at
  // x 16.5.
  p.drawArc(QRectF(13.5, 9.5, 6, 8), 0, 180 * 16);
  p.end();
  return img;
}

QImage HomeButtonStrip(int w, int h) {
  QImage strip(w, 4 * h, QImage::Format_RGB32);
  strip.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor faces[] = {QColor(0xF0, 0xF0, 0xF0), QColor(0xFF, 0xF2, 0xCC), QColor(0xD8, 0xD8, 0xD8),
                          QColor(0xF0, 0xF0, 0xF0)};
  for (int s = 0; s < 4; ++s) {
    // Only the pressed look shifts the house down, by one pixel; its face and frame stay in place.
    const double y0 = s * h + (s == 2 ? 1 : 0);
    p.fillRect(QRectF(0, s * h, w, h), faces[s]);
    if (s == 1 || s == 2) {
      p.setPen(QPen(QColor(150, 150, 150), 1));
      p.setBrush(Qt::NoBrush);
      // The half-pixel inset puts the one-pixel pen on the outermost pixels of this look, so the
      // frame does not spill into the next one.
      p.drawRect(QRectF(0.5, s * h + 0.5, w - 1, h - 1));
    }
    const QColor roof = s == 3 ? QColor(160, 160, 160) : QColor(190, 60, 40);
    const QColor wall = s == 3 ? QColor(200, 200, 200) : QColor(250, 235, 200);
    // The house scales with the shorter side. For 24 x 24 the size is 16.8: the roof runs from 3.6
    // to 12 and the wall from 12 to about 19.1.
    const double cx = w / 2.0, size = std::min(w, h) * 0.7;
    QPainterPath r;
    r.moveTo(cx, y0 + (h - size) / 2);
    r.lineTo(cx + size / 2, y0 + h / 2.0);
    r.lineTo(cx - size / 2, y0 + h / 2.0);
    r.closeSubpath();
    p.setPen(QPen(roof.darker(150), 1));
    p.setBrush(roof);
    p.drawPath(r);
    p.setBrush(wall);
    p.drawRect(QRectF(cx - size * 0.35, y0 + h / 2.0, size * 0.7, size * 0.42));
    p.setBrush(roof.darker(130));
    // The door begins 0.16 of the size below the roof and is 0.26 high, which ends it level with
    // the wall's 0.42.
    p.drawRect(QRectF(cx - size * 0.08, y0 + h / 2.0 + size * 0.16, size * 0.16, size * 0.26));
  }
  p.end();
  return strip;
}

}  // namespace ToolArt
