/*
 * Holds a picture as a 32-bit QImage that its canvas paints on directly. The canvas is given the
 * address of FImage, so a new image is assigned into that same member. Loading, resizing and the
 * transparency setters end in Changed when they alter something; painting through the canvas does
 * not.
 */
#include "platform/vcl/TBitmap.h"

#include <QPainter>

namespace Vcl {

TBitmap::TBitmap() : FCanvas(&FImage) {}
TBitmap::~TBitmap() = default;

// A null source empties the picture; one of another type is ignored.
void TBitmap::Assign(const TPersistent* Source) {
  auto* b = dynamic_cast<const TBitmap*>(Source);
  if (!b) {
    if (!Source) { FImage = QImage(); Changed(); }
    return;
  }
  if (b == this) return;
  FImage = b->FImage.copy();
  FPixelFormat = b->FPixelFormat;
  FTransparent = b->FTransparent;
  FTransparentMode = b->FTransparentMode;
  FTransparentColor = b->FTransparentColor;
  Changed();
}

void TBitmap::SetSize(int w, int h) {
  w = std::max(0, w);
  h = std::max(0, h);
  if (w == Width() && h == Height()) return;
  QImage next(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
  // Growing from 10 to 20 wide leaves the 10 new columns white.
  next.fill(Qt::white);
  // Keep what fits, as resizing a bitmap keeps its top-left part.
  if (!FImage.isNull() && w > 0 && h > 0) {
    QPainter p(&next);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, FImage);
  }
  FImage = (w == 0 || h == 0) ? QImage() : next;
  Changed();
}

void TBitmap::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode m) {
  if (m == FTransparentMode) return;
  FTransparentMode = m;
  Changed();
}

TColor TBitmap::TransparentColor() const {
  if (FTransparentMode == tmFixed) return FTransparentColor;
  if (Empty()) return clNone;
  // Follows the image: repainting this pixel changes the key.
  return FromQRgb(FImage.pixel(0, Height() - 1));
}

void TBitmap::SetTransparentColor(TColor c) {
  FTransparentColor = c;
  FTransparentMode = tmFixed;
  Changed();
}

bool TBitmap::LoadFromFile(const QString& path) {
  QImage img;
  if (!img.load(path)) return false;
  SetImage(img);
  return true;
}

bool TBitmap::SaveToFile(const QString& path) const {
  // Writes 24 bits whatever PixelFormat says; the name's suffix picks the file type.
  return FImage.convertToFormat(QImage::Format_RGB888).save(path);
}

void TBitmap::SetImage(const QImage& image) {
  FImage = image.convertToFormat(QImage::Format_RGB32);
  Changed();
}

QImage TBitmap::DrawImage() const {
  if (!FTransparent || Empty()) return FImage;
  // Alpha is masked off on both sides: a white pixel 0xFFFFFFFF compares as 0xFFFFFF, and a match
  // becomes 0, fully transparent.
  const QRgb key = ToQColor(TransparentColor()).rgb() & 0xFFFFFF;
  QImage out = FImage.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
  }
  return out;
}

void TBitmap::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace Vcl
