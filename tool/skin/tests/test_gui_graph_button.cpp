// The picture button's looks, pointer tracking and events on the offscreen
// platform. Strips are synthetic: each state picture one colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/TForm.h"
#include "platform/vcl/TImageList.h"
#include "tool/skin/GraphButton.h"

using namespace Vcl;

namespace {

// These tests drive a real TGraphButton on a shown form by setting its properties and performing
// window messages on it, then read the outcome back from its painted surface and from a list of
// fired events. ButtonOnForm holds the form, the button and the event list. Strip paints bands
// whose colour gives away the state, so one pixel tells which picture was drawn. Bands are as high
// as the button unless a test needs the two to differ. A test builds its own fixture, sets picture
// and state, repaints where no setter or message has done so, and only then samples.
constexpr int BW = 40, BH = 20;
// Every band used gets its own colour, with s running from 1 to 5: state 1 is (30, 220, 110) and
// state 5 is (150, 100, 150). All three channels stay within 0 to 255 for these values.
TColor StateColour(int s) { return RGB(30 * s, 250 - 30 * s, 100 + 10 * s); }

// A strip of `count` bands of `band` rows, band k (from 1) in StateColour(k).
void Strip(TBitmap& b, int count, int band) {
  b.SetSize(BW, count * band);
  // The integer division picks the band: with 20 rows per band, row 19 gives 0 + 1 and row 20
  // gives 1 + 1.
  for (int y = 0; y < count * band; ++y)
    for (int x = 0; x < BW; ++x) b.Canvas()->SetPixel(x, y, StateColour(y / band + 1));
}

// The form must be declared before the button, because the button's initializer passes its address
// as owner. The handlers capture this, so a fixture must not be copied or moved once built.
struct ButtonOnForm {
  TForm form{nullptr};
  TGraphButton* button = new TGraphButton(&form);
  std::vector<std::string> events;

  ButtonOnForm() {
    form.SetBounds(50, 50, 200, 100);
    form.SetColor(RGB(10, 120, 10));
    button->SetParent(&form);
    button->SetBounds(10, 10, BW, BH);
    form.Show();
    button->OnMouseMoveIn = [this](TObject*) { events.push_back("in"); };
    button->OnMouseMoveOut = [this](TObject*) { events.push_back("out"); };
    button->OnClick = [this](TObject*) { events.push_back("click"); };
    button->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("up"); };
    button->OnKeyDown = [this](TObject*, uint16_t&, TShiftState) { events.push_back("key"); };
  }
  TColor At(int x, int y) { return FromQRgb(button->Surface().pixel(x, y)); }
  // Coordinates are relative to the button. The message goes straight to it, so no real pointer
  // position takes part.
  void Send(UINT msg, int x, int y) { button->Perform(msg, 0, MakeLParam(x, y)); }
  // The local bitmap is gone when this returns, so a later repaint can use only what the button
  // itself holds.
  void WithStrip(int count) {
    TBitmap b;
    Strip(b, count, BH);
    button->SetButtonGraph(&b);
    button->SetGraphCount(count);
  }
};

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  // The comma goes in front of every entry but the first, so an empty list gives an empty string.
  for (const auto& e : v) s += (s.empty() ? "" : ",") + e;
  return s;
}

