/*
 * Draws the frame's pictures in code and hands them to a TRoundFormEx. Each builder takes one size
 * set and lays out its looks as the painter cuts them: caption, bottom and icon stack active over
 * inactive, edges put them side by side, and boxes form a grid of two columns by three rows.
 * CaptionAt colours the background of the caption, the edge corners, the boxes and the icon alike,
 * so the pieces join without a seam. Apply is the way in; it chooses the size set, builds the
 * pictures and then sets radius, colours and font.
 */
#include "tool/skin/SkinArt.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Vcl;

namespace SkinArt {

namespace {

// Sizes in pixels of one look. Box height must equal Caption, as it does in both sets, or the
// gradient behind a box would not line up with the caption beside it.
struct TSizes {
  int Caption;  // caption height; pictures hold two
  int Edge;     // edge width; pictures hold two columns
  // Covers the caption corner, the stretchable middle and the bottom corner: 205 is 54 + 141 + 10.
  // It must exceed Caption + Bottom for a middle to remain.
  int EdgeHeight;
  int Bottom;
  QSize Box;   // one box
  int IconWidth;
};

constexpr TSizes kMain{54, 7, 205, 10, {45, 54}, 75};
constexpr TSizes kDialog{42, 6, 120, 10, {35, 42}, 55};

// Colours of the active (0) and inactive (1) looks.
QColor CaptionTop(int look) { return look == 0 ? QColor(92, 150, 232) : QColor(214, 214, 214); }
QColor CaptionBottom(int look) { return look == 0 ? QColor(28, 78, 168) : QColor(156, 156, 156); }
// The same colours as CaptionBottom, so the gradient's last row runs into the edge without a step.
QColor EdgeFill(int look) { return look == 0 ? QColor(28, 78, 168) : QColor(156, 156, 156); }
QColor Outline(int look) { return look == 0 ? QColor(12, 36, 96) : QColor(96, 96, 96); }

// The caption background at row y of a caption of height h; a dark line
// closes the caption at its top, under the icon and the boxes as well.
QColor CaptionAt(int look, int y, int h) {
  if (y == 0) return Outline(look);
  // Runs from 0 at the top to 1 at row h - 1. For h = 54, row 27 gives about 0.51, which puts
  // active red near 59, between 92 and 28.
  double t = h > 1 ? double(y) / (h - 1) : 0;
  QColor a = CaptionTop(look), b = CaptionBottom(look);
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

// The row passed to CaptionAt counts from y0, so the gradient starts afresh in each block.
void FillCaption(QImage& img, int x0, int y0, int w, int h, int look) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixelColor(x0 + x, y0 + y, CaptionAt(look, y, h));
}


QImage CaptionPicture(const TSizes& s) {
  // All columns are alike, so the painter can stretch this narrow strip to any width without
  // visible change.
  QImage img(s.Caption == 54 ? 16 : 12, 2 * s.Caption, QImage::Format_RGB32);
  for (int look = 0; look < 2; ++look) {
    FillCaption(img, 0, look * s.Caption, img.width(), s.Caption, look);
  }
  return img;
}

// One edge picture: caption corner, edge proper and bottom corner, in two
// columns. The outer side is the left for the left edge.
QImage EdgePicture(const TSizes& s, bool leftEdge) {
  const int L = s.Edge;
  QImage img(2 * L, s.EdgeHeight, QImage::Format_RGB32);
  for (int look = 0; look < 2; ++look) {
    const int x0 = look * L;
    FillCaption(img, x0, 0, L, s.Caption, look);
    for (int y = s.Caption; y < s.EdgeHeight; ++y)
      for (int x = 0; x < L; ++x) img.setPixelColor(x0 + x, y, EdgeFill(look));
    // With L = 7 the left edge has its outer column at 0 and inner at 6 for the active look, 7 and
    // 13 for the inactive one; the right edge swaps them.
    const int outer = leftEdge ? x0 : x0 + L - 1;
    const int inner = leftEdge ? x0 + L - 1 : x0;
    // The outlines go over the fill, so they have to be drawn after it.
    for (int y = 0; y < s.EdgeHeight; ++y) img.setPixelColor(outer, y, Outline(look));
    // A thin light line along the client area below the caption.
    for (int y = s.Caption; y < s.EdgeHeight - s.Bottom; ++y)
      img.setPixelColor(inner, y, EdgeFill(look).lighter(130));
    for (int x = 0; x < L; ++x) {
      img.setPixelColor(x0 + x, 0, Outline(look));
      img.setPixelColor(x0 + x, s.EdgeHeight - 1, Outline(look));
    }
  }
  return img;
}

QImage BottomPicture(const TSizes& s) {
  QImage img(55, 2 * s.Bottom, QImage::Format_RGB32);
  // Row 0 borders the client area and carries the same light line as the edges; the last row is
  // the window's dark outer line.
  for (int look = 0; look < 2; ++look)
    for (int y = 0; y < s.Bottom; ++y)
      for (int x = 0; x < img.width(); ++x)
        img.setPixelColor(x, look * s.Bottom + y, y == s.Bottom - 1 ? Outline(look)
                                                   : y == 0 ? EdgeFill(look).lighter(130) : EdgeFill(look));
  return img;
}

enum class TGlyph { Close, Minimize, Maximize, Restore };

// Two columns (active, inactive) by three rows (normal, hot, pressed).
QImage BoxPicture(const TSizes& s, TGlyph glyph) {
  const int w = s.Box.width(), h = s.Box.height();
  // The cell order must match the model's BoxColumn and BoxRow, from which the painter works out
  // its offset.
  QImage img(2 * w, 3 * h, QImage::Format_RGB32);
  QPainter p(&img);
  for (int look = 0; look < 2; ++look) {
    for (int row = 0; row < 3; ++row) {
      const int x0 = look * w, y0 = row * h;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelColor(x0 + x, y0 + y, CaptionAt(look, y, h));
      // The button face, smaller than the cell so the caption shows round it.
      const int side = std::min(w, h) * 5 / 8;
      QRectF face(x0 + (w - side) / 2.0, y0 + (h - side) / 2.0, side, side);
      // A pressed button moves one pixel down and right. The glyph is placed from the face, so it
      // moves along.
      if (row == 2) face.translate(1, 1);
      QColor fill;
      // Inactive boxes are grey whatever the glyph. Active ones are red for close and blue for the
      // rest, and each row has its own shade.
      if (look == 1) fill = row == 0 ? QColor(190, 190, 190) : row == 1 ? QColor(225, 225, 225) : QColor(130, 130, 130);
      else if (glyph == TGlyph::Close) fill = row == 0 ? QColor(200, 60, 50) : row == 1 ? QColor(250, 110, 80) : QColor(120, 25, 20);
      else fill = row == 0 ? QColor(60, 110, 200) : row == 1 ? QColor(255, 180, 60) : QColor(20, 45, 110);
      p.setRenderHint(QPainter::Antialiasing, true);
      QPainterPath path;
      path.addRoundedRect(face, side / 5.0, side / 5.0);
      p.fillPath(path, fill);
      p.setPen(QPen(look == 0 ? QColor(10, 25, 70) : QColor(90, 90, 90), 1));
      p.drawPath(path);
      QPen pen(look == 0 ? Qt::white : QColor(70, 70, 70), std::max(2.0, side / 9.0));
      pen.setCapStyle(Qt::SquareCap);
      p.setPen(pen);
      // Keeps the squares of maximize and restore hollow, so the face shows inside.
      p.setBrush(Qt::NoBrush);
      // Leaves the middle 40 percent of the face: a side of 28 loses 8.4 all round, leaving 11.2.
      QRectF g = face.adjusted(side * 0.3, side * 0.3, -side * 0.3, -side * 0.3);
      switch (glyph) {
        case TGlyph::Close:
          p.drawLine(g.topLeft(), g.bottomRight());
          p.drawLine(g.topRight(), g.bottomLeft());
          break;
        case TGlyph::Minimize:
          p.drawLine(QPointF(g.left(), g.bottom()), g.bottomRight());
          break;
        case TGlyph::Maximize:
          p.drawRect(g);
          break;
        case TGlyph::Restore: {
          // The front square takes the lower left two thirds. Of the one behind, only the top and
          // right lines are drawn, as the front would hide the rest.
          const double d = g.width() / 3;
          p.drawRect(g.adjusted(0, d, -d, 0));
          p.drawLine(QPointF(g.left() + d, g.top()), g.topRight());
          p.drawLine(g.topRight(), QPointF(g.right(), g.bottom() - d));
          break;
        }
      }
      p.setRenderHint(QPainter::Antialiasing, false);
    }
  }
  // The painter has to let go of the image before it is returned.
  p.end();
  return img;
}

// A card with a lock: the tool's emblem, active above, inactive below.
QImage IconPicture(const TSizes& s) {
  // The picture is as high as the caption for each look, so the painter places it at the caption's
  // top without a margin.
  const int w = s.IconWidth, h = s.Caption;
  QImage img(w, 2 * h, QImage::Format_RGB32);
  QPainter p(&img);
  for (int look = 0; look < 2; ++look) {
    const int y0 = look * h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixelColor(x, y0 + y, CaptionAt(look, y, h));
    p.setRenderHint(QPainter::Antialiasing, true);
    // The card scales with the caption: at 54 it is about 30 by 47, so from x = 4 it ends near 51,
    // inside the 75 wide picture. A larger factor has to be checked against IconWidth in both size
    // sets.
    const double cardH = h * 0.56, cardW = cardH * 1.55;
    QRectF card(4, y0 + (h - cardH) / 2, cardW, cardH);
    QPainterPath path;
    path.addRoundedRect(card, cardH / 8, cardH / 8);
    p.fillPath(path, look == 0 ? QColor(250, 230, 140) : QColor(225, 225, 225));
    p.setPen(QPen(look == 0 ? QColor(120, 90, 20) : QColor(110, 110, 110), 1.2));
    p.drawPath(path);
    // The card's chip.
    QRectF chip(card.left() + cardW * 0.14, card.top() + cardH * 0.3, cardW * 0.22, cardH * 0.36);
    p.fillRect(chip, look == 0 ? QColor(200, 160, 40) : QColor(160, 160, 160));
    // A padlock on the card's right.
    const double lw = cardH * 0.5, lx = card.right() - lw - cardW * 0.12, ly = card.top() + cardH * 0.42;
    p.fillRect(QRectF(lx, ly, lw, lw * 0.8), look == 0 ? QColor(40, 80, 170) : QColor(120, 120, 120));
    p.setPen(QPen(look == 0 ? QColor(40, 80, 170) : QColor(120, 120, 120), std::max(1.5, lw / 6)));
    p.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, so this is the upper half of the ellipse. Its centre
    // lies at height ly, so the shackle ends exactly on the body's top.
    p.drawArc(QRectF(lx + lw * 0.2, ly - lw * 0.45, lw * 0.6, lw * 0.9), 0, 180 * 16);
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  p.end();
  return img;
}

}  // namespace

void Apply(TRoundFormEx& frame, TSkinKind kind) {
  const bool main = kind == TSkinKind::MainWindow;
  const TSizes& s = main ? kMain : kDialog;
  TBitmap caption, left, right, bottom, close, minimize, maximize, restore, icon;
  caption.SetImage(CaptionPicture(s));
  left.SetImage(EdgePicture(s, true));
  right.SetImage(EdgePicture(s, false));
  bottom.SetImage(BottomPicture(s));
  close.SetImage(BoxPicture(s, TGlyph::Close));
  minimize.SetImage(BoxPicture(s, TGlyph::Minimize));
  maximize.SetImage(BoxPicture(s, TGlyph::Maximize));
  restore.SetImage(BoxPicture(s, TGlyph::Restore));
  icon.SetImage(IconPicture(s));
  // No lock pictures are set here; a form that wants the lock box has to supply them itself.
  frame.SetTopBmp(&caption);
  frame.SetLeftBmp(&left);
  frame.SetRightBmp(&right);
  frame.SetBottomBmp(&bottom);
  frame.SetCloseBoxBmp(&close);
  frame.SetMinimizeBmp(&minimize);
  frame.SetMaximizeBmp(&maximize);
  frame.SetRestoreBmp(&restore);
  frame.SetIconBmp(&icon);
  frame.SetRadius(main ? 8 : 5);
  frame.SetInactiveFontColor(main ? clGray : 19);
  TFont font;
  font.SetName("Tahoma");
  // A negative height gives the size of the characters themselves, without the internal leading.
  font.SetHeight(main ? -23 : -17);
  font.SetColor(main ? clBlack : clCream);
  frame.SetFont(&font);
}

}  // namespace SkinArt
