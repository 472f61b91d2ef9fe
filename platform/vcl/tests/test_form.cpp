// The form's Qt host: window style from the border settings, the default
// non-client hit test, and Qt events turned into non-client messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "platform/vcl/TForm.h"

using namespace Vcl;

namespace {

// Each row pairs border settings with the exact style bits expected. WS_CAPTION already contains
// the WS_DLGFRAME bit, so the dialog row has the same value with or without it.
TEST(Form, WindowStyleFromBorderSettings) {
  struct Case {
    const char* name;
    TFormBorderStyle border;
    TBorderIcons icons;
    uint32_t style;
  } cases[] = {
      {"sizeable", bsSizeable, biSystemMenu | biMinimize | biMaximize,
       WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
      {"sizeable without boxes", bsSizeable, biSystemMenu, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU},
      {"dialog drops the boxes", bsDialog, biSystemMenu | biMinimize | biMaximize, WS_CAPTION | WS_DLGFRAME | WS_SYSMENU},
      {"single", bsSingle, biSystemMenu | biMinimize, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX},
      {"none", bsNone, biSystemMenu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh form for each row keeps settings from one case out of the next.
    TForm form(nullptr);
    form.SetBorderStyle(c.border);
    form.SetBorderIcons(c.icons);
    EXPECT_EQ(form.GetWindowStyle(), c.style);
  }
}

// A form whose procedure gives it margins: left 8, top 30, right 8, bottom 8.
struct FramedForm {
  // The installed procedure captures this, so the object must stay where it was constructed. The
  // log holds message numbers with their WParam, in order of arrival.
  TForm form{nullptr};
  std::vector<std::pair<UINT, WPARAM>> log;

  explicit FramedForm(TFormBorderStyle border = bsSizeable) {
    form.SetBorderStyle(border);
    // The earlier procedure is kept and called for the other messages, so the form's default
    // handling stays under test.
    auto original = form.WindowProc;
    form.WindowProc = [this, original](TMessage& m) {
      // Returns without calling the original, so the margins set here are final, and the
      // calculation is not logged.
      if (m.Msg == WM_NCCALCSIZE && m.WParam == 1) {
        auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
        p->rgrc[0].Left += 8;
        p->rgrc[0].Top += 30;
        p->rgrc[0].Right -= 8;
        p->rgrc[0].Bottom -= 8;
        return;
      }
      // Non-client paints are left out of the log, since their number depends on repainting and
      // would upset the exact comparisons.
      if (m.Msg != WM_NCPAINT) log.emplace_back(m.Msg, m.WParam);
      original(m);
    };
    // Set after the procedure is installed, so this resize already uses the margins. Hit and the
    // mouse test rely on the position 100,60.
    form.SetBounds(100, 60, 300, 200);
  }
  int32_t Hit(int x, int y) {
    // The hit test takes screen coordinates, so the form's position is added to a point given
    // relative to the window.
    return static_cast<int32_t>(form.Perform(WM_NCHITTEST, 0, MakeLParam(100 + x, 60 + y)));
  }
};

TEST(Form, ClientAreaFromNonClientCalculation) {
  FramedForm f;
  // In window coordinates: 300 less 8 gives the right edge 292, and 200 less 8 gives the bottom
  // edge 192.
  EXPECT_EQ(f.form.ClientInWindow(), (TRect{8, 30, 292, 192}));
  f.form.SetClientSize(200, 100);
  // The margins are added back: 200 + 8 + 8 is 216, and 100 + 30 + 8 is 138.
  EXPECT_EQ(f.form.Width(), 216);
  EXPECT_EQ(f.form.Height(), 138);
}

// The points lie on both sides of the limits. At x 298 the top-right corner still holds at y 10
// but has become the plain right edge at y 20, and x 300 is already outside a window 300 wide. A
// dialog cannot be sized, so its left edge reports HTBORDER and its top edge the caption.
TEST(Form, DefaultHitTest) {
  struct Case {
    const char* name;
    TFormBorderStyle border;
    int x, y;
    int32_t code;
  } cases[] = {
      {"client", bsSizeable, 150, 100, HTCLIENT},
      {"caption", bsSizeable, 150, 15, HTCAPTION},
      {"top edge", bsSizeable, 150, 1, HTTOP},
      {"top-left corner", bsSizeable, 3, 1, HTTOPLEFT},
      {"top-right corner", bsSizeable, 298, 10, HTTOPRIGHT},
      {"right edge below the corner grip", bsSizeable, 298, 20, HTRIGHT},
      {"left edge", bsSizeable, 2, 100, HTLEFT},
      {"right edge", bsSizeable, 295, 100, HTRIGHT},
      {"bottom edge", bsSizeable, 150, 195, HTBOTTOM},
      {"bottom-right corner", bsSizeable, 295, 195, HTBOTTOMRIGHT},
      {"bottom-left corner", bsSizeable, 2, 199, HTBOTTOMLEFT},
      {"outside", bsSizeable, 300, 100, HTNOWHERE},
      {"dialog caption", bsDialog, 150, 1, HTCAPTION},
      {"dialog left edge", bsDialog, 2, 100, HTBORDER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedForm f(c.border);
    EXPECT_EQ(f.Hit(c.x, c.y), c.code);
  }
}

TEST(Form, MouseInTheMarginsBecomesNonClientMessages) {
  FramedForm f;
  f.form.Show();
  QWidget* w = f.form.Widget();
  auto send = [&](QEvent::Type type, int x, int y, Qt::MouseButton button) {
    QPointF local(x, y), global(100 + x, 60 + y);
    // Qt reports the buttons still held after the event, so a release carries none.
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  // Showing the form sends messages of its own, which must not count.
  f.log.clear();
  send(QEvent::MouseMove, 150, 15, Qt::NoButton);
  send(QEvent::MouseButtonPress, 150, 15, Qt::RightButton);
  // A release is hit-tested at its own point.
  send(QEvent::MouseButtonRelease, 2, 100, Qt::LeftButton);
  // Each mouse event asks for a hit test first, and the code it returns becomes the WParam of the
  // message that follows.
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_NCHITTEST, 0}, {WM_NCMOUSEMOVE, HTCAPTION},
      {WM_NCHITTEST, 0}, {WM_NCRBUTTONDOWN, HTCAPTION},
      {WM_NCHITTEST, 0}, {WM_NCLBUTTONUP, HTLEFT},
  };
  EXPECT_EQ(f.log, want);
}

TEST(Form, ActivationAndCaptionGoThroughMessages) {
  FramedForm f;
  f.log.clear();
  f.form.WindowActivation(true);
  f.form.SetCaption("Title");
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_EQ(f.log[0], (std::pair<UINT, WPARAM>{WM_NCACTIVATE, 1}));
  // Only the number is compared, because the text of WM_SETTEXT does not travel in WParam.
  EXPECT_EQ(f.log[1].first, WM_SETTEXT);
  EXPECT_EQ(f.form.Caption(), "Title");
  EXPECT_EQ(f.form.Widget()->windowTitle(), "Title");
}

TEST(Form, SystemCommandsChangeTheWindowState) {
  FramedForm f;
  f.form.Show();
  f.form.Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(f.form.WindowState(), wsMaximized);
  f.form.Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(f.form.WindowState(), wsNormal);
  bool asked = false;
  f.form.OnCloseQuery = [&](TObject*, bool& can) {
    asked = true;
    // Refusing here must stop the close, so the form has to stay visible after the command.
    can = false;
  };
  f.form.Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(f.form.Widget()->isVisible()) << "a refused close leaves the form";
}

}  // namespace
