#pragma once
#include "platform/vcl/TBitmap.h"
#include "platform/vcl/TCustomControl.h"
#include "platform/vcl/TTimer.h"

// A picture, repeated side by side, moved from left to right by a timer
// inside a thin sunken frame.
class TGraphMarquee : public Vcl::TCustomControl {
 public:
  explicit TGraphMarquee(Vcl::TComponent* AOwner);

  int ScrollDelay() const { return FScrollDelay; }
  void SetScrollDelay(int v);
  int ScrollPixel() const { return FScrollPixel; }
  void SetScrollPixel(int v) { FScrollPixel = v; }
  // Scrolling on; a flag of its own, apart from the control's enabled state,
  // which stays readable through TControl.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) override;
  const Vcl::TBitmap* Graph() const { return &FGraph; }
  void SetGraph(const Vcl::TBitmap* b);

  void OnTimerUpdate(Vcl::TObject* Sender);
  int Position() const { return FPosition; }
  const Vcl::TTimer* Timer() const { return FTimer; }

 protected:
  void WndProc(Vcl::TMessage& Message) override;
  void Paint() override;

 private:
  void PaintNow();

  int FScrollDelay = 100;
  int FScrollPixel = 1;
  int FPosition = 0;
  bool FEnabled = false;
  Vcl::TTimer* FTimer;
  Vcl::TBitmap FGraph;
  Vcl::TBitmap FBuffer;
};