TEST(GraphButton, LookChosenFromStateAndStrip) {
  struct Case {
    const char* name;
    int count;
    bool enabled, selected, over, focused;
    ButtonStyle style;
    // The 1-based number of the band expected to show. Pointer and focus are brought about by a
    // message and by SetFocus, since they are conditions the button tracks itself.
    int state;
  } cases[] = {
      {"normal", 5, true, false, false, false, bsHotTrack, 1},
      {"disabled", 5, false, false, false, false, bsHotTrack, 4},
      {"disabled with three pictures looks normal", 3, false, false, false, false, bsHotTrack, 1},
      {"selected", 5, true, true, false, false, bsHotTrack, 5},
      {"selected with four pictures", 4, true, true, false, false, bsHotTrack, 1},
      {"hot tracking the pointer", 5, true, false, true, false, bsHotTrack, 2},
      {"hot tracking the focus", 5, true, false, false, true, bsWindows, 2},
      {"windows style ignores the pointer", 5, true, false, true, false, bsWindows, 1},
      {"one picture never looks hot", 1, true, false, true, false, bsHotTrack, 1},
  };
  // Each row gets a new form and button, so no hover, focus or selection leaks from one case into
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonOnForm f;
    f.WithStrip(c.count);
    f.button->SetBtnStyle(c.style);
    f.button->SetEnabled(c.enabled);
    f.button->SetSelectFlag(c.selected);
    if (c.over) f.Send(WM_MOUSEMOVE, 5, 5);
    if (c.focused) f.button->SetFocus();
    f.button->Repaint();
    // Row 2 of the button falls in row 20 * (state - 1) + 2 of the strip; for the disabled look,
    // state 4, that is row 62.
    EXPECT_EQ(f.At(BW / 2, 2), StateColour(c.state));
  }
}

// The press draws the pressed look, then takes the focus, whose change
// repaints; so a button that already has the focus stays pressed.
TEST(GraphButton, PressedLookOnLeftButtonDown) {
  ButtonOnForm f;
  f.WithStrip(5);
  // Without the focus beforehand, the press would gain it and the repaint would replace the
  // pressed picture before the sample.
  f.button->SetFocus();
  f.Send(WM_LBUTTONDOWN, 5, 5);
  EXPECT_EQ(f.At(BW / 2, 2), StateColour(3));
  EXPECT_TRUE(f.button->Focused());
}

TEST(GraphButton, OnePictureIsDrawnOutOfSightWhenPressed) {
  ButtonOnForm f;
  f.WithStrip(1);
  f.button->Repaint();
  // The pressed look is the third picture, which would start at row 40, while this strip ends at
  // row 19. Nothing of it lands on the button.
  f.Send(WM_LBUTTONDOWN, 5, 5);
  EXPECT_EQ(f.At(BW / 2, 2), StateColour(1)) << "the normal look stays";
}

TEST(GraphButton, StripWithoutCountShiftsByControlHeights) {
  ButtonOnForm f;
  // The height must differ from the band height of 20, or shifting by control heights would land
  // on the same band as shifting by pictures.
  f.button->SetBounds(10, 10, BW, 10);
  // Read in place, as from a form file: the count stays 0.
  Strip(*f.button->ButtonGraph(), 5, BH);
  EXPECT_EQ(f.button->GraphCount(), 0);
  EXPECT_EQ(f.button->GetGraphHeight(), 10);
  // State 4 shifts by 3 * 10 rows, so the sample at row 2 reads strip row 32, and 32 / 20 + 1 is
  // band 2.
  f.button->SetEnabled(false);
  f.button->Repaint();
  // Disabled: three control heights (30 rows) up, in the second band.
  EXPECT_EQ(f.At(BW / 2, 2), StateColour(2));
}

TEST(GraphButton, SilverFaceWithoutPicture) {
  ButtonOnForm f;
  f.button->Repaint();
  EXPECT_EQ(f.At(BW / 2, BH / 2), clSilver);
  EXPECT_EQ(f.At(0, 0), clWhite);
  EXPECT_EQ(f.At(BW - 1, BH - 1), clGray);
  // The focus is taken first so that the press does not trigger the repaint that would restore the
  // raised edges. Pressed, the white and gray edges change places.
  f.button->SetFocus();
  f.Send(WM_LBUTTONDOWN, 5, 5);
  EXPECT_EQ(f.At(0, 0), clGray);
  EXPECT_EQ(f.At(BW - 1, BH - 1), clWhite);
}

