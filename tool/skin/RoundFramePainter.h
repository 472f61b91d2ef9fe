#pragma once
#include <QRegion>
#include <QString>

#include "platform/vcl/TBitmap.h"
#include "platform/vcl/TFont.h"
#include "tool/skin/RoundFrameModel.h"

// The frame's pictures, owned by the component.
struct TRoundFramePictures {
  Vcl::TBitmap Caption, Left, Right, Bottom, Close, Minimize, Maximize, Restore, Lock, Locked, Icon;
};

// What the painter needs to know about the form and the component's looks.
struct TRoundFrameLook {
  int Width = 0;
  int Height = 0;
  QString Caption;
  bool Maximized = false;
  bool ButtonTransparent = false;
  const Vcl::TFont* CaptionFont = nullptr;
  Vcl::TColor InactiveFontColor = 19;
};

// Composes the frame from its pictures in five buffers (resized only when
// the frame's size changes) and copies them onto the window in four blocks.
// Stretching is a plain pixel copy, never smoothed.
class TRoundFramePainter {
 public:
  TRoundFramePainter(const TRoundFramePictures& pictures, const TRoundFrameModel& model)
      : P(pictures), M(model) {}

  // Paints the whole frame on a window context, clipped to a region in
  // window coordinates when one is given.
  void DrawNCArea(Vcl::HDC window, const QRegion* clip, const TRoundFrameLook& look);

  void DrawCaption(int W);
  void DrawCaptionButtons(const TRoundFrameLook& look);
  void DrawCaptionIcon();
  void DrawCaptionText(const TRoundFrameLook& look);
  void DrawLeftBorder(int H);
  void DrawRightBorder(int H);
  void DrawBottomBorder(int W);
  void DrawCaptionBox(Vcl::TCanvas* canvas, const Vcl::TRect& r, const Vcl::TBitmap& picture, int32_t hit,
                      bool transparent);
  void StretchDrawFrame(Vcl::TCanvas* canvas, const Vcl::TBitmap& picture, Vcl::TRect source,
                        const Vcl::TRect& dest, bool vertical);

  const Vcl::TBitmap& CaptionBuffer() const { return FCaptionBuf; }

 private:
  void DrawSide(Vcl::TBitmap& buffer, const Vcl::TBitmap& picture, int width, int H);

  const TRoundFramePictures& P;
  const TRoundFrameModel& M;
  Vcl::TBitmap FCaptionBuf, FLeftBuf, FRightBuf, FBottomBuf, FBoxBuf;
};

// A rounded-rectangle region over (0, 0, w, h) whose corners are ellipses
// of the given width and height.
QRegion RoundRectRegion(int w, int h, int ellipseW, int ellipseH);
