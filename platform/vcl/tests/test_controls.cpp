// Windowed and windowless controls: painting into surfaces, the click and
// capture sequence, and mouse routing to windowless children.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "platform/vcl/TCustomPanel.h"
#include "platform/vcl/TForm.h"
#include "platform/vcl/TGraphicControl.h"

using namespace Vcl;

namespace {

// A windowless control filled with one colour. It logs presses with the coordinates it received,
// and clicks, so a test can check both routing and translation.
class Swatch : public TGraphicControl {
 public:
  explicit Swatch(TComponent* owner, TColor c) : TGraphicControl(owner), FColour(c) {}
  std::vector<std::string> log;

 protected:
  void Paint() override {
    Canvas()->Brush.SetColor(FColour);
    Canvas()->FillRect(TRect{0, 0, Width() + 50, Height() + 50});  // clipped to the control
  }
  void MouseDown(TMouseButton, TShiftState, int x, int y) override {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  }
  void Click() override { log.push_back("click"); }

 private:
  TColor FColour;
};

TEST(Controls, WindowlessChildPaintedByItsParentAndClipped) {
  TForm form(nullptr);
  auto* panel = new TCustomPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 100, 60);
  panel->BevelOuter = bvNone;
  panel->SetColor(clWhite);
  auto* swatch = new Swatch(&form, clRed);
  swatch->SetParent(panel);
  swatch->SetBounds(10, 20, 30, 15);
  form.Show();
  // Repaint draws into the surface at once, so the pixels can be read without running the event
  // loop.
  panel->Repaint();
  auto at = [&](int x, int y) { return FromQRgb(panel->Surface().pixel(x, y)); };
  // The swatch covers x 10 to 39 and y 20 to 34. The checks take its first and last pixels and the
  // neighbours just outside, which would turn red if the oversized fill were not clipped.
  EXPECT_EQ(at(10, 20), clRed);
  EXPECT_EQ(at(39, 34), clRed);
  EXPECT_EQ(at(40, 34), clWhite);
  EXPECT_EQ(at(39, 35), clWhite);
  EXPECT_EQ(at(9, 20), clWhite);
}

TEST(Controls, MouseOverAWindowlessChildGoesToIt) {
  TForm form(nullptr);
  auto* panel = new TCustomPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 100, 60);
  int panelClicks = 0;
  panel->OnClick = [&](TObject*) { ++panelClicks; };
  auto* swatch = new Swatch(&form, clRed);
  swatch->SetParent(panel);
  swatch->SetBounds(10, 20, 30, 15);
  panel->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(15, 22));
  // The child holds the capture: the release outside still reaches it.
  EXPECT_EQ(GetCaptureControl(), swatch);
  // This release lies outside the swatch, so it ends the capture without a click; only the second
  // press and release, both inside, log one.
  panel->Perform(WM_LBUTTONUP, 0, MakeLParam(90, 50));
  panel->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(12, 21));
  panel->Perform(WM_LBUTTONUP, 0, MakeLParam(12, 21));
  EXPECT_EQ(swatch->log, (std::vector<std::string>{"down 5,2", "down 2,1", "click"}));
  // Outside the swatch with no capture left, so the panel handles the pair itself. Its count of 1
  // also shows that the swatch's clicks did not reach it.
  panel->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(80, 50));
  panel->Perform(WM_LBUTTONUP, 0, MakeLParam(80, 50));
  EXPECT_EQ(panelClicks, 1);
}

TEST(Controls, FormClientShowsFaceAndWindowlessControls) {
  TForm form(nullptr);
  form.SetColor(RGB(1, 2, 3));
  auto* swatch = new Swatch(&form, clBlue);
  swatch->SetParent(&form);
  swatch->SetBounds(5, 5, 10, 10);
  form.SetBounds(0, 0, 60, 40);
  form.Show();
  // Grabbing renders the widget through its paint event, so this checks the path from surface to
  // screen as well.
  QImage shot = form.Widget()->grab().toImage();
  EXPECT_EQ(FromQRgb(shot.pixel(7, 7)), clBlue);
  EXPECT_EQ(FromQRgb(shot.pixel(30, 30)), RGB(1, 2, 3));
  // Client-area mouse messages reach the control under the pointer.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(6, 8), QPointF(6, 8), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // Sent to the child widget under the point, not to the form's own. The swatch sits at 5,5, so
  // 6,8 arrives as 1,3.
  QApplication::sendEvent(form.Widget()->childAt(6, 8), &press);
  EXPECT_EQ(swatch->log, (std::vector<std::string>{"down 1,3"}));
}

TEST(Controls, CaptionPressWaitsForMovementBeforeMoving) {
  TForm form(nullptr);
  form.SetBounds(100, 100, 200, 100);
  form.Perform(WM_NCLBUTTONDOWN, HTCAPTION, MakeLParam(150, 105));
  // The pointer moved one pixel, from 150 to 151, which is too little to start a move.
  EXPECT_FALSE(form.ContinueSystemDrag(QPoint(151, 105), Qt::LeftButton)) << "within the drag distance";
  form.CancelSystemDrag();
  // Forty pixels would be far enough, but the cancel has dropped the pending press.
  EXPECT_FALSE(form.ContinueSystemDrag(QPoint(190, 105), Qt::LeftButton)) << "nothing pending after a release";
  // A press with a client hit code never arms a drag, however far the pointer goes.
  form.Perform(WM_NCLBUTTONDOWN, HTCLIENT, MakeLParam(150, 150));
  EXPECT_FALSE(form.ContinueSystemDrag(QPoint(190, 190), Qt::LeftButton));
}

}  // namespace