TEST(GraphButton, TransparentWithoutPictureShowsTheParent) {
  ButtonOnForm f;
  f.button->SetTransparent(true);
  f.button->Repaint();
  EXPECT_EQ(f.At(BW / 2, BH / 2), RGB(10, 120, 10));
}

TEST(GraphButton, ImageListSourceAndIndexOutOfRange) {
  ButtonOnForm f;
  auto* list = new TImageList(&f.form);
  // The whole strip is one image of 40 by 100, so 0 is the only valid index and a count of 5
  // divides it into pictures of 20 rows.
  list->SetSize(BW, 5 * BH);
  TBitmap strip;
  Strip(strip, 5, BH);
  list->Add(&strip);
  f.button->SetImageList(list);
  f.button->SetImageIndex(0);
  f.button->SetGraphCount(5);
  f.button->SetSelectFlag(true);
  f.button->Repaint();
  EXPECT_EQ(f.At(BW / 2, 2), StateColour(5));
  // Beyond the list: the own picture (none: the silver face), while the
  // graph size still comes from the list.
  f.button->SetImageIndex(1);
  f.button->Repaint();
  EXPECT_EQ(f.At(BW / 2, BH / 2), clSilver);
  // The list's image height still counts here: 100 / 5 = 20.
  EXPECT_EQ(f.button->GetGraphHeight(), BH);
}

TEST(GraphButton, DestroyedImageListIsNeverDrawnThrough) {
  ButtonOnForm f;
  // The list has no owner, so the test may delete it while the button still refers to it.
  auto* list = new TImageList(nullptr);
  list->SetSize(BW, BH);
  TBitmap strip;
  Strip(strip, 1, BH);
  list->Add(&strip);
  f.button->SetImageList(list);
  f.button->SetImageIndex(0);
  // The button has to drop its pointer during this delete; the repaint below would otherwise go
  // through a dead object.
  delete list;
  EXPECT_EQ(f.button->ImageList(), nullptr);
  f.button->Repaint();
  EXPECT_EQ(f.At(BW / 2, BH / 2), clSilver);
}

TEST(GraphButton, PointerEntersAndLeavesOnce) {
  ButtonOnForm f;
  f.Send(WM_MOUSEMOVE, 5, 5);
  EXPECT_TRUE(f.button->IsMouseOver());
  // Capture is taken on entry, so that moves beyond the button still reach it and the leaving can
  // be noticed.
  EXPECT_EQ(GetCaptureControl(), f.button);
  f.Send(WM_MOUSEMOVE, BW, BH);  // the right and bottom edges count as inside
  EXPECT_TRUE(f.button->IsMouseOver());
  // The first column that counts as outside is 41, as column 40 is still taken as inside.
  f.Send(WM_MOUSEMOVE, BW + 1, 5);
  EXPECT_FALSE(f.button->IsMouseOver());
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(Join(f.events), "in,out");
}

TEST(GraphButton, ClickEndsTheCaptureBeforeClickAndMouseUp) {
  ButtonOnForm f;
  f.Send(WM_MOUSEMOVE, 5, 5);
  f.Send(WM_LBUTTONDOWN, 5, 5);
  f.Send(WM_LBUTTONUP, 5, 5);
  // "out" precedes "click", so a click handler already finds the pointer tracking ended.
  EXPECT_EQ(Join(f.events), "in,out,click,up");
  EXPECT_FALSE(f.button->IsMouseOver());
}

TEST(GraphButton, ReleaseOutsideIsNoClick) {
  ButtonOnForm f;
  f.Send(WM_LBUTTONDOWN, 5, 5);
  f.Send(WM_LBUTTONUP, BW + 5, 5);
  // No move came first, so there is no "in", yet the release still reports "out". Only the click
  // depends on where the button is released.
  EXPECT_EQ(Join(f.events), "out,up");
}

