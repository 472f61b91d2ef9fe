#include "platform/vcl/TImageList.h"

namespace Vcl {

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

void TImageList::SetSize(int w, int h) {
  FWidth = std::max(1, w);
  FHeight = std::max(1, h);
  FImages.clear();
}

int TImageList::Add(const TBitmap* image) {
  if (!image || image->Empty()) return -1;
  int first = Count();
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
  }
  return first;
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const {
  if (!canvas || index < 0 || index >= Count()) return;
  canvas->Draw(x, y, FImages[static_cast<size_t>(index)].get());
}

}  // namespace Vcl
