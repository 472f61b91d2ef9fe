// The picture frame painted on the offscreen platform, from synthetic
// pictures whose halves, rows and columns carry distinct colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <set>

#include "platform/vcl/Exception.h"
#include "platform/vcl/TForm.h"
#include "tool/skin/RoundFormEx.h"

using namespace Vcl;

namespace {

// The tests attach a TRoundFormEx to a form, feed it pictures in which every part has its own
// colour, and read the painted window back pixel by pixel. SkinnedForm does the set-up: pictures
// and radius go in between BeginLoading and EndLoading, then the form is shown and made active.
// From there a test sends non-client messages or changes a property, and takes the rectangles to
// sample from the frame's Model. The last part covers how the frame hooks into the form's handlers
// and lets go of them, and how it copes with odd sizes and commands.
constexpr int C = 20, L = 4, R = 5, B = 6;       // caption, left, right, bottom
// 20 + 10 + 6 = 36 rows: 0 to 19 go beside the caption, 20 to 29 are the part that stretches, and
// 30 to 35 make the bottom corner.
constexpr int EdgeH = C + 10 + B;                 // edge pictures' height
constexpr int BoxW = 10, BoxH = 12;               // one caption box
constexpr int W = 300, H = 200;

// Red rises by 7 with each row, so a corner that was scaled or shifted by even one row shows a
// wrong colour. Look 0 is the active half and 1 the inactive one.
TColor Corner(int side, int look, int y) { return RGB(20 + 7 * y, side * 100 + look * 50, 250); }
TColor EdgeMiddle(int side, int look) { return RGB(side * 100 + look * 50, 180, 40); }
TColor EdgeBottom(int side, int look, int y) { return RGB(60 + 20 * y, side * 100 + look * 50, 120); }
TColor CaptionCol(int look, int col) { return look == 0 ? (col == 0 ? RGB(200, 0, 0) : RGB(0, 200, 0)) : (col == 0 ? RGB(100, 0, 0) : RGB(0, 100, 0)); }
TColor BottomCol(int look, int col) { return look == 0 ? (col == 0 ? RGB(0, 0, 200) : RGB(0, 200, 200)) : (col == 0 ? RGB(0, 0, 100) : RGB(0, 100, 100)); }
// The column is 0 for the active look and 1 for the inactive one; the rows are normal, hot and
// pressed.
TColor Cell(int pic, int col, int row) { return RGB(40 + col * 100, 40 + row * 60, 150 + pic * 20); }
TColor IconCol(int look) { return look == 0 ? RGB(255, 255, 0) : RGB(128, 128, 0); }

void Fill(TBitmap& b, int w, int h, const std::function<TColor(int, int)>& at) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Canvas()->SetPixel(x, y, at(x, y));
}

void EdgePicture(TBitmap& b, int side, int width) {
  // The two looks lie side by side, each as wide as the edge, so x / width tells them apart.
  Fill(b, 2 * width, EdgeH, [=](int x, int y) {
    int look = x / width;
    if (y < C) return Corner(side, look, y);
    if (y >= EdgeH - B) return EdgeBottom(side, look, y - (EdgeH - B));
    return EdgeMiddle(side, look);
  });
}

void BoxPicture(TBitmap& b, int pic) {
  // 20 by 36 pixels: two looks across and three states down, each cell in a single colour.
  Fill(b, 2 * BoxW, 3 * BoxH, [=](int x, int y) { return Cell(pic, x / BoxW, y / BoxH); });
}

struct SkinnedForm {
  // The fixture deletes the form itself. The frame is owned by the form and goes with it, so it
  // must not be deleted separately.
  TForm* form = new TForm(nullptr);
  TRoundFormEx* frame = nullptr;

