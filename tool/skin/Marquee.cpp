/*
 * Scrolls a text across a control by redrawing it at a moving offset on each timer tick. A tick
 * advances the position, counts a pass when the text has left the control, and paints at once
 * through PaintNow instead of waiting for a paint message. Paint builds the frame in a buffer from
 * the position, the alignment and the text size cached by Measure.
 */
#include "tool/skin/Marquee.h"

#include "platform/vcl/AnsiText.h"

using namespace Vcl;

TMarquee::TMarquee(TComponent* AOwner) : TCustomControl(AOwner), FTimer(new TTimer(this)) {
  FTimer->SetEnabled(false);
  FTimer->SetInterval(100);
  FTimer->OnTimer = [this](TObject* s) { OnTimerUpdate(s); };
}

void TMarquee::SetTransparent(bool v) {
  FTransparent = v;
  Repaint();
}

void TMarquee::SetScrollDelay(int v) {
  if (v <= 0) return;
  FScrollDelay = v;
  FTimer->SetInterval(v);
}

void TMarquee::SetScrollType(TScrollType v) {
  FScrollType = v;
  PaintNow();
}

void TMarquee::SetRepeatCount(int v) {
  if (v < 0) return;
  FRepeatCount = v;
  Restart();
}

void TMarquee::SetText(const std::string& v) {
  FText = v;
  Measure();
  PaintNow();
}

void TMarquee::SetTextAlign(TTextAlign v) {
  FTextAlign = v;
  PaintNow();
}

void TMarquee::SetFont(const TFont* f) {
  Canvas()->Font.Assign(f);
  Measure();
}

// The tick and Paint both rely on this cached size, so it is taken again whenever SetText or
// SetFont runs.
void TMarquee::Measure() {
  TSize e = Canvas()->TextExtent(AnsiToUnicode(FText));
  FTextWidth = e.cx;
  FTextHeight = e.cy;
}

bool TMarquee::GetEnabled() const { return TCustomControl::GetEnabled(); }

void TMarquee::SetEnabled(bool v) {
  TCustomControl::SetEnabled(v);
  FTimer->SetEnabled(v);
}

void TMarquee::Restart() {
  FPosition = 0;
  FPassCount = 0;
}

void TMarquee::Loaded() {
  TCustomControl::Loaded();
  Restart();
}

void TMarquee::OnTimerUpdate(TObject*) {
  // A repeat count of 0 never stops the text. Once the passes are used up, ticks do nothing until
  // Restart clears the count.
  if (FRepeatCount > 0 && FPassCount >= FRepeatCount) return;
  FPosition += FScrollPixel;
  const bool horizontal = FScrollType == stHorizontal;
  const int extent = horizontal ? Width() : Height();
  const int text = horizontal ? FTextWidth : FTextHeight;
  // In a control 100 wide with step 3, position 99 becomes 102, which ends the pass and starts
  // again at 0. With step -3 and a text 40 wide, -39 becomes -42; the right end is then at -2, so
  // the text re-enters at 100.
  if (FScrollPixel > 0 && FPosition > extent) {
    ++FPassCount;
    FPosition = 0;
  } else if (FScrollPixel < 0 && FPosition + text < 0) {
    ++FPassCount;
    FPosition = extent;
  }
  PaintNow();
}

void TMarquee::PaintNow() {
  HDC dc = GetDC();
  if (!dc) return;
  PaintWindow(dc);
  ReleaseDC(dc);
}

void TMarquee::Paint() {
  const int w = Width(), h = Height();
  FBuffer.SetSize(w, h);
  if (FBuffer.Empty()) return;
  TCanvas* b = FBuffer.Canvas();
  if (!FTransparent) {
    b->Brush.SetColor(Color());
    b->FillRect(TRect{0, 0, w, h});
  } else {
    b->Brush.Style = bsClear;
    EraseBK(b->Handle());
  }
  int x = 0, y = 0;
  if (FScrollType == stHorizontal) {
    x = FPosition;
    // Across the scroll direction the text is aligned: with height 30 and text height 20, y is 0,
    // 5 or 10.
    y = FTextAlign == ::taTopLeft ? 0 : FTextAlign == ::taCenter ? (h - FTextHeight) / 2 : h - FTextHeight;
  } else {
    y = FPosition;
    x = FTextAlign == ::taTopLeft ? 0 : FTextAlign == ::taCenter ? (w - FTextWidth) / 2 : w - FTextWidth;
  }
  b->Font.Assign(&Canvas()->Font);
  b->Brush.Style = bsClear;
  b->TextOut(x, y, AnsiToUnicode(FText));
  Canvas()->Draw(0, 0, &FBuffer);
}

void TMarquee::EraseBK(HDC dc) {
  if (!dc || !Parent()) return;
  dc->Save();
  // Shifts the origin so that the parent, painting in its own coordinates, puts the part behind
  // this control at the buffer's corner.
  dc->SetViewportOrigin(QPoint(-Left(), -Top()));
  Parent()->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  dc->Restore();
}

void TMarquee::WndProc(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) {
    EraseBK(reinterpret_cast<HDC>(m.WParam));
    m.Result = 0;
    return;
  }
  TCustomControl::WndProc(m);
}
