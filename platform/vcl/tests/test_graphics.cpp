// Pictures, canvases, fonts and code-page text of the VCL layer.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <set>

#include "platform/vcl/AnsiText.h"
#include "platform/vcl/TBitmap.h"
#include "platform/vcl/TComponent.h"
#include "platform/vcl/TFont.h"
#include "platform/vcl/TImageList.h"

using namespace Vcl;

namespace {

// Gives the bitmap a size and one solid colour, the known background that later pixel checks
// compare against.
void Paint(TBitmap& b, int w, int h, TColor c) {
  b.SetSize(w, h);
  b.Canvas()->Brush.SetColor(c);
  b.Canvas()->FillRect(TRect{0, 0, w, h});
}

TEST(Component, OwnershipAndFreeNotification) {
  struct Watcher : TComponent {
    using TComponent::TComponent;
    TComponent* gone = nullptr;
    int loaded = 0;
    void Notification(TComponent* c, TOperation op) override {
      if (op == opRemove) gone = c;
    }
    void Loaded() override {
      TComponent::Loaded();
      ++loaded;
    }
  };
  auto* owner = new TComponent(nullptr);
  auto* a = new Watcher(owner);
  auto* b = new TComponent(owner);
  EXPECT_EQ(owner->ComponentCount(), 2);
  auto* outside = new TComponent(nullptr);
  // Makes a hear of the end of a component it does not own; deleting that one must call
  // Notification with opRemove.
  a->FreeNotification(outside);
  delete outside;
  EXPECT_EQ(a->gone, outside);
  delete b;  // leaves its owner's list
  EXPECT_EQ(owner->ComponentCount(), 1);
  owner->BeginLoading();
  owner->EndLoading();
  EXPECT_EQ(a->loaded, 1);
  // An end without a matching begin must not call Loaded again.
  owner->EndLoading();
  EXPECT_EQ(a->loaded, 1) << "loaded once";
  owner->BeginLoading();
  // Created between begin and end, so it joins the load in progress and gets its own call.
  auto* late = new Watcher(owner);
  owner->EndLoading();
  EXPECT_EQ(late->loaded, 1) << "made while its owner loads";
  delete owner;  // frees a; ASan checks nothing is left
}

TEST(Bitmap, AssignCopiesAndResizeKeepsTopLeft) {
  TBitmap a, b;
  Paint(a, 4, 3, clRed);
  b.Assign(&a);
  // Changing the source after Assign shows that b holds its own pixels.
  a.Canvas()->SetPixel(0, 0, clBlue);
  EXPECT_EQ(b.Canvas()->Pixel(0, 0), clRed);
  b.SetSize(6, 5);
  // The last pixel of the old 4 by 3 picture must survive the growth to 6 by 5.
  EXPECT_EQ(b.Canvas()->Pixel(3, 2), clRed);
  // One zero side is enough to make the bitmap empty.
  b.SetSize(0, 5);
  EXPECT_TRUE(b.Empty());
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, TransparentColourIsCutOutWhenDrawn) {
  TBitmap pic, target;
  Paint(pic, 4, 4, clRed);
  pic.Canvas()->SetPixel(1, 1, clBlue);
  Paint(target, 4, 4, clWhite);
  pic.SetTransparent(true);  // automatic: the bottom-left pixel, red
  EXPECT_EQ(pic.TransparentColor(), clRed);
  target.Canvas()->Draw(0, 0, &pic);
  EXPECT_EQ(target.Canvas()->Pixel(0, 0), clWhite);
  EXPECT_EQ(target.Canvas()->Pixel(1, 1), clBlue);
  // Naming a colour switches the mode from automatic to fixed, so the results turn round: red is
  // now drawn and blue is cut out.
  pic.SetTransparentColor(clBlue);
  EXPECT_EQ(pic.TransparentMode(), tmFixed);
  Paint(target, 4, 4, clWhite);
  target.Canvas()->Draw(0, 0, &pic);
  EXPECT_EQ(target.Canvas()->Pixel(0, 0), clRed);
  EXPECT_EQ(target.Canvas()->Pixel(1, 1), clWhite);
}

TEST(Canvas, StretchCopiesPixelsWithoutSmoothing) {
  TBitmap src, dst;
  src.SetSize(2, 1);
  src.Canvas()->SetPixel(0, 0, clBlack);
  src.Canvas()->SetPixel(1, 0, clWhite);
  Paint(dst, 9, 3, clRed);
  // Two pixels stretch over seven columns, so smoothing would add greys to the set of seen
  // colours. Columns 0 and 8 lie just outside the target and must stay red.
  dst.Canvas()->StretchBlt(TRect{1, 0, 8, 3}, &src, TRect{0, 0, 2, 1});
  std::set<TColor> seen;
  for (int x = 1; x < 8; ++x)
    for (int y = 0; y < 3; ++y) seen.insert(dst.Canvas()->Pixel(x, y));
  EXPECT_EQ(seen, (std::set<TColor>{clBlack, clWhite}));
  EXPECT_EQ(dst.Canvas()->Pixel(0, 1), clRed);
  EXPECT_EQ(dst.Canvas()->Pixel(8, 1), clRed);
  // Empty rectangles draw nothing.
  dst.Canvas()->StretchBlt(TRect{0, 0, 0, 3}, &src, TRect{0, 0, 2, 1});
  EXPECT_EQ(dst.Canvas()->Pixel(0, 1), clRed);
}

TEST(Canvas, ClipOriginAndSavedState) {
  TBitmap b;
  Paint(b, 10, 10, clWhite);
  TCanvas* c = b.Canvas();
  // Right and bottom are exclusive, so the full fill blackens 2 to 4 and leaves 5,5 white.
  c->SetClipRect(TRect{2, 2, 5, 5});
  c->Brush.SetColor(clBlack);
  c->FillRect(TRect{0, 0, 10, 10});
  c->ClearClip();
  EXPECT_EQ(c->Pixel(2, 2), clBlack);
  EXPECT_EQ(c->Pixel(5, 5), clWhite);
  HDC dc = c->Handle();
  dc->Save();
  // With the origin at -3,-3 the pixel filled at 9,9 lands on 6,6. It is read after Restore, when
  // coordinates count from zero again.
  dc->SetViewportOrigin(QPoint(-3, -3));
  c->Brush.SetColor(clBlue);
  c->FillRect(TRect{9, 9, 10, 10});
  dc->Restore();
  EXPECT_EQ(c->Pixel(6, 6), clBlue);
  EXPECT_EQ(dc->Origin(), QPoint(0, 0));
}

TEST(Canvas, EllipsisTextStaysInItsRectangle) {
  TBitmap b;
  Paint(b, 120, 30, clWhite);
  TCanvas* c = b.Canvas();
  c->Brush.Style = bsClear;
  c->Font.SetHeight(-16);
  // A hundred letters cannot fit into 50 pixels, so the text has to be cut. Any ink left of 10 or
  // from 60 on is a failure, and the count afterwards rules out passing by drawing nothing.
  c->DrawText(QString(100, QChar('M')), TRect{10, 0, 60, 30}, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  int inside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) {
      bool ink = c->Pixel(x, y) != clWhite;
      if (x < 10 || x >= 60) {
        EXPECT_FALSE(ink) << x << "," << y;
      }
      inside += ink;
    }
  EXPECT_GT(inside, 0);
}

TEST(Canvas, Frame3DRaisedAndSunken) {
  TBitmap b;
  Paint(b, 6, 6, clSilver);
  TRect r{0, 0, 6, 6};
  b.Canvas()->Frame3D(r, clWhite, clGray, 2);
  // The frame takes 2 pixels from each side and moves r inwards, leaving the caller the inner
  // area. Points 1,3 and 4,2 lie in the second ring, which shows that both rings are drawn.
  EXPECT_EQ(r, (TRect{2, 2, 4, 4}));
  EXPECT_EQ(b.Canvas()->Pixel(0, 0), clWhite);
  EXPECT_EQ(b.Canvas()->Pixel(1, 3), clWhite);
  EXPECT_EQ(b.Canvas()->Pixel(5, 5), clGray);
  EXPECT_EQ(b.Canvas()->Pixel(4, 2), clGray);
  EXPECT_EQ(b.Canvas()->Pixel(2, 2), clSilver);
}

TEST(ImageList, CutsPicturesAndIgnoresBadIndexes) {
  TImageList list(nullptr);
  list.SetSize(4, 4);
  TBitmap strip, target;
  Paint(strip, 12, 4, clRed);
  // Column 5 of the strip is column 1 of the second picture, which spans 4 to 7, so drawing index
  // 1 shows blue at 1,0.
  strip.Canvas()->SetPixel(5, 0, clBlue);
  EXPECT_EQ(list.Add(&strip), 0);
  // A strip 12 wide cut into pictures 4 wide gives three. Add returns the index of the first.
  EXPECT_EQ(list.Count(), 3);
  Paint(target, 4, 4, clWhite);
  list.Draw(target.Canvas(), 0, 0, 1);
  EXPECT_EQ(target.Canvas()->Pixel(1, 0), clBlue);
  // Valid indexes end at 2. These two calls draw nothing, and the target keeps the picture drawn
  // before.
  list.Draw(target.Canvas(), 0, 0, 3);
  list.Draw(target.Canvas(), 0, 0, -1);
  EXPECT_EQ(target.Canvas()->Pixel(0, 0), clRed);
}

TEST(Font, SizesAndFallbackFamilies) {
  TFont f;
  f.SetSize(8);
  // 8 points at 96 dots per inch are 10.67 pixels, rounded to 11; the sign marks a character
  // height.
  EXPECT_EQ(f.Height(), -11);
  int changes = 0;
  f.OnChange = [&](TObject*) { ++changes; };
  f.SetColor(clRed);
  // Setting the same colour again must not fire OnChange.
  f.SetColor(clRed);
  EXPECT_EQ(changes, 1);
  // Names this machine lacks resolve to installed fonts; the Chinese ones
  // to a Traditional Chinese font.
  f.SetName(QString::fromUtf8("細明體"));
  QFontInfo ming(f.ToQFont());
  EXPECT_TRUE(ming.family().contains("CJK")) << ming.family().toStdString();
  f.SetName("Tahoma");
  f.SetHeight(-23);
  QFontInfo tahoma(f.ToQFont());
  EXPECT_FALSE(tahoma.family().isEmpty());
  // A negative height gives the pixel size directly, whichever family was substituted.
  EXPECT_EQ(tahoma.pixelSize(), 23);
}

// Bytes that form no character become U+FFFD. A lead byte with a bad trail byte is replaced alone,
// so the line feed after it survives as a character of its own.
TEST(AnsiText, CodePage950BothWays) {
  struct Case {
    const char* name;
    std::string ansi;
    QString text;
  } cases[] = {
      {"empty", "", ""},
      {"ascii", "abc", "abc"},
      {"two characters", "\xA4\xA4\xA4\xE5", QString::fromUtf8("中文")},
      {"lone lead byte", "a\xA4", QString::fromUtf8("a\xEF\xBF\xBD")},
      {"bad trail byte", "\xA4\x0A" "b", QString::fromUtf8("\xEF\xBF\xBD\nb")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnsiToUnicode(c.ansi), c.text);
  }
  EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("中")), "\xA4\xA4");
  EXPECT_EQ(AnsiToUnicode(UnicodeToAnsi(QString::fromUtf8("自然人憑證"))), QString::fromUtf8("自然人憑證"));
  // The emoji takes two UTF-16 units but must give a single question mark. The literal is split so
  // that b is not read as part of the hex escape.
  EXPECT_EQ(UnicodeToAnsi(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), "a?b");
}

}  // namespace