  explicit SkinnedForm(bool lockPicture = false, int radius = 8) {
    form->SetBounds(100, 80, W, H);
    frame = new TRoundFormEx(form);
    frame->BeginLoading();
    TBitmap b;
    // The caption picture stacks its looks: rows 0 to 19 active, rows 20 to 39 inactive. The
    // bottom picture is laid out the same way.
    Fill(b, 2, 2 * C, [](int x, int y) { return CaptionCol(y / C, x); });
    frame->SetTopBmp(&b);
    EdgePicture(b, 0, L);
    frame->SetLeftBmp(&b);
    EdgePicture(b, 1, R);
    frame->SetRightBmp(&b);
    Fill(b, 2, 2 * B, [](int x, int y) { return BottomCol(y / B, x); });
    frame->SetBottomBmp(&b);
    BoxPicture(b, 0); frame->SetCloseBoxBmp(&b);
    BoxPicture(b, 1); frame->SetMaximizeBmp(&b);
    BoxPicture(b, 2); frame->SetMinimizeBmp(&b);
    BoxPicture(b, 3); frame->SetRestoreBmp(&b);
    // Without these two pictures the frame is tested with no lock pictures set, which is the
    // default here.
    if (lockPicture) {
      BoxPicture(b, 4); frame->SetLockBmp(&b);
      BoxPicture(b, 5); frame->SetLockedBmp(&b);
    }
    Fill(b, 8, 16, [](int, int y) { return IconCol(y / 8); });
    frame->SetIconBmp(&b);
    frame->SetRadius(radius);
    frame->EndLoading();
    form->Show();
    // Sets the active look explicitly, so the tests start from it whatever showing the form did.
    form->Perform(WM_NCACTIVATE, 1, 0);
  }
  ~SkinnedForm() { delete form; }

