// The text and picture marquees: motion per tick, passes, wrapping, and the
// frame they paint, on the offscreen platform. Ticks are called directly.
#include <gtest/gtest.h>

#include "platform/vcl/TForm.h"
#include "tool/skin/GraphMarquee.h"
#include "tool/skin/Marquee.h"

using namespace Vcl;

namespace {

// The tests step the marquees by calling OnTimerUpdate themselves, so position and pass count
// depend on the number of calls and not on elapsed time. MarqueeOnForm carries a text marquee and
// GraphMarqueeOnForm a picture marquee, each on a shown form whose surface can be read back. The
// text marquee is checked for its limits, its repeat count and where dark pixels appear. The
// picture marquee is checked for which picture column falls on which control column. Text widths
// depend on the font, so they are measured at run time.
struct MarqueeOnForm {
  TForm form{nullptr};
  TMarquee* m = new TMarquee(&form);

  MarqueeOnForm(int w = 50, int h = 20) {
    form.SetBounds(50, 50, 200, 100);
    form.SetColor(RGB(10, 200, 10));
    m->SetParent(&form);
    m->SetBounds(10, 10, w, h);
    m->SetColor(clWhite);
    TFont f;
    f.SetHeight(-14);
    m->SetFont(&f);
    m->SetText("WW");
    form.Show();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) m->OnTimerUpdate(m);
  }
  TColor At(int x, int y) { return FromQRgb(m->Surface().pixel(x, y)); }
  // Columns [from, to) hold a dark (text) pixel.
  bool DarkIn(int from, int to) {
    // The range is clipped to the control, so callers may pass limits computed from text widths
    // that run past an edge. An empty range gives false.
    for (int x = std::max(0, from); x < std::min(to, m->Width()); ++x)
      for (int y = 0; y < m->Height(); ++y)
        if (qGray(m->Surface().pixel(x, y)) < 100) return true;
    return false;
  }
};

TEST(Marquee, PositiveStepRestartsAtZeroAfterPassingTheRightEdge) {
  MarqueeOnForm f;
  f.m->SetScrollPixel(10);
  f.Ticks(5);
  EXPECT_EQ(f.m->Position(), 50);
  EXPECT_EQ(f.m->PassCount(), 0);
  // Position 50 equals the width and still belongs to the pass. The sixth tick would reach 60,
  // which is beyond it, so the position returns to 0 and the pass is counted.
  f.Ticks(1);
  EXPECT_EQ(f.m->Position(), 0) << "starts again at 0, not outside";
  EXPECT_EQ(f.m->PassCount(), 1);
}

TEST(Marquee, NegativeStepLeavesLeftThenEntersFromTheRight) {
  MarqueeOnForm f;
  const int tw = f.m->TextExtent().cx;
  ASSERT_GT(tw, 0);
  f.m->SetScrollPixel(-1);
  // One pixel per tick brings the position to exactly -tw, which is still within the pass. One
  // more tick sends it to the control's width, 50.
  f.Ticks(tw);
  EXPECT_EQ(f.m->Position(), -tw);
  EXPECT_EQ(f.m->PassCount(), 0);
  f.Ticks(1);
  EXPECT_EQ(f.m->Position(), 50);
  EXPECT_EQ(f.m->PassCount(), 1);
}

TEST(Marquee, VerticalMotionUsesTheHeight) {
  MarqueeOnForm f(50, 30);
  f.m->SetScrollType(stVertical);
  f.m->SetScrollPixel(15);
  f.Ticks(2);
  EXPECT_EQ(f.m->Position(), 30);
  // 45 is beyond the height of 30 but not the width of 50, so the restart shows that the height is
  // the limit.
  f.Ticks(1);
  EXPECT_EQ(f.m->Position(), 0);
  EXPECT_EQ(f.m->PassCount(), 1);
}

TEST(Marquee, RepeatCountStopsAfterItsPasses) {
  MarqueeOnForm f;
  f.m->SetScrollPixel(30);
  f.m->SetRepeatCount(2);
  // The position goes 30, 0, 30, 0: 60 exceeds 50 at every second tick, so four ticks make two
  // passes.
  f.Ticks(4);
  EXPECT_EQ(f.m->PassCount(), 2);
  EXPECT_EQ(f.m->Position(), 0);
  f.Ticks(10);
  EXPECT_EQ(f.m->Position(), 0) << "rests where the last pass left it";
  f.m->SetRepeatCount(-1);  // ignored
  EXPECT_EQ(f.m->RepeatCount(), 2);
  f.m->SetRepeatCount(3);  // restarts
  EXPECT_EQ(f.m->PassCount(), 0);
}

