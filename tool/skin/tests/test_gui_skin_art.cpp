// The tool's own frame pictures: their sizes, and looks that differ per
// state so that a person can tell them apart.
#include <gtest/gtest.h>

#include <set>

#include "platform/vcl/TForm.h"
#include "tool/skin/RoundFormEx.h"
#include "tool/skin/SkinArt.h"

using namespace Vcl;

namespace {

// Expected sizes in whole pictures, which hold several looks at once. The left and right edges
// share one size, and so do the four boxes.
struct Sizes {
  TSize caption, edge, bottom, box, icon;
  int radius;
  int fontHeight;
};

void ExpectSize(const TBitmap& b, TSize s, const char* what) {
  EXPECT_EQ(b.Width(), s.cx) << what;
  EXPECT_EQ(b.Height(), s.cy) << what;
}

TEST(SkinArt, PictureSizesAndSettingsOfBothKinds) {
  struct Case {
    const char* name;
    SkinArt::TSkinKind kind;
    Sizes s;
  } cases[] = {
      {"main window", SkinArt::TSkinKind::MainWindow, {{16, 108}, {14, 205}, {55, 20}, {90, 162}, {75, 108}, 8, -23}},
      {"dialog", SkinArt::TSkinKind::Dialog, {{12, 84}, {12, 120}, {55, 20}, {70, 126}, {55, 84}, 5, -17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new form and frame for each kind, so that nothing set by the earlier kind can satisfy a
    // check.
    TForm form(nullptr);
    TRoundFormEx frame(&form);
    SkinArt::Apply(frame, c.kind);
    ExpectSize(frame.CaptionGraph(), c.s.caption, "caption");
    ExpectSize(frame.LeftGraph(), c.s.edge, "left");
    ExpectSize(frame.RightGraph(), c.s.edge, "right");
    ExpectSize(frame.BottomGraph(), c.s.bottom, "bottom");
    ExpectSize(frame.CloseGraph(), c.s.box, "close");
    ExpectSize(frame.MinimizeGraph(), c.s.box, "minimize");
    ExpectSize(frame.MaximizeGraph(), c.s.box, "maximize");
    ExpectSize(frame.RestoreGraph(), c.s.box, "restore");
    ExpectSize(frame.IconGraph(), c.s.icon, "icon");
    // Neither kind supplies a lock picture.
    EXPECT_TRUE(frame.LockGraph().Empty());
    EXPECT_EQ(frame.Radius(), c.s.radius);
    EXPECT_EQ(frame.CaptionFont()->Height(), c.s.fontHeight);
    EXPECT_EQ(frame.CaptionFont()->Name(), "Tahoma");
  }
}

TEST(SkinArt, EveryBoxStateLooksDifferent) {
  TForm form(nullptr);
  TRoundFormEx frame(&form);
  SkinArt::Apply(frame, SkinArt::TSkinKind::MainWindow);
  for (const TBitmap* box : {&frame.CloseGraph(), &frame.MinimizeGraph(), &frame.MaximizeGraph(),
                             &frame.RestoreGraph()}) {
    // A box picture is 2 columns by 3 rows of looks, so 90 x 162 gives cells of 45 x 54. The first
    // sample then falls at x = 22 - 7 = 15 and y = 27 - 9 = 18.
    const int w = box->Width() / 2, h = box->Height() / 3;
    std::set<QRgb> looks;
    // Sample each cell's face near its top-left, away from the glyph.
    for (int col = 0; col < 2; ++col)
      for (int row = 0; row < 3; ++row) looks.insert(box->Image().pixel(col * w + w / 2 - w / 6, row * h + h / 2 - h / 6));
    // The set drops equal colours, so it reaches six only when no two cells match at the sampled
    // point.
    EXPECT_EQ(looks.size(), 6u);
  }
  // Active and inactive halves of the caption and edges differ.
  const QImage& cap = frame.CaptionGraph().Image();
  // The caption's two looks are stacked, each 54 of the 108 rows, so rows 20 and 74 are the same
  // spot in both.
  EXPECT_NE(cap.pixel(0, 20), cap.pixel(0, 54 + 20));
  const QImage& left = frame.LeftGraph().Image();
  // The edge's looks stand side by side, each 7 wide.
  EXPECT_NE(left.pixel(3, 100), left.pixel(7 + 3, 100));
}

}  // namespace