  TColor At(int x, int y) const { return FromQRgb(form->Surface().pixel(x, y)); }
  TColor AtCentre(const TRect& r) const { return At((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }
  void Send(UINT msg, WPARAM w, const TRect& r) {
    // Non-client mouse messages carry screen coordinates, so the form's position is added to the
    // window-relative centre of the rectangle.
    form->Perform(msg, w, MakeLParam(form->Left() + (r.Left + r.Right) / 2, form->Top() + (r.Top + r.Bottom) / 2));
  }
};

TEST(RoundFormEx, OwnerMustBeAForm) {
  TComponent owner(nullptr);
  try {
    TRoundFormEx frame(&owner);
    FAIL() << "constructed on a plain component";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The owner of a TRoundFormEx must be a form");
  }
  // The failed construction must not leave an entry for the dead component in its owner's list.
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(RoundFormEx, ClientAreaFollowsThePictures) {
  SkinnedForm f;
  // The insets are the edge widths and the caption and bottom heights, which gives (4, 20, 295,
  // 194).
  EXPECT_EQ(f.form->ClientInWindow(), (TRect{L, C, W - R, H - B}));
  EXPECT_EQ(f.form->ClientWidth(), W - L - R);
}

TEST(RoundFormEx, ActiveFrameCornersUnscaledMiddleStretchedWithoutSmoothing) {
  SkinnedForm f;
  for (int y = 0; y < C; ++y) {
    EXPECT_EQ(f.At(0, y), Corner(0, 0, y)) << "left caption corner row " << y;
    EXPECT_EQ(f.At(W - 1, y), Corner(1, 0, y)) << "right caption corner row " << y;
  }
  // The caption's two columns stretch to two blocks with no blended pixel.
  const int middle = W - L - R;
  // A set keeps each colour once, so a single blended pixel anywhere along the row would add a
  // third entry and fail the comparison.
  std::set<TColor> seen;
  for (int x = L; x < W - R; ++x) seen.insert(f.At(x, 1));
  EXPECT_EQ(seen, (std::set<TColor>{CaptionCol(0, 0), CaptionCol(0, 1)}));
  // The stretched part is 291 wide, so the halves meet at column 4 + 145 = 149. That column is
  // skipped because the odd width splits it between both colours.
  EXPECT_EQ(f.At(L + middle / 2 - 1, 1), CaptionCol(0, 0));
  EXPECT_EQ(f.At(L + middle / 2 + 1, 1), CaptionCol(0, 1));
  // Edges show only their middle part, stretched over the form's height.
  for (int y : {C, H / 2, H - B - 1}) {
    EXPECT_EQ(f.At(0, y), EdgeMiddle(0, 0)) << y;
    EXPECT_EQ(f.At(W - 1, y), EdgeMiddle(1, 0)) << y;
  }
  for (int y = 0; y < B; ++y) {
    EXPECT_EQ(f.At(0, H - B + y), EdgeBottom(0, 0, y)) << "left bottom corner row " << y;
    EXPECT_EQ(f.At(W - 1, H - B + y), EdgeBottom(1, 0, y)) << "right bottom corner row " << y;
  }
  EXPECT_EQ(f.At(L, H - 1), BottomCol(0, 0));
  EXPECT_EQ(f.At(W - R - 1, H - 1), BottomCol(0, 1));
  // The icon's top half, centred in the caption.
  EXPECT_EQ(f.At(L + 2, (C - 8) / 2 + 2), IconCol(0));
}

TEST(RoundFormEx, InactiveFrameUsesTheOtherHalves) {
  SkinnedForm f;
  // A zero wParam marks the window as inactive, and the frame is repainted by the message itself.
  f.form->Perform(WM_NCACTIVATE, 0, 0);
  EXPECT_EQ(f.At(L + 1, 1), CaptionCol(1, 0));
  EXPECT_EQ(f.At(W - R - 1, 1), CaptionCol(1, 1));
  EXPECT_EQ(f.At(0, 3), Corner(0, 1, 3));
  EXPECT_EQ(f.At(W - 1, 3), Corner(1, 1, 3));
  EXPECT_EQ(f.At(0, H / 2), EdgeMiddle(0, 1));
  EXPECT_EQ(f.At(0, H - 1), EdgeBottom(0, 1, B - 1));
  EXPECT_EQ(f.At(L + 1, H - 1), BottomCol(1, 0));
  EXPECT_EQ(f.AtCentre(f.frame->Model().CloseRect()), Cell(0, 1, 0));
  EXPECT_EQ(f.At(L + 2, (C - 8) / 2 + 2), IconCol(1));
}

TEST(RoundFormEx, BoxesShowNormalHotAndPressedRows) {
  SkinnedForm f;
  const TRect close = f.frame->Model().CloseRect();
  const TRect max = f.frame->Model().MaxRect();
  const TRect min = f.frame->Model().MinRect();
  EXPECT_EQ(f.AtCentre(close), Cell(0, 0, 0));
  EXPECT_EQ(f.AtCentre(max), Cell(1, 0, 0));
  EXPECT_EQ(f.AtCentre(min), Cell(2, 0, 0));
  f.Send(WM_NCMOUSEMOVE, HTCLOSE, close);
  EXPECT_EQ(f.AtCentre(close), Cell(0, 0, 1));
  f.Send(WM_NCLBUTTONDOWN, HTCLOSE, close);
  EXPECT_EQ(f.AtCentre(close), Cell(0, 0, 2));
  // The move to another box ends both the pressed look of the first and its hot look, so only one
  // box stands out at a time.
  f.Send(WM_NCMOUSEMOVE, HTMAXBUTTON, max);
  EXPECT_EQ(f.AtCentre(close), Cell(0, 0, 0));
  EXPECT_EQ(f.AtCentre(max), Cell(1, 0, 1));
}

TEST(RoundFormEx, MaximizedFormShowsRestoreBox) {
  SkinnedForm f;
  f.form->SetWindowState(wsMaximized);
  f.form->Repaint();
  f.frame->DrawNCArea(nullptr);
  // The rectangle is asked for again, as maximizing changes the form's size and with it the places
  // of the boxes.
  EXPECT_EQ(f.AtCentre(f.frame->Model().MaxRect()), Cell(3, 0, 0));
}

TEST(RoundFormEx, LockHidesMinimizeBox) {
  SkinnedForm f(/*lockPicture=*/true);
  // Both rectangles are taken before locking, since afterwards there is no minimize box to ask
  // about.
  const TRect min = f.frame->Model().MinRect();
  const TRect lock = f.frame->Model().LockRect();
  EXPECT_EQ(f.AtCentre(lock), Cell(4, 0, 0));
  f.frame->SetLock(true);
  EXPECT_EQ(f.form->FormStyle(), fsStayOnTop);
  f.frame->DrawNCArea(nullptr);
  EXPECT_EQ(f.AtCentre(lock), Cell(5, 0, 0));
  const int y = (min.Top + min.Bottom) / 2;
  TColor c = f.At((min.Left + min.Right) / 2, y);
  // The place may lie under either colour of the stretched caption, so both are accepted.
  EXPECT_TRUE(c == CaptionCol(0, 0) || c == CaptionCol(0, 1)) << "caption shows where the minimize box was";
}

TEST(RoundFormEx, ButtonTransparentLetsCaptionThroughTopLeftColour) {
  SkinnedForm f;
  TBitmap b;
  // Cells whose border colour is the cell's top-left pixel and centre differs.
  Fill(b, 2 * BoxW, 3 * BoxH, [](int x, int y) {
    // Each cell's left column and top row get the border colour. That includes its top-left pixel,
    // which picks the colour to leave out, while the centre stays opaque.
    bool border = x % BoxW == 0 || y % BoxH == 0;
    return border ? RGB(1, 2, 3) : RGB(9, 9, 9);
  });
  f.frame->SetCloseBoxBmp(&b);
  f.frame->SetTransparent(true);
  f.frame->DrawNCArea(nullptr);
  const TRect close = f.frame->Model().CloseRect();
  TColor edge = f.At(close.Left, close.Top);
  EXPECT_TRUE(edge == CaptionCol(0, 0) || edge == CaptionCol(0, 1));
  EXPECT_EQ(f.AtCentre(close), RGB(9, 9, 9));
}

TEST(RoundFormEx, RegionHasRoundedCornersOnePixelLarger) {
  SkinnedForm f(false, 8);
  ASSERT_TRUE(f.form->HasWindowRegion());
  const QRegion& r = f.form->WindowRegion();
  EXPECT_FALSE(r.contains(QPoint(0, 0)));
  // The region spans columns 0 to 300 and rows 0 to 200, so this is its extreme corner and is
  // missing only because of the rounding. The edge midpoints at W and H are inside.
  EXPECT_FALSE(r.contains(QPoint(W, H)));
  EXPECT_FALSE(r.contains(QPoint(1, 1)));
  EXPECT_TRUE(r.contains(QPoint(8, 0)));
  EXPECT_TRUE(r.contains(QPoint(0, 8)));
  EXPECT_TRUE(r.contains(QPoint(W / 2, 0)));
  EXPECT_TRUE(r.contains(QPoint(W, H / 2)));
  EXPECT_TRUE(r.contains(QPoint(W / 2, H)));
  EXPECT_FALSE(r.contains(QPoint(W + 1, H / 2)));
  // Radius 0: a plain rectangle, one pixel larger on the right and bottom.
  f.frame->SetRadius(0);
  EXPECT_EQ(f.form->WindowRegion(), QRegion(0, 0, W + 1, H + 1));
}

TEST(RoundFormEx, LongCaptionStaysLeftOfTheBoxes) {
  SkinnedForm f;
  f.form->SetCaption(QString(200, QChar('W')));
  TRect text = f.frame->Model().CaptionTextRect();
  // Glyphs drawn: not all of the text rectangle is caption colour.
  int drawn = 0;
  // Only the columns of the text rectangle are scanned, so the icon and the boxes cannot be
  // counted as glyphs.
  for (int x = text.Left; x < text.Right; ++x)
    for (int y = 0; y < C; ++y) {
      TColor c = f.At(x, y);
      if (c != CaptionCol(0, 0) && c != CaptionCol(0, 1)) ++drawn;
    }
  EXPECT_GT(drawn, 0);
  // The minimize box is intact right of the text.
  EXPECT_EQ(f.AtCentre(f.frame->Model().MinRect()), Cell(2, 0, 0));
}

TEST(RoundFormEx, FreeingTheComponentRestoresTheForm) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  int resized = 0, procCalls = 0;
  form.OnResize = [&](TObject*) { ++resized; };
  // The test's own procedure is put in before the frame is created, so the frame finds it there
  // and has to give it back.
  auto original = form.WindowProc;
  form.WindowProc = [&](TMessage& m) { ++procCalls; original(m); };
  auto* frame = new TRoundFormEx(&form);
  frame->BeginLoading();
  frame->SetRadius(6);
  frame->EndLoading();
  form.SetBounds(0, 0, 220, 100);
  EXPECT_EQ(resized, 1) << "the saved handler runs first";
  delete frame;
  // Cleared so that only calls made after the frame is gone are counted.
  procCalls = 0;
  form.SetBounds(0, 0, 240, 100);
  EXPECT_EQ(resized, 2);
  EXPECT_GT(procCalls, 0);
  EXPECT_EQ(form.ClientInWindow(), (TRect{0, 0, 240, 100}));
  // The region is the plain rectangle for the width at deletion, 220 + 1. The later change to 240
  // does not alter it, as nothing follows the size any more.
  EXPECT_EQ(form.WindowRegion(), QRegion(0, 0, 221, 101));
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(RoundFormEx, FreedBeforeLoadingLeavesTheFormAlone) {
  TForm form(nullptr);
  bool shown = false;
  form.OnShow = [&](TObject*) { shown = true; };
  // No loading took place, so there may be no saved handlers to put back. Restoring unset ones
  // would wipe out OnShow and WindowProc, which the two assertions rule out.
  delete new TRoundFormEx(&form);
  ASSERT_TRUE(form.OnShow);
  ASSERT_TRUE(form.WindowProc);
  form.Show();
  EXPECT_TRUE(shown);
}

TEST(RoundFormEx, PaintMessageDrawsOnlyItsScreenRegion) {
  SkinnedForm f;
  const TRect close = f.frame->Model().CloseRect();
  // A new picture shows only where the frame is painted next.
  TBitmap b;
  BoxPicture(b, 7);
  f.frame->SetCloseBoxBmp(&b);
  // The box is 10 wide, so the region covers its first 5 columns. The samples at Left + 1 and
  // Right - 2 fall on either side of the split.
  const int split = (close.Left + close.Right) / 2;
  // WM_NCPAINT passes its region in screen coordinates, hence the form's position is added.
  QRegion screen(f.form->Left() + close.Left, f.form->Top() + close.Top, split - close.Left, close.Height());
  f.form->Perform(WM_NCPAINT, reinterpret_cast<WPARAM>(&screen), 0);
  EXPECT_EQ(f.At(close.Left + 1, close.Top + 1), Cell(7, 0, 0));
  EXPECT_EQ(f.At(close.Right - 2, close.Top + 1), Cell(0, 0, 0));
  EXPECT_FALSE(screen.isEmpty()) << "the sender's region is left alone";
  // A wParam of 1 stands for the whole window instead of a region, so the right half now changes
  // too.
  f.form->Perform(WM_NCPAINT, 1, 0);
  EXPECT_EQ(f.At(close.Right - 2, close.Top + 1), Cell(7, 0, 0));
}

TEST(RoundFormEx, FormSmallerThanItsFrameDrawsWithoutFault) {
  SkinnedForm f;
  // The frame needs 4 + 5 columns and 20 + 6 rows, so each size leaves a negative inner width or
  // height: 5 by 5 gives -4 by -21.
  for (auto [w, h] : {std::pair{5, 5}, {1, 100}, {300, 1}, {0, 0}}) {
    f.form->SetBounds(100, 80, w, h);
    f.frame->DrawNCArea(nullptr);
    f.form->Perform(WM_NCHITTEST, 0, MakeLParam(100, 80));
  }
  SUCCEED();
}

TEST(RoundFormEx, CaptionMenuRunsTheChosenCommand) {
  SkinnedForm f;
  std::vector<TSysMenuItem> offered;
  // Stands in for the user: it records the items offered and returns the command as if it had been
  // chosen.
  TForm::PopupMenuHook = [&](const std::vector<TSysMenuItem>& items, int, int) {
    offered = items;
    return SC_MAXIMIZE;
  };
  f.form->Perform(WM_NCRBUTTONDOWN, HTCAPTION, MakeLParam(f.form->Left() + 150, f.form->Top() + 5));
  // The hook is static and its lambda refers to a local, so it is cleared before any assertion can
  // leave the test early.
  TForm::PopupMenuHook = nullptr;
  ASSERT_EQ(offered.size(), 7u);
  EXPECT_FALSE(offered[0].Enabled);
  EXPECT_EQ(f.form->WindowState(), wsMaximized);
}

TEST(RoundFormEx, CloseBoxClosesTheForm) {
  SkinnedForm f;
  const TRect close = f.frame->Model().CloseRect();
  f.Send(WM_NCLBUTTONDOWN, HTCLOSE, close);
  // Both the press and the release are sent on the box, as a full click consists of the two.
  f.Send(WM_NCLBUTTONUP, HTCLOSE, close);
  // Closing hides the window but the form object must live on, since it is read here and deleted
  // by the fixture afterwards.
  EXPECT_FALSE(f.form->Widget()->isVisible());
}

}  // namespace