TEST(Marquee, ZeroStepNeverCompletesAPass) {
  MarqueeOnForm f;
  f.m->SetScrollPixel(0);
  f.m->SetRepeatCount(1);
  // The position never moves past an edge, so the limit of one pass is never reached, however many
  // ticks come.
  f.Ticks(1000);
  EXPECT_EQ(f.m->Position(), 0);
  EXPECT_EQ(f.m->PassCount(), 0);
}

TEST(Marquee, TimerRunsOnlyAfterEnabledIsSet) {
  MarqueeOnForm f;
  // Enabled reads true from the start while the timer is off. Setting it to true again is what
  // starts the timer, so the setter must not return early on an unchanged value.
  EXPECT_TRUE(f.m->Enabled());
  EXPECT_FALSE(f.m->Timer()->Enabled());
  f.m->SetEnabled(true);
  EXPECT_TRUE(f.m->Timer()->Enabled());
  f.m->SetScrollDelay(0);
  f.m->SetScrollDelay(-5);
  // Zero and negative delays are ignored, leaving the interval at 100.
  EXPECT_EQ(f.m->Timer()->Interval(), 100);
  f.m->SetScrollDelay(40);
  EXPECT_EQ(f.m->Timer()->Interval(), 40);
  f.m->SetEnabled(false);
  EXPECT_FALSE(f.m->Timer()->Enabled());
}

TEST(Marquee, TextIsDrawnAtItsPositionOverColourOrParent) {
  MarqueeOnForm f;
  f.m->Repaint();
  const int tw = f.m->TextExtent().cx;
  EXPECT_TRUE(f.DarkIn(0, tw));
  EXPECT_EQ(f.At(f.m->Width() - 1, 1), clWhite);
  // One tick moves the text just clear of its old place. This needs tw + 2 to be at most the width
  // of 50, or the tick would wrap to 0 instead.
  f.m->SetScrollPixel(tw + 2);
  f.Ticks(1);
  EXPECT_FALSE(f.DarkIn(0, tw + 1));
  EXPECT_TRUE(f.DarkIn(tw + 2, 2 * tw + 2));
  // Transparent: the parent's painting shows around the glyphs.
  f.m->SetTransparent(true);
  EXPECT_EQ(f.At(0, 1), RGB(10, 200, 10));
}

TEST(Marquee, FontChangeMeasuresButShowsAtNextPaint) {
  MarqueeOnForm f;
  const int before = f.m->TextExtent().cx;
  TFont big;
  big.SetHeight(-28);
  f.m->SetFont(&big);
  // The new extent is available without any repaint in between.
  EXPECT_GT(f.m->TextExtent().cx, before);
}

TEST(Marquee, TextInTheSystemCodePage) {
  MarqueeOnForm f;
  f.m->SetText("\xA4\xA4\xA4\xE5");  // two Chinese characters in code page 950
  EXPECT_GT(f.m->TextExtent().cx, 0);
  f.m->SetText("\xA4");  // a lone lead byte: drawn as a replacement, no crash
  EXPECT_GT(f.m->TextExtent().cx, 0);
}

// The default width of 35 is no multiple of the picture's 10, so wrapping by the control and
// wrapping by the picture give different positions.
struct GraphMarqueeOnForm {
  TForm form{nullptr};
  TGraphMarquee* m = new TGraphMarquee(&form);
  static constexpr int PW = 10;

  explicit GraphMarqueeOnForm(int w = 35, int h = 12) {
    form.SetBounds(50, 50, 200, 100);
    m->SetParent(&form);
    m->SetColor(RGB(1, 2, 3));
    m->SetBounds(10, 10, w, h);
    form.Show();
  }
  // Meant for columns 0 to 9, where each gets a distinct colour within range: (0, 100, 200) up to
  // (180, 100, 110).
  static TColor Column(int x) { return RGB(20 * x, 100, 200 - 10 * x); }
  void SetPicture() {
    TBitmap b;
    b.SetSize(PW, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < PW; ++x) b.Canvas()->SetPixel(x, y, Column(x));
    m->SetGraph(&b);
  }
  TColor At(int x, int y) { return FromQRgb(m->Surface().pixel(x, y)); }
};

