#include "tool/skin/GraphMarquee.h"

using namespace Vcl;

TGraphMarquee::TGraphMarquee(TComponent* AOwner) : TCustomControl(AOwner), FTimer(new TTimer(this)) {
  FTimer->SetEnabled(false);
  FTimer->SetInterval(100);
  FTimer->OnTimer = [this](TObject* s) { OnTimerUpdate(s); };
}

void TGraphMarquee::SetScrollDelay(int v) {
  if (v <= 0 || v == FScrollDelay) return;
  FScrollDelay = v;
  FTimer->SetInterval(v);
}

void TGraphMarquee::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  FTimer->SetEnabled(v);
}

void TGraphMarquee::SetGraph(const TBitmap* b) {
  FGraph.Assign(b);
  FGraph.Dormant();
}

void TGraphMarquee::OnTimerUpdate(TObject*) {
  FPosition += FScrollPixel;
  const int width = Width(), w = FGraph.Width();
  if (width <= 0) {
    // Nothing to wrap by: stay at the start rather than divide by zero.
    FPosition = 0;
  } else if (FPosition > width) {
    FPosition %= width;
  }
  // Moving left: the picture repeats every w pixels, so keep the position
  // within one picture width instead of letting it fall without bound.
  if (FPosition < 0) FPosition = w > 0 ? FPosition % w : 0;
  PaintNow();
}

void TGraphMarquee::PaintNow() {
  HDC dc = GetDC();
  if (!dc) return;
  PaintWindow(dc);
  ReleaseDC(dc);
}

void TGraphMarquee::Paint() {
  const int w = FGraph.Width();
  if (w == 0) return;
  const int width = Width(), height = Height();
  FBuffer.SetSize(width, height);
  if (FBuffer.Empty()) return;
  TCanvas* b = FBuffer.Canvas();
  for (int x = FPosition; x < width + w; x += w) b->Draw(x, 1, &FGraph);
  for (int x = FPosition; x > -w; x -= w) b->Draw(x, 1, &FGraph);
  Canvas()->Draw(0, 0, &FBuffer);
  TRect r{0, 0, width, height};
  Canvas()->Frame3D(r, clGray, clWhite, 1);
}

void TGraphMarquee::WndProc(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) {
    m.Result = 1;
    return;
  }
  TCustomControl::WndProc(m);
}