TEST(GraphButton, EnterClicksBeforeKeyDown) {
  ButtonOnForm f;
  f.button->Perform(WM_KEYDOWN, VK_RETURN, 0);
  f.button->Perform(WM_KEYDOWN, 'A', 0);
  // Return fires the click and then the key event; 'A' fires the key event alone.
  EXPECT_EQ(Join(f.events), "click,key,key");
}

TEST(GraphButton, TransparentReadBeforePictureMakesItTransparent) {
  ButtonOnForm f;
  f.button->SetTransparent(true);
  Strip(*f.button->ButtonGraph(), 1, BH);
  EXPECT_TRUE(f.button->ButtonGraph()->Transparent());
  EXPECT_EQ(f.button->ButtonGraph()->TransparentMode(), tmAuto);

  // The same two steps in the opposite order: here the picture is drawn before the flag is set, so
  // no change of the picture follows that could pass the flag on.
  ButtonOnForm g;
  Strip(*g.button->ButtonGraph(), 1, BH);
  g.button->SetTransparent(true);
  EXPECT_FALSE(g.button->ButtonGraph()->Transparent()) << "turns transparent only at its next change";
}

TEST(GraphButton, SizeFitsOneStatePicture) {
  ButtonOnForm f;
  TBitmap b;
  Strip(b, 4, 15);
  f.button->SetButtonGraph(&b);
  f.button->SetGraphCount(4);
  f.button->SetFitFlag(true);
  // The height comes from one band, 60 / 4 = 15, not from the whole strip. The second strip gives
  // 48 / 4 = 12.
  EXPECT_EQ(f.button->Width(), BW);
  EXPECT_EQ(f.button->Height(), 15);
  // A new strip of another size follows at once.
  Strip(b, 4, 12);
  f.button->SetButtonGraph(&b);
  EXPECT_EQ(f.button->Height(), 12);
}

TEST(GraphButton, FontAttribChangesNotify) {
  TFontAttrib a;
  int changes = 0;
  a.OnChange = [&](TObject* s) {
    EXPECT_EQ(s, &a);
    ++changes;
  };
  a.SetFontColor(clRed);
  EXPECT_EQ(a.CaptionFont()->Color(), clRed);
  a.SetFontColor(clRed);  // the font's colour did not change
  a.SetFontShadowColor(clGray);
  a.SetShadowOffset(soTwoPixels);
  // Colour, shadow colour and offset each count once; the repeated red adds nothing.
  EXPECT_EQ(changes, 3);
  TFont font;
  font.SetColor(clBlue);
  // Replacing the whole font notifies once, which takes the count from 3 to 4.
  a.SetFont(&font);
  EXPECT_EQ(a.FontColor(), clBlue);
  EXPECT_EQ(changes, 4);
  TFontAttrib b;
  b.Assign(&a);
  EXPECT_EQ(b.FontShadowColor(), clGray);
  EXPECT_EQ(b.ShadowOffsetPixels(), soTwoPixels);
  EXPECT_EQ(b.CaptionFont()->Color(), clBlue);
}

TEST(GraphButton, CaptionAndShadowDrawnInTheirColours) {
  ButtonOnForm f;
  f.WithStrip(1);
  TFontAttrib a;
  a.CaptionFont()->SetHeight(-16);
  a.SetFontColor(RGB(255, 255, 255));
  a.SetFontShadowColor(RGB(0, 0, 0));
  a.SetShadowOffset(soTwoPixels);
  f.button->SetFontAttrib(&a);
  f.button->SetText("IIII");
  f.button->Repaint();
  int white = 0, black = 0;
  for (int y = 0; y < BH; ++y)
    for (int x = 0; x < BW; ++x) {
      // The strip's only colour is (30, 220, 110), so an exact white or black pixel can come only
      // from the caption or its shadow.
      if (f.At(x, y) == RGB(255, 255, 255)) ++white;
      if (f.At(x, y) == RGB(0, 0, 0)) ++black;
    }
  EXPECT_GT(white, 0);
  EXPECT_GT(black, 0);
}

}  // namespace
