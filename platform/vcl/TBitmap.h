#pragma once
#include <QImage>
#include <QString>
#include <memory>

#include "platform/vcl/TCanvas.h"
#include "platform/vcl/TColor.h"
#include "platform/vcl/TPersistent.h"

namespace Vcl {

enum TTransparentMode { tmAuto, tmFixed };
enum TPixelFormat { pf24bit, pf32bit };

// A picture in memory with its own canvas. Pixels are kept as 32-bit RGB;
// transparency is a colour key applied when the picture is drawn.
class TBitmap : public TPersistent {
 public:
  TBitmap();
  ~TBitmap() override;
  void Assign(const TPersistent* Source) override;

  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }
  void SetWidth(int w) { SetSize(w, Height()); }
  void SetHeight(int h) { SetSize(Width(), h); }
  void SetSize(int w, int h);
  bool Empty() const { return FImage.isNull() || Width() == 0 || Height() == 0; }
  TCanvas* Canvas() { return &FCanvas; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat f) { FPixelFormat = f; }

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode m);
  // tmAuto takes the bottom-left pixel, as the VCL does.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor c);

  // Gives up screen resources; pictures here hold none.
  void Dormant() {}
  bool LoadFromFile(const QString& path);
  bool SaveToFile(const QString& path) const;
  void SetImage(const QImage& image);
  const QImage& Image() const { return FImage; }
  // The picture as drawn: with its transparent colour cut out when set.
  QImage DrawImage() const;

  TNotifyEvent OnChange;

 private:
  void Changed();
  QImage FImage;
  TCanvas FCanvas;
  TPixelFormat FPixelFormat = pf24bit;
  bool FTransparent = false;
  TTransparentMode FTransparentMode = tmAuto;
  TColor FTransparentColor = clNone;
};

}  // namespace Vcl
