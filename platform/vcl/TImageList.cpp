/*
 * Cuts pictures into cells of one size and keeps each cell twice: as a flat bitmap for drawing on
 * canvases and as an ARGB image for widgets and icons. Both adders push to the two vectors
 * together, so one index serves both. They return the index of the first new cell, or -1 for an
 * empty picture.
 */
#include "platform/vcl/TImageList.h"

#include <QPainter>
#include <QPixmap>

namespace Vcl {

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

void TImageList::SetSize(int w, int h) {
  // At least 1, because the adders divide by the width.
  FWidth = std::max(1, w);
  FHeight = std::max(1, h);
  FImages.clear();
  FAlpha.clear();
}

int TImageList::Add(const TBitmap* image) {
  if (!image || image->Empty()) return -1;
  int first = Count();
  // A partial last cell is dropped: 40 pixels at width 16 give 2 images. A picture narrower than
  // one cell still gives 1.
  int images = std::max(1, image->Width() / FWidth);
  FImages.reserve(FImages.size() + static_cast<size_t>(images));
  for (int i = 0; i < images; ++i) {
    QImage part(FWidth, FHeight, QImage::Format_RGB32);
    part.fill(Qt::black);
    QImage src = image->Image().copy(i * FWidth, 0, FWidth, FHeight);
    for (int y = 0; y < std::min(FHeight, src.height()); ++y)
      for (int x = 0; x < std::min(FWidth, src.width()); ++x) part.setPixel(x, y, src.pixel(x, y));
    FImages.push_back(std::make_unique<TBitmap>());
    FImages.back()->SetImage(part);
    // RGB32 holds no alpha, so images added here are fully opaque as icons too.
    FAlpha.push_back(part.convertToFormat(QImage::Format_ARGB32));
  }
  return first;
}

int TImageList::AddImage(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return -1;
  const int first = Count();
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const int images = std::max(1, argb.width() / FWidth);
  for (int i = 0; i < images; ++i) {
    QImage part(FWidth, FHeight, QImage::Format_ARGB32);
    part.fill(Qt::transparent);
    const QImage src = argb.copy(i * FWidth, 0, FWidth, FHeight);
    for (int y = 0; y < std::min(FHeight, src.height()); ++y)
      for (int x = 0; x < std::min(FWidth, src.width()); ++x) part.setPixel(x, y, src.pixel(x, y));
    // The flat copy for drawing on canvases: alpha blended over black.
    QImage flat(FWidth, FHeight, QImage::Format_RGB32);
    // Over black, a white pixel with alpha 128 is stored as mid grey.
    flat.fill(Qt::black);
    QPainter p(&flat);
    p.drawImage(0, 0, part);
    p.end();
    FImages.push_back(std::make_unique<TBitmap>());
    FImages.back()->SetImage(flat);
    FAlpha.push_back(part);
  }
  return first;
}

QImage TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? FAlpha[static_cast<size_t>(index)] : QImage();
}

QIcon TImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return QIcon();
  return QIcon(QPixmap::fromImage(FAlpha[static_cast<size_t>(index)]));
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const {
  if (!canvas || index < 0 || index >= Count()) return;
  canvas->Draw(x, y, FImages[static_cast<size_t>(index)].get());
}

}  // namespace Vcl
