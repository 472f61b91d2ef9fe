// The picture panel: where its glyph goes, its automatic size and the
// painting it leaves to its OnPaint, on the offscreen platform.
#include <gtest/gtest.h>

#include "platform/vcl/TForm.h"
#include "tool/skin/GraphPanel.h"

using namespace Vcl;

namespace {

constexpr TColor Left = RGB(250, 0, 0), Right = RGB(0, 250, 0);

// Two columns: red, green.
void TwoColumns(TBitmap& b, int w, int h) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Canvas()->SetPixel(x, y, x < w / 2 ? Left : Right);
}

struct PanelOnForm {
  TForm form{nullptr};
  TGraphPanel* p = new TGraphPanel(&form);
  PanelOnForm() {
    form.SetBounds(50, 50, 300, 200);
    p->SetParent(&form);
    p->SetBounds(10, 10, 21, 30);
    form.Show();
  }
  TColor At(int x, int y) { return FromQRgb(p->Surface().pixel(x, y)); }
};

TEST(GraphPanel, StretchedGlyphIsOneColumnWiderThanTheClient) {
  PanelOnForm f;
  TBitmap b;
  TwoColumns(b, 2, 4);
  f.p->SetGlyph(&b);
  f.p->SetStretchGlyph(true);
  f.p->Repaint();
  // Over 22 columns each glyph column takes 11; over 21 the 11th would be
  // the second colour already.
  EXPECT_EQ(f.At(10, 5), Left);
  EXPECT_EQ(f.At(11, 5), Right);
  EXPECT_EQ(f.At(20, 29), Right);
}

TEST(GraphPanel, AutoSizeDrawsUnscaledAndKeepsTheGlyphSize) {
  PanelOnForm f;
  TBitmap b;
  TwoColumns(b, 12, 8);
  f.p->SetGlyph(&b);
  f.p->SetStretchGlyph(true);
  f.p->SetAutoSize(true);
  EXPECT_EQ(f.p->Width(), 12);
  EXPECT_EQ(f.p->Height(), 8);
  f.p->SetBounds(40, 30, 100, 100);
  EXPECT_EQ(f.p->Left(), 40);
  EXPECT_EQ(f.p->Width(), 12) << "moves but keeps its size";
  f.p->Repaint();
  EXPECT_EQ(f.At(5, 2), Left);
  EXPECT_EQ(f.At(6, 2), Right);
  // A glyph of another size resizes the panel.
  TwoColumns(b, 20, 6);
  f.p->SetGlyph(&b);
  EXPECT_EQ(f.p->Width(), 20);
  EXPECT_EQ(f.p->Height(), 6);
}

TEST(GraphPanel, EraseDrawsOnlyTheGlyphNeverTheFace) {
  PanelOnForm f;
  TBitmap b;
  TwoColumns(b, 6, 6);
  f.p->SetGlyph(&b);
  TBitmap target;
  target.SetSize(21, 30);
  target.Canvas()->Brush.SetColor(RGB(255, 0, 255));
  target.Canvas()->FillRect(TRect{0, 0, 21, 30});
  f.p->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target.Canvas()->Handle()), 0);
  EXPECT_EQ(target.Canvas()->Pixel(0, 0), Left);
  EXPECT_EQ(target.Canvas()->Pixel(5, 5), Right);
  EXPECT_EQ(target.Canvas()->Pixel(10, 20), RGB(255, 0, 255));
}

TEST(GraphPanel, EmptyGlyphLeavesPaintingToOnPaint) {
  PanelOnForm f;
  f.p->SetColor(RGB(40, 40, 40));
  int painted = 0;
  f.p->OnPaint = [&](TObject* s) {
    EXPECT_EQ(s, f.p);
    ++painted;
  };
  f.p->Repaint();
  EXPECT_EQ(painted, 1);
  EXPECT_NE(f.At(0, 0), clWhite) << "no bevel drawn";
  f.p->OnPaint = nullptr;
  f.p->Repaint();
  EXPECT_EQ(f.At(0, 0), clWhite) << "the panel's own raised bevel";
}

TEST(GraphPanel, TransparentGlyphOverTheFaceThenOnPaint) {
  PanelOnForm f;
  f.p->SetColor(RGB(40, 40, 40));
  TBitmap b;
  TwoColumns(b, 10, 10);
  // The automatic transparent colour is the bottom-left pixel: red.
  f.p->SetGlyph(&b);
  f.p->SetTransparent(true);
  EXPECT_TRUE(f.p->Glyph()->Transparent());
  int painted = 0;
  f.p->OnPaint = [&](TObject*) { ++painted; };
  f.p->Repaint();
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(f.At(2, 5), RGB(40, 40, 40)) << "the face shows through the red half";
  EXPECT_EQ(f.At(7, 5), Right);
}

// A derived panel hears the glyph's changes through the virtual handler.
class CountingPanel : public TGraphPanel {
 public:
  using TGraphPanel::TGraphPanel;
  int changes = 0;

 protected:
  void DoGlyphChange(TObject* Sender) override {
    ++changes;
    TGraphPanel::DoGlyphChange(Sender);
  }
};

TEST(GraphPanel, GlyphChangeReachesAnOverride) {
  TForm form(nullptr);
  auto* p = new CountingPanel(&form);
  TBitmap b;
  TwoColumns(b, 4, 4);
  p->SetGlyph(&b);
  EXPECT_GE(p->changes, 1);
  EXPECT_LE(p->changes, 3) << "the re-application ends";
}

}  // namespace
