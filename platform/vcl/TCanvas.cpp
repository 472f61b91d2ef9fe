/*
 * Draws shapes, text and pictures on a paint device with the current Pen, Brush and Font. The
 * drawing methods open a short-lived QPainter through Begin, which applies the clip and origin
 * kept in the device context, and the painter ends when the method returns. Without a usable
 * device they draw nothing. Pixel and SetPixel go straight to a QImage instead, so the clip does
 * not hold for them.
 */
#include "platform/vcl/TCanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/vcl/TBitmap.h"

namespace Vcl {

namespace {
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
}  // namespace

TCanvas::TCanvas() = default;

TCanvas::TCanvas(QPaintDevice* device)
    : FOwnDC(std::make_unique<TDeviceContext>(device)), FDC(FOwnDC.get()) {}

TCanvas::~TCanvas() = default;

bool TCanvas::Begin(QPainter& p) const {
  if (!FDC || !FDC->Device()) return false;
  QPaintDevice* dev = FDC->Device();
  if (dev->width() <= 0 || dev->height() <= 0) return false;
  if (!p.begin(dev)) return false;
  // The clip is in device coordinates; the origin moves only what is drawn.
  if (FDC->HasClip()) p.setClipRegion(FDC->Clip());
  // Must follow the clip, as the painter would otherwise shift that region by the origin too.
  p.translate(FDC->Origin());
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setRenderHint(QPainter::Antialiasing, false);
  return true;
}

void TCanvas::FillRect(const TRect& r) {
  QPainter p;
  if (r.IsEmpty() || Brush.Style == bsClear || !Begin(p)) return;
  p.fillRect(ToQRect(r), ToQColor(Brush.Color));
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
  QPainter p;
  if (r <= l || b <= t || !Begin(p)) return;
  if (Brush.Style == bsSolid) p.fillRect(QRect(l, t, r - l, b - t), ToQColor(Brush.Color));
  if (Pen.Width > 0) {
    QPen pen(ToQColor(Pen.Color));
    // A wider Pen still draws one pixel, which the size below counts on.
    pen.setWidth(1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The outline reaches one pixel past the given size: l 0 and r 10 give width 9 and cover
    // columns 0 to 9.
    p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
  }
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  QPainter p;
  if (text.isEmpty() || !Begin(p)) return;
  QFont f = Font.ToQFont();
  p.setFont(f);
  QFontMetrics fm(f);
  QRect box(x, y, fm.horizontalAdvance(text), fm.height());
  if (Brush.Style == bsSolid) p.fillRect(box, ToQColor(Brush.Color));
  p.setPen(ToQColor(Font.Color()));
  // Qt wants the baseline, while y is the top: y 5 with an ascent of 10 gives 15.
  p.drawText(QPoint(x, y + fm.ascent()), text);
}

int TCanvas::TextWidth(const QString& text) const { return TextExtent(text).cx; }
int TCanvas::TextHeight(const QString& text) const { return TextExtent(text).cy; }

TSize TCanvas::TextExtent(const QString& text) const {
  QFontMetrics fm(Font.ToQFont());
  return TSize{fm.horizontalAdvance(text), fm.height()};
}

int TCanvas::DrawText(const QString& text, const TRect& r, UINT flags) {
  QPainter p;
  if (!Begin(p)) return 0;
  QFont f = Font.ToQFont();
  p.setFont(f);
  QFontMetrics fm(f);
  QString shown = text;
  if (flags & DT_END_ELLIPSIS) shown = fm.elidedText(text, Qt::ElideRight, std::max(0, r.Width()));
  // DT_CENTER wins when both flags are set.
  int align = (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  if (flags & DT_SINGLELINE) {
    align |= (flags & DT_VCENTER) ? Qt::AlignVCenter : (flags & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    align |= Qt::TextSingleLine;
  } else {
    align |= Qt::AlignTop | Qt::TextWordWrap;
  }
  QRect box = ToQRect(r);
  if (Brush.Style == bsSolid) p.fillRect(box, ToQColor(Brush.Color));
  // Narrows the clip from Begin; replacing it would let text spill outside that clip.
  p.setClipRect(box, Qt::IntersectClip);
  p.setPen(ToQColor(Font.Color()));
  p.drawText(box, align, shown);
  return fm.height();
}

void TCanvas::Draw(int x, int y, const TBitmap* bmp) {
  QPainter p;
  if (!bmp || bmp->Empty() || !Begin(p)) return;
  p.drawImage(QPoint(x, y), bmp->DrawImage());
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap* bmp) {
  QPainter p;
  if (!bmp || bmp->Empty() || dest.IsEmpty() || !Begin(p)) return;
  // Smoothing is off, so scaling repeats or drops whole pixels.
  p.drawImage(ToQRect(dest), bmp->DrawImage());
}

void TCanvas::StretchBlt(const TRect& dest, const TBitmap* src, const TRect& source) {
  QPainter p;
  if (!src || dest.IsEmpty() || source.IsEmpty() || !Begin(p)) return;
  // Copies raw pixels, the transparent colour included, unlike Draw and StretchDraw.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(ToQRect(dest), src->Image(), ToQRect(source));
}

// r shrinks for the caller: 0,0,100,20 with width 2 ends as 2,2,98,18, the area inside the frame.
void TCanvas::Frame3D(TRect& r, TColor topLeft, TColor bottomRight, int width) {
  QPainter p;
  if (!Begin(p)) return;
  const QColor tl = ToQColor(topLeft), br = ToQColor(bottomRight);
  for (int i = 0; i < width; ++i) {
    // Top and left lines, then bottom and right, each one pixel inward.
    p.fillRect(QRect(r.Left, r.Top, r.Width() - 1, 1), tl);
    p.fillRect(QRect(r.Left, r.Top, 1, r.Height() - 1), tl);
    // Full length and drawn last, so the top-right and bottom-left corners take this colour.
    p.fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), br);
    p.fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), br);
    r.Left++; r.Top++; r.Right--; r.Bottom--;
  }
}

void TCanvas::SetClipRect(const TRect& r) {
  if (!FDC) return;
  // The clip is kept in device coordinates: with origin 10, a left of 2 becomes 12.
  QRegion rg(ToQRect(r).translated(FDC->Origin()));
  FDC->SelectClip(&rg);
}

void TCanvas::ClearClip() {
  if (FDC) FDC->SelectClip(nullptr);
}

TColor TCanvas::Pixel(int x, int y) const {
  if (!FDC) return clNone;
  // Another kind of device cannot be read this way and answers clNone.
  auto* img = dynamic_cast<QImage*>(FDC->Device());
  QPoint d = QPoint(x, y) + FDC->Origin();
  if (!img || !img->valid(d)) return clNone;
  return FromQRgb(img->pixel(d));
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  if (!FDC) return;
  auto* img = dynamic_cast<QImage*>(FDC->Device());
  QPoint d = QPoint(x, y) + FDC->Origin();
  // Checked after the shift by the origin; a point outside the image is ignored.
  if (img && img->valid(d)) img->setPixel(d, ToQColor(c).rgb());
}

}  // namespace Vcl