TEST(GraphMarquee, EmptyPicturePaintsNothingNotEvenTheFrame) {
  GraphMarqueeOnForm f;
  f.m->Repaint();
  // Two opposite corners keep the background colour, where a frame would have put gray and white.
  EXPECT_EQ(f.At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(f.At(34, 11), RGB(1, 2, 3));
}

TEST(GraphMarquee, PictureRepeatsFromItsPositionBelowTheFrameLine) {
  GraphMarqueeOnForm f;
  f.SetPicture();
  f.m->SetScrollPixel(3);
  f.m->OnTimerUpdate(f.m);
  ASSERT_EQ(f.m->Position(), 3);
  // Columns 0 and 34 belong to the frame and are left out. At x = 1 the remainder is -2, as %
  // keeps the sign in C++, and adding 10 gives picture column 8; at x = 3 the picture starts over.
  for (int x = 1; x < 34; ++x) EXPECT_EQ(f.At(x, 1), f.Column(((x - 3) % 10 + 10) % 10)) << x;
  EXPECT_EQ(f.At(5, 0), clGray);
  EXPECT_EQ(f.At(0, 5), clGray);
  EXPECT_EQ(f.At(34, 5), clWhite);
  EXPECT_EQ(f.At(5, 11), clWhite);
}

TEST(GraphMarquee, WrapsByTheControlWidth) {
  GraphMarqueeOnForm f;
  f.SetPicture();
  f.m->SetScrollPixel(10);
  for (int i = 0; i < 4; ++i) f.m->OnTimerUpdate(f.m);
  EXPECT_EQ(f.m->Position(), 5) << "40 wraps by 35, not by the picture's 10";
}

TEST(GraphMarquee, ZeroWidthDoesNotBreakTheWrap) {
  GraphMarqueeOnForm f(0, 12);
  f.SetPicture();
  f.m->SetScrollPixel(4);
  // With a width of 0 a plain remainder would divide by zero; the position has to stay 0 instead.
  for (int i = 0; i < 3; ++i) f.m->OnTimerUpdate(f.m);
  EXPECT_EQ(f.m->Position(), 0);
}

TEST(GraphMarquee, NegativeStepStaysWithinOnePictureWidth) {
  GraphMarqueeOnForm f;
  f.SetPicture();
  f.m->SetScrollPixel(-7);
  // The position runs -7, -4, -1, -8, -5 and so on: whenever it would reach -10 or less, 10 is
  // added.
  for (int i = 0; i < 1000; ++i) {
    f.m->OnTimerUpdate(f.m);
    ASSERT_GT(f.m->Position(), -GraphMarqueeOnForm::PW);
    ASSERT_LE(f.m->Position(), 0);
  }
  // The picture still lines up as if the position had run on.
  const int p = f.m->Position();
  // 1000 steps of -7 make -7000, a multiple of 10, so within the allowed range the position can
  // only be 0 here.
  EXPECT_EQ(((p % 10) + 10) % 10, ((-7000 % 10) + 10) % 10);
  EXPECT_EQ(f.At(1, 1), f.Column(((1 - p) % 10 + 10) % 10));
}

TEST(GraphMarquee, EnabledIsItsOwnFlag) {
  GraphMarqueeOnForm f;
  // Read through the base type, Enabled gives the control's own state; read through the marquee's
  // type, it gives the scrolling flag. The two differ at the end of this test.
  const TControl* control = f.m;
  EXPECT_FALSE(f.m->Enabled()) << "a new marquee does not scroll";
  EXPECT_FALSE(f.m->Timer()->Enabled());
  f.m->SetEnabled(true);
  EXPECT_TRUE(f.m->Timer()->Enabled());
  EXPECT_TRUE(f.m->Enabled());
  f.m->SetEnabled(false);
  EXPECT_FALSE(f.m->Timer()->Enabled());
  EXPECT_FALSE(f.m->Enabled());
  EXPECT_TRUE(control->Enabled()) << "the control's own enabled state is untouched";
  // A result of 1 tells the sender that the background is dealt with, so it is not erased before
  // the picture is painted.
  EXPECT_EQ(f.m->Perform(WM_ERASEBKGND, 0, 0), 1);
}

}  // namespace
