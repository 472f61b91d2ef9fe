#pragma once
#include <QString>
#include <memory>

#include "platform/vcl/TColor.h"
#include "platform/vcl/TDeviceContext.h"
#include "platform/vcl/TFont.h"
#include "platform/vcl/WinDefs.h"

class QPainter;

namespace Vcl {

class TBitmap;

enum TBrushStyle { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  // Setting a colour makes the brush solid, as in the VCL.
  void SetColor(TColor c) { Color = c; Style = bsSolid; }
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

// Text flags of DrawText.
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Drawing surface over a device context: a bitmap's own, or one borrowed
// from a window or from a message (WM_PAINT, WM_ERASEBKGND).
class TCanvas {
 public:
  TCanvas();                              // borrows nothing yet: set Handle
  explicit TCanvas(QPaintDevice* device);  // owns a context on the device
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  HDC Handle() const { return FDC; }
  void SetHandle(HDC dc) { FDC = dc; }
  bool HandleAllocated() const { return FDC != nullptr; }

  TBrush Brush;
  TPen Pen;
  TFont Font;

  void FillRect(const TRect& r);
  void Rectangle(int l, int t, int r, int b);
  void TextOut(int x, int y, const QString& text);
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;
  TSize TextExtent(const QString& text) const;
  int DrawText(const QString& text, const TRect& r, UINT flags);
  void Draw(int x, int y, const TBitmap* bmp);
  void StretchDraw(const TRect& dest, const TBitmap* bmp);
  // Plain stretching block copy (no smoothing) from a part of a bitmap.
  void StretchBlt(const TRect& dest, const TBitmap* src, const TRect& source);
  // Draws the frame and moves the rectangle inward by its width.
  void Frame3D(TRect& r, TColor topLeft, TColor bottomRight, int width);
  void SetClipRect(const TRect& r);
  void ClearClip();
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor c);

 private:
  bool Begin(QPainter& p) const;
  std::unique_ptr<TDeviceContext> FOwnDC;
  HDC FDC = nullptr;
};

}  // namespace Vcl
