#pragma once
#include "platform/vcl/TBitmap.h"
#include "platform/vcl/TCustomPanel.h"

// A panel with a picture (its glyph), drawn at the top-left corner or
// stretched over the client area, optionally transparent over the face,
// with a size that can follow the glyph.
class TGraphPanel : public Vcl::TCustomPanel {
 public:
  explicit TGraphPanel(Vcl::TComponent* AOwner);

  // The glyph, read in place when a form design is loaded.
  Vcl::TBitmap* Glyph() { return &FGlyph; }
  void SetGlyph(const Vcl::TBitmap* b);
  void SetAutoSize(bool v) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  bool StretchGlyph() const { return FStretchGlyph; }
  void SetStretchGlyph(bool v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  Vcl::TNotifyEvent OnPaint;

  void EraseBK(Vcl::HDC dc);

 protected:
  void WndProc(Vcl::TMessage& Message) override;
  void Paint() override;
  virtual void DoGlyphChange(Vcl::TObject* Sender);

 private:
  void DrawGlyph(Vcl::TCanvas* c);
  void TakeGlyphSize();

  Vcl::TBitmap FGlyph;
  bool FStretchGlyph = false;
  bool FTransparent = false;
};
