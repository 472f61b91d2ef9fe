/*
 * Keeps the settings and the running state of a scrolling text control. The setters store a value
 * and, where the picture or the timing depends on it, repaint, measure again or pass it to the
 * timer. Position and pass count change with the ticks and go back to zero through Restart.
 */
#pragma once
#include <string>

#include "platform/vcl/TBitmap.h"
#include "platform/vcl/TCustomControl.h"
#include "platform/vcl/TTimer.h"

enum TScrollType { stHorizontal, stVertical };
enum TTextAlign { taTopLeft, taCenter, taBottomRight };

// A line of text moved across the control by a timer, a set number of
// passes or without end. Each frame is composed off screen and copied in
// one block.
class TMarquee : public Vcl::TCustomControl {
 public:
  explicit TMarquee(Vcl::TComponent* AOwner);

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  int ScrollDelay() const { return FScrollDelay; }
  void SetScrollDelay(int v);
  int ScrollPixel() const { return FScrollPixel; }
  void SetScrollPixel(int v) { FScrollPixel = v; }
  TScrollType ScrollType() const { return FScrollType; }
  void SetScrollType(TScrollType v);
  int RepeatCount() const { return FRepeatCount; }
  // Also restarts the scrolling, so a new limit counts from zero passes; negative values are
  // ignored.
  void SetRepeatCount(int v);
  // Text in the system code page.
  const std::string& Text() const { return FText; }
  void SetText(const std::string& v);
  TTextAlign TextAlign() const { return FTextAlign; }
  void SetTextAlign(TTextAlign v);
  Vcl::TFont* GetFont() { return &Canvas()->Font; }
  void SetFont(const Vcl::TFont* f);

  bool GetEnabled() const override;
  void SetEnabled(bool v) override;
  void Restart();
  void OnTimerUpdate(Vcl::TObject* Sender);
  void EraseBK(Vcl::HDC dc);

  int Position() const { return FPosition; }
  int PassCount() const { return FPassCount; }
  Vcl::TSize TextExtent() const { return Vcl::TSize{FTextWidth, FTextHeight}; }
  const Vcl::TTimer* Timer() const { return FTimer; }

 protected:
  void Loaded() override;
  void WndProc(Vcl::TMessage& Message) override;
  void Paint() override;

 private:
  void Measure();
  void PaintNow();

  bool FTransparent = false;
  int FScrollDelay = 100;
  // The sign gives the direction: positive moves right or down, negative left or up.
  int FScrollPixel = 1;
  TScrollType FScrollType = stHorizontal;
  // Zero means no limit.
  int FRepeatCount = 0;
  std::string FText;
  TTextAlign FTextAlign = taTopLeft;
  Vcl::TTimer* FTimer;
  // Offset of the text's left edge, or of its top edge when scrolling vertically.
  int FPosition = 0;
  int FPassCount = 0;
  // Size of the text as last measured with the canvas font.
  int FTextWidth = 0;
  int FTextHeight = 0;
  Vcl::TBitmap FBuffer;
};
