#pragma once
#include <QIcon>
#include <QImage>
#include <memory>
#include <vector>

#include "platform/vcl/TBitmap.h"
#include "platform/vcl/TComponent.h"

namespace Vcl {

// Images of one size kept in a row.
class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* AOwner);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Changing the size empties the list.
  void SetSize(int w, int h);
  int Count() const { return static_cast<int>(FImages.size()); }
  // Cuts the picture into images of the list's width, left to right.
  int Add(const TBitmap* image);
  // The same from a picture whose alpha channel is kept for the icons.
  int AddImage(const QImage& image);
  void Clear() {
    FImages.clear();
    FAlpha.clear();
  }
  // One image with its alpha, as widgets show it.
  QImage Image(int index) const;
  QIcon Icon(int index) const;
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true) const;

 private:
  int FWidth = 16;
  int FHeight = 16;
  std::vector<std::unique_ptr<TBitmap>> FImages;
  std::vector<QImage> FAlpha;  // beside FImages, one for one
};

}  // namespace Vcl
