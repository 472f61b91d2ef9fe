// The frame's message logic, driven by message sequences without a screen.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tool/skin/RoundFrameModel.h"

using namespace Vcl;

namespace Vcl {
// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of TRect; moved elsewhere, it would no longer be used in failure messages.
void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
}  // namespace Vcl

namespace {

// WS_THICKFRAME is what makes this style sizeable, and it also picks the longer menu in Frame's
// constructor.
constexpr uint32_t kSizeableStyle = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr uint32_t kDialogStyle = WS_CAPTION | WS_DLGFRAME | WS_SYSMENU;
// The window stands away from the screen's origin, so a mix-up of screen and window coordinates
// shifts a point by 100 and 50 and shows in the tests.
constexpr int kLeft = 100, kTop = 50;

// The order matters, because the menu test compares enabled flags by position. The entry with
// command 0 is the separator, and it takes a position too.
std::vector<TSysMenuItem> StandardMenu() {
  return {{SC_RESTORE, "Restore"}, {SC_MOVE, "Move"}, {SC_SIZE, "Size"}, {SC_MINIMIZE, "Minimize"},
          {SC_MAXIMIZE, "Maximize"}, {0, ""}, {SC_CLOSE, "Close"}};
}
// Move is at position 0 here but at 1 in the standard menu, so code that set states by a fixed
// position would fail the dialog cases.
std::vector<TSysMenuItem> DialogMenu() { return {{SC_MOVE, "Move"}, {0, ""}, {SC_CLOSE, "Close"}}; }

// The main window's pictures: caption 54, edges 7, bottom 10, boxes 45 x 54.
void MainPictures(TRoundFrameModel& m) {
  // The caption picture stacks two looks, so 108 rows give a caption of 54. The edge pictures put
  // theirs side by side, so 14 columns give 7.
  m.PictureChanged(TFramePicture::Caption, {16, 108});
  m.PictureChanged(TFramePicture::Left, {14, 205});
  m.PictureChanged(TFramePicture::Right, {14, 205});
  m.PictureChanged(TFramePicture::Bottom, {55, 20});
  for (auto p : {TFramePicture::Close, TFramePicture::Minimize, TFramePicture::Maximize, TFramePicture::Restore})
    m.PictureChanged(p, {90, 162});
  // The icon's width is not halved: the caption text starts after the full 75 pixels.
  m.PictureChanged(TFramePicture::Icon, {75, 108});
}

// The dialogs' pictures: caption 42, edges 6, bottom 10, boxes 35 x 42.
void DialogPictures(TRoundFrameModel& m) {
  m.PictureChanged(TFramePicture::Caption, {12, 84});
  m.PictureChanged(TFramePicture::Left, {12, 120});
  m.PictureChanged(TFramePicture::Right, {12, 120});
  m.PictureChanged(TFramePicture::Bottom, {55, 20});
  for (auto p : {TFramePicture::Close, TFramePicture::Minimize, TFramePicture::Maximize, TFramePicture::Restore})
    m.PictureChanged(p, {70, 126});
  m.PictureChanged(TFramePicture::Icon, {55, 84});
}

// Joins a loaded model with the window facts that Dispatch reads. Tests change window.State or
// window.SystemMenu between messages, and the next message sees the change because Send passes the
// same window again.
struct Frame {
  TRoundFrameModel model;
  TFrameWindow window;

  // The order of the steps counts. The style tells which boxes exist, the metrics follow the style
  // until they are taken from the pictures, and the box rectangles come last because they depend
  // on both.
  Frame(uint32_t style, bool dialogPictures, int width = 600, int height = 400, bool lockPicture = false) {
    model.TakeStyle(style);
    if (dialogPictures) DialogPictures(model); else MainPictures(model);
    if (lockPicture) {
      // The lock pictures borrow the close picture's size, so the lock box is as large as the
      // others. Without them it has no width.
      model.PictureChanged(TFramePicture::Lock, model.Picture(TFramePicture::Close));
      model.PictureChanged(TFramePicture::Locked, model.Picture(TFramePicture::Close));
    }
    model.TakeMetricsFromPictures();
    model.CalcBoxRects(width);
    window.Bounds = TRect{kLeft, kTop, kLeft + width, kTop + height};
    window.SystemMenu = style & WS_THICKFRAME ? StandardMenu() : DialogMenu();
  }

  // Sends a message with a point in window coordinates.
  TFrameActions Send(UINT msg, WPARAM w, int x = 0, int y = 0, LRESULT* result = nullptr) {
    // Mouse messages carry screen coordinates, so the window's corner is added: (300, 20) is sent
    // as (400, 70), and (-50, -50) becomes (50, 0), which is outside the window.
    TMessage m{msg, w, MakeLParam(kLeft + x, kTop + y), 0};
    TFrameActions a = model.Dispatch(m, window);
    // Read after Dispatch, which writes its answer into the message. It stays 0 when the model
    // gives none.
    if (result) *result = m.Result;
    return a;
  }
  int32_t HitTest(int x, int y, bool* defaulted = nullptr) {
    LRESULT r = 0;
    TFrameActions a = Send(WM_NCHITTEST, 0, x, y, &r);
    // The list may be empty, so that is checked before its first action is read.
    if (defaulted) *defaulted = !a.empty() && a[0].Kind == TFrameActionKind::Default;
    return static_cast<int32_t>(r);
  }
  TPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  // Mouse messages at the centre of a box, with the hit code the box answers.
  TFrameActions AtBox(UINT msg, const TRect& box, int32_t hit) {
    // Point and hit code travel separately and both count: a press compares the point with the
    // box's rectangle, while a release goes by the code.
    TPoint c = Centre(box);
    return Send(msg, static_cast<WPARAM>(hit), c.x, c.y);
  }
};

// Joins the actions in their order, so comparing the text checks the sequence too, and no actions
// give an empty string. A system command carries its number and a stay-on-top action its
// direction, so "ontop" and "normal" stay apart.
std::string Kinds(const TFrameActions& a) {
  std::string s;
  for (const TFrameAction& x : a) {
    if (!s.empty()) s += ",";
    switch (x.Kind) {
      case TFrameActionKind::Repaint: s += "repaint"; break;
      case TFrameActionKind::PaintRegion: s += "paint"; break;
      case TFrameActionKind::Default: s += "default"; break;
      case TFrameActionKind::DefaultSuppressed: s += "default-suppressed"; break;
      case TFrameActionKind::SysCommand: s += "sys:" + std::to_string(x.Command); break;
      case TFrameActionKind::Close: s += "close"; break;
      case TFrameActionKind::SetStayOnTop: s += x.StayOnTop ? "ontop" : "normal"; break;
      case TFrameActionKind::ShowMenu: s += "menu"; break;
    }
  }
  return s;
}

std::string Cmd(UINT c) { return "sys:" + std::to_string(c); }

TEST(RoundFrameModel, MetricsFollowStyleUntilLoadedThenPictures) {
  TRoundFrameModel sizeable, dialog;
  sizeable.TakeStyle(kSizeableStyle);
  dialog.TakeStyle(kDialogStyle);
  EXPECT_EQ(sizeable.CaptionHeight(), 27);  // caption 23 + frame 4
  EXPECT_EQ(sizeable.LeftWidth(), 4);
  EXPECT_EQ(dialog.CaptionHeight(), 26);  // caption 23 + dialog frame 3
  EXPECT_EQ(dialog.BottomHeight(), 3);
  EXPECT_EQ(dialog.LeftWidth(), 3);

  // Once loaded every metric comes from the pictures, an empty one giving 0.
  dialog.PictureChanged(TFramePicture::Caption, {12, 84});
  dialog.TakeMetricsFromPictures();
  EXPECT_EQ(dialog.CaptionHeight(), 42);
  EXPECT_EQ(dialog.LeftWidth(), 0);
  EXPECT_EQ(dialog.RightWidth(), 0);
  EXPECT_EQ(dialog.BottomHeight(), 0);
}

TEST(RoundFrameModel, StyleWrittenBackWithoutSystemBoxes) {
  TRoundFrameModel m;
  // The returned style has lost WS_SYSMENU, WS_MINIMIZEBOX and WS_MAXIMIZEBOX. The model must
  // remember them itself, since later calls can no longer learn from the window's style which
  // boxes to draw.
  EXPECT_EQ(m.TakeStyle(kSizeableStyle), WS_CAPTION | WS_THICKFRAME);
  EXPECT_TRUE(m.HasMinBox());
  EXPECT_TRUE(m.HasMaxBox());
  EXPECT_TRUE(m.Sizeable());
}

TEST(RoundFrameModel, BoxRectangles) {
  struct Case {
    const char* name;
    uint32_t style;
    bool dialog;
    bool lock;
    int width;
    // Boxes are laid out from the right. At width 600 the right edge takes 7 and a gap of 7
    // follows, so close ends at 600 - 7 - 7 = 586 and starts at 586 - 45 = 541. With gaps of 7,
    // maximize ends at 534, minimize at 482 and lock at 430. A box that does not exist shrinks to
    // zero width at the left side of its right neighbour, or at 586 when there is none; an absent
    // lock box lies at half the caption height, 27 or 21.
    TRect close, max, min, lock_;
  } cases[] = {
      {"main window", kSizeableStyle, false, false, 600,
       {541, 0, 586, 54}, {489, 0, 534, 54}, {437, 0, 482, 54}, {437, 27, 437, 27}},
      {"main window with lock", kSizeableStyle, false, true, 600,
       {541, 0, 586, 54}, {489, 0, 534, 54}, {437, 0, 482, 54}, {385, 0, 430, 54}},
      {"dialog", kDialogStyle, true, false, 300,
       {253, 0, 288, 42}, {253, 0, 253, 0}, {253, 0, 253, 0}, {253, 21, 253, 21}},
      // Without minimize and maximize boxes the lock box sits one left
      // width left of the close box.
      {"dialog with lock", kDialogStyle, true, true, 300,
       {253, 0, 288, 42}, {253, 0, 253, 0}, {253, 0, 253, 0}, {212, 0, 247, 42}},
      {"no system menu", WS_CAPTION | WS_THICKFRAME, false, false, 600,
       {586, 0, 586, 0}, {586, 0, 586, 0}, {586, 0, 586, 0}, {586, 27, 586, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f(c.style, c.dialog, c.width, 300, c.lock);
    EXPECT_EQ(f.model.CloseRect(), c.close);
    EXPECT_EQ(f.model.MaxRect(), c.max);
    EXPECT_EQ(f.model.MinRect(), c.min);
    EXPECT_EQ(f.model.LockRect(), c.lock_);
  }
}

// Left and top edges belong to a rectangle, right and bottom edges do not: close covers x from 541
// to 585. The icon area is 16 by 16 pixels, from (7, 5) to (22, 20), much smaller than the icon
// picture. The point at x = 535 falls in the gap between maximize, which ends at 534, and close.
TEST(RoundFrameModel, HitCodesPerPoint) {
  struct Case {
    const char* name;
    int x, y;
    int32_t code;  // 0: left to the form's own window procedure
  } cases[] = {
      {"close box", 560, 20, HTCLOSE},
      {"close box left edge inside", 541, 0, HTCLOSE},
      {"close box right edge outside", 586, 20, 0},
      {"close box bottom edge outside", 560, 54, 0},
      {"maximize box", 500, 30, HTMAXBUTTON},
      {"minimize box", 440, 30, HTMINBUTTON},
      {"gap between boxes", 535, 30, 0},
      {"icon area", 7, 5, HTSYSMENU},
      {"icon area last pixel", 22, 20, HTSYSMENU},
      {"below icon area", 7, 21, 0},
      {"left of icon area", 6, 10, 0},
      {"right of icon area", 23, 10, 0},
      {"caption", 300, 20, 0},
      {"client", 300, 200, 0},
  };
  Frame f(kSizeableStyle, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool defaulted = false;
    int32_t code = f.HitTest(c.x, c.y, &defaulted);
    EXPECT_EQ(code, c.code);
    // A point without a code of its own must also be handed on by a Default action; a bare 0 would
    // leave it unanswered.
    EXPECT_EQ(defaulted, c.code == 0);
  }
}

TEST(RoundFrameModel, DialogHitTestHasNoMinMaxButLockBox) {
  // At width 300 the close box covers 253 to 287 and the lock box 212 to 246, so x = 250 lies in
  // the gap between them.
  Frame f(kDialogStyle, true, 300, 200, /*lockPicture=*/true);
  EXPECT_EQ(f.HitTest(270, 20), HTCLOSE);
  EXPECT_EQ(f.HitTest(230, 20), HTLOCKBOX);
  bool defaulted = false;
  EXPECT_EQ(f.HitTest(250, 20, &defaulted), 0);
  EXPECT_TRUE(defaulted);
}

// BoxRow gives the row of the box picture to draw: 0 normal, 1 hot, 2 pressed. A second move over
// the same box changes nothing and so asks for no repaint.
TEST(RoundFrameModel, MoveMarksHotAndRepaintsOnlyOnChange) {
  Frame f(kSizeableStyle, false);
  EXPECT_EQ(Kinds(f.AtBox(WM_NCMOUSEMOVE, f.model.CloseRect(), HTCLOSE)), "repaint");
  EXPECT_EQ(f.model.BoxRow(HTCLOSE), 1);
  EXPECT_EQ(Kinds(f.AtBox(WM_NCMOUSEMOVE, f.model.CloseRect(), HTCLOSE)), "");
  // The caption and the borders also go to the form's own procedure.
  EXPECT_EQ(Kinds(f.Send(WM_NCMOUSEMOVE, HTCAPTION, 300, 20)), "default,repaint");
  // From caption to border the hit code changes again, so this asks for a repaint although no box
  // is involved.
  EXPECT_EQ(Kinds(f.Send(WM_NCMOUSEMOVE, HTLEFT, 1, 200)), "default,repaint");
  EXPECT_EQ(f.model.BoxRow(HTCLOSE), 0);
}

// The pressed look needs two things at once: the box is the one that was pressed, and the pointer
// is over it. Moving off ends the second but keeps the first, so coming back shows row 2 without a
// new press.
TEST(RoundFrameModel, PressMoveOffAndBackDrawsPressedNormalPressed) {
  Frame f(kSizeableStyle, false);
  const TRect close = f.model.CloseRect();
  f.AtBox(WM_NCMOUSEMOVE, close, HTCLOSE);
  EXPECT_EQ(Kinds(f.AtBox(WM_NCLBUTTONDOWN, close, HTCLOSE)), "repaint");
  EXPECT_EQ(f.model.DownHit(), HTCLOSE);
  EXPECT_EQ(f.model.BoxRow(HTCLOSE), 2);
  f.Send(WM_NCMOUSEMOVE, HTCAPTION, 300, 20);
  EXPECT_EQ(f.model.BoxRow(HTCLOSE), 0);
  f.AtBox(WM_NCMOUSEMOVE, close, HTCLOSE);
  EXPECT_EQ(f.model.BoxRow(HTCLOSE), 2);
}

// The release code alone picks the action; where the press happened does not matter. The maximize
// box sends SC_MAXIMIZE or SC_RESTORE depending on the window state.
TEST(RoundFrameModel, ReleaseActsOnTheBoxUnderThePointer) {
  struct Case {
    const char* name;
    TWindowState state;
    int32_t pressOn, releaseOn;
    std::string actions;
  } cases[] = {
      {"press minimize, release on close closes", wsNormal, HTMINBUTTON, HTCLOSE, "close"},
      {"maximize while normal", wsNormal, HTMAXBUTTON, HTMAXBUTTON, Cmd(SC_MAXIMIZE) + ",repaint"},
      {"restore while maximized", wsMaximized, HTMAXBUTTON, HTMAXBUTTON, Cmd(SC_RESTORE) + ",repaint"},
      {"minimize", wsNormal, HTMINBUTTON, HTMINBUTTON, Cmd(SC_MINIMIZE) + ",repaint"},
      {"press close, release on maximize", wsNormal, HTCLOSE, HTMAXBUTTON, Cmd(SC_MAXIMIZE) + ",repaint"},
      {"release on the caption does nothing", wsNormal, HTCLOSE, HTCAPTION, ""},
      {"release outside the window does nothing", wsNormal, HTCLOSE, HTNOWHERE, ""},
      // The lock box's release clears the state even without a lock picture.
      {"lock box without a lock picture", wsNormal, HTCLOSE, HTLOCKBOX, "repaint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new frame per case, because a release on close leaves its mouse state behind.
    Frame f(kSizeableStyle, false);
    f.window.State = c.state;
    // Codes without a box rectangle here get a one-pixel area at (300, 10). Even HTNOWHERE is sent
    // with that point, so these cases rest on the code and not on the position.
    auto rectOf = [&](int32_t h) {
      return h == HTCLOSE ? f.model.CloseRect() : h == HTMAXBUTTON ? f.model.MaxRect()
           : h == HTMINBUTTON ? f.model.MinRect() : TRect{300, 10, 301, 11};
    };
    f.AtBox(WM_NCLBUTTONDOWN, rectOf(c.pressOn), c.pressOn);
    EXPECT_EQ(Kinds(f.AtBox(WM_NCLBUTTONUP, rectOf(c.releaseOn), c.releaseOn)), c.actions);
  }
}

// A release on close asks for the close and touches nothing else, so pressed and down codes are
// still set afterwards. A release on maximize clears pressed, hot and down together.
TEST(RoundFrameModel, CloseLeavesMouseStateOtherReleasesClearIt) {
  Frame f(kSizeableStyle, false);
  f.AtBox(WM_NCLBUTTONDOWN, f.model.CloseRect(), HTCLOSE);
  f.AtBox(WM_NCLBUTTONUP, f.model.CloseRect(), HTCLOSE);
  EXPECT_EQ(f.model.PressedHit(), HTCLOSE);
  EXPECT_EQ(f.model.DownHit(), HTCLOSE);
  f.AtBox(WM_NCLBUTTONUP, f.model.MaxRect(), HTMAXBUTTON);
  EXPECT_EQ(f.model.PressedHit(), 0);
  EXPECT_EQ(f.model.HotHit(), 0);
  EXPECT_EQ(f.model.DownHit(), 0);
}

TEST(RoundFrameModel, DownBoxSurvivesReleaseOutsideUntilAnotherPress) {
  Frame f(kSizeableStyle, false);
  const TRect close = f.model.CloseRect();
  f.AtBox(WM_NCLBUTTONDOWN, close, HTCLOSE);
  f.Send(WM_NCMOUSEMOVE, HTNOWHERE, -50, -50);
  // A release with HTNOWHERE does not clear the down box, which is why the later move back draws
  // it pressed although the button is up.
  f.Send(WM_NCLBUTTONUP, HTNOWHERE, -50, -50);
  EXPECT_EQ(f.model.BoxRow(HTCLOSE), 0);
  f.AtBox(WM_NCMOUSEMOVE, close, HTCLOSE);
  EXPECT_EQ(f.model.BoxRow(HTCLOSE), 2) << "drawn pressed again over the down box";
  // A press on the icon area clears the down box.
  f.Send(WM_NCLBUTTONDOWN, HTSYSMENU, 10, 10);
  EXPECT_EQ(f.model.DownHit(), 0);
  f.AtBox(WM_NCMOUSEMOVE, close, HTCLOSE);
  EXPECT_EQ(f.model.BoxRow(HTCLOSE), 1);
}

// PressedHit takes the code as sent, but DownHit also needs the point inside that box. Here (300,
// 20) is on the caption while the code says close, so the two differ.
TEST(RoundFrameModel, PressOnBoxCodeOutsideItsRectangleIsNoDownBox) {
  Frame f(kSizeableStyle, false);
  f.Send(WM_NCLBUTTONDOWN, HTCLOSE, 300, 20);
  EXPECT_EQ(f.model.DownHit(), 0);
  EXPECT_EQ(f.model.PressedHit(), HTCLOSE);
}

// On a press the repaint comes before the form's own procedure, the reverse of the order on a
// mouse move.
TEST(RoundFrameModel, CaptionPressAndDrag) {
  Frame f(kSizeableStyle, false);
  EXPECT_EQ(Kinds(f.Send(WM_NCLBUTTONDOWN, HTCAPTION, 300, 20)), "repaint,default");
  EXPECT_EQ(Kinds(f.Send(WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, 599, 399)), "repaint,default");
  // Dragging the caption of a maximized form does nothing.
  f.window.State = wsMaximized;
  // Without the default action the system's move loop does not start, so a maximized window stays
  // put. The repaint is still asked for, since the pressed state changed.
  EXPECT_EQ(Kinds(f.Send(WM_NCLBUTTONDOWN, HTCAPTION, 300, 20)), "repaint");
  EXPECT_EQ(f.model.DownHit(), 0);
}

TEST(RoundFrameModel, DoubleClick) {
  struct Case {
    const char* name;
    uint32_t style;
    TWindowState state;
    int32_t hit;
    std::string actions;
  } cases[] = {
      {"caption of a normal sizeable form maximizes", kSizeableStyle, wsNormal, HTCAPTION, Cmd(SC_MAXIMIZE) + ",repaint"},
      {"caption of a maximized form restores", kSizeableStyle, wsMaximized, HTCAPTION, Cmd(SC_RESTORE) + ",repaint"},
      {"dialog caption does nothing", kDialogStyle, wsNormal, HTCAPTION, ""},
      {"icon does nothing", kSizeableStyle, wsNormal, HTSYSMENU, ""},
      {"box does nothing", kSizeableStyle, wsNormal, HTCLOSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f(c.style, c.style == kDialogStyle);
    f.window.State = c.state;
    // The point is on the caption in every case, so the differing results come from the code, the
    // style and the window state.
    EXPECT_EQ(Kinds(f.Send(WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(c.hit), 300, 20)), c.actions);
  }
}

// Keeps the separator's flag as well, so the result has one entry per menu position.
std::vector<bool> EnabledOf(const TFrameAction& menu) {
  std::vector<bool> out;
  for (const TSysMenuItem& i : menu.Menu) out.push_back(i.Enabled);
  return out;
}

// For the standard menu the flags stand for restore, move, size, minimize, maximize, separator and
// close. Maximized turns off move, size and maximize; minimized leaves restore, maximize and close
// on.
TEST(RoundFrameModel, CaptionMenuStatesByWindowState) {
  struct Case {
    const char* name;
    uint32_t style;
    TWindowState state;
    std::vector<bool> enabled;  // per menu position
  } cases[] = {
      {"sizeable normal", kSizeableStyle, wsNormal, {false, true, true, true, true, true, true}},
      {"sizeable maximized", kSizeableStyle, wsMaximized, {true, false, false, true, false, true, true}},
      {"sizeable minimized", kSizeableStyle, wsMinimized, {true, false, false, false, true, true, true}},
      // A dialog's menu holds move, a separator and close; each is set by
      // its own command.
      {"dialog normal", kDialogStyle, wsNormal, {true, true, true}},
      {"dialog maximized", kDialogStyle, wsMaximized, {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f(c.style, c.style == kDialogStyle);
    f.window.State = c.state;
    TFrameActions a = f.Send(WM_NCRBUTTONDOWN, HTCAPTION, 200, 20);
    // Stops the test here when no menu came, because the lines below read a[0].
    ASSERT_EQ(Kinds(a), "menu");
    // The menu position is in screen coordinates: (200, 20) in the window gives (300, 70).
    EXPECT_EQ(a[0].At.x, kLeft + 200);
    EXPECT_EQ(a[0].At.y, kTop + 20);
    EXPECT_EQ(EnabledOf(a[0]), c.enabled);
  }
}

TEST(RoundFrameModel, OnlyTheCaptionShowsTheMenu) {
  Frame f(kSizeableStyle, false);
  EXPECT_EQ(Kinds(f.Send(WM_NCRBUTTONDOWN, HTSYSMENU, 10, 10)), "");
  EXPECT_EQ(Kinds(f.Send(WM_NCRBUTTONDOWN, HTCLOSE, 560, 20)), "");
  // With no system menu to show, even the caption gives no action.
  f.window.SystemMenu.clear();
  EXPECT_EQ(Kinds(f.Send(WM_NCRBUTTONDOWN, HTCAPTION, 300, 20)), "");
  // A left click on the icon area shows nothing either.
  EXPECT_EQ(Kinds(f.Send(WM_NCLBUTTONUP, HTSYSMENU, 10, 10)), "");
}

TEST(RoundFrameModel, MenuChoiceSendsItsOwnCommand) {
  Frame f(kDialogStyle, true);
  EXPECT_EQ(Kinds(f.model.MenuChosen(SC_CLOSE)), Cmd(SC_CLOSE));
  EXPECT_EQ(Kinds(f.model.MenuChosen(SC_MOVE)), Cmd(SC_MOVE));
  // Command 0 is the separator's and 0x1234 is in neither menu; both are dropped, not passed on as
  // system commands.
  EXPECT_EQ(Kinds(f.model.MenuChosen(0)), "");
  EXPECT_EQ(Kinds(f.model.MenuChosen(0x1234)), "");
}

TEST(RoundFrameModel, LockWithoutLockPictureChangesNothing) {
  Frame f(kSizeableStyle, false);
  // SetLock answers false when it refuses, and the lock stays off. The hit test at the end
  // confirms it: a locked caption would answer HTCLIENT, not go to the default.
  EXPECT_FALSE(f.model.SetLock(true));
  EXPECT_FALSE(f.model.Lock());
  EXPECT_EQ(Kinds(f.Send(WM_NCLBUTTONUP, HTLOCKBOX, 10, 10)), "repaint");
  EXPECT_FALSE(f.model.Lock());
  bool defaulted = false;
  f.HitTest(300, 20, &defaulted);
  EXPECT_TRUE(defaulted);
}

TEST(RoundFrameModel, LockBoxTogglesLockAndStayOnTop) {
  Frame f(kSizeableStyle, false, 600, 400, /*lockPicture=*/true);
  const TRect lock = f.model.LockRect();
  f.AtBox(WM_NCLBUTTONDOWN, lock, HTLOCKBOX);
  EXPECT_EQ(Kinds(f.AtBox(WM_NCLBUTTONUP, lock, HTLOCKBOX)), "ontop,repaint");
  EXPECT_TRUE(f.model.Lock());
  // Locked: the caption is client area, the icon too; boxes still work,
  // minimizing does not.
  EXPECT_EQ(f.HitTest(300, 20), HTCLIENT);
  // With the lock on, the icon area no longer answers HTSYSMENU.
  EXPECT_EQ(f.HitTest(10, 10), HTCLIENT);
  EXPECT_EQ(f.HitTest(560, 20), HTCLOSE);
  // The release still clears the mouse state and repaints, but sends no SC_MINIMIZE. The menu's
  // minimize command is held back in the same way.
  EXPECT_EQ(Kinds(f.AtBox(WM_NCLBUTTONUP, f.model.MinRect(), HTMINBUTTON)), "repaint");
  EXPECT_EQ(Kinds(f.model.MenuChosen(SC_MINIMIZE)), "");
  // No press comes before this release; the lock box toggles on the release alone.
  EXPECT_EQ(Kinds(f.AtBox(WM_NCLBUTTONUP, lock, HTLOCKBOX)), "normal,repaint");
  EXPECT_FALSE(f.model.Lock());
}

TEST(RoundFrameModel, CalcSize) {
  Frame f(kSizeableStyle, false);
  NCCALCSIZE_PARAMS p;
  p.rgrc[0] = TRect{100, 50, 700, 450};
  TMessage m{WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&p), 0};
  EXPECT_EQ(Kinds(f.model.Dispatch(m, f.window)), "");
  // The client area is the window less the frame: left 100 + 7, top 50 + 54, right 700 - 7, bottom
  // 450 - 10. The second rectangle is set to the same values.
  EXPECT_EQ(p.rgrc[0], (TRect{107, 104, 693, 440}));
  EXPECT_EQ(p.rgrc[1], p.rgrc[0]);
  TRect plain{100, 50, 700, 450};
  // With wParam 0, lParam points to a single rectangle, not to the parameter block. The model
  // leaves it untouched and passes the message on.
  TMessage m0{WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&plain), 0};
  EXPECT_EQ(Kinds(f.model.Dispatch(m0, f.window)), "default");
  EXPECT_EQ(plain, (TRect{100, 50, 700, 450}));
}

// A new model counts as inactive. Column 0 of a box picture holds the active looks and column 1
// the inactive ones.
TEST(RoundFrameModel, ActivationTextAndPaint) {
  Frame f(kSizeableStyle, false);
  EXPECT_FALSE(f.model.Active());
  EXPECT_EQ(Kinds(f.Send(WM_NCACTIVATE, 1)), "repaint,default-suppressed");
  EXPECT_EQ(f.model.BoxColumn(), 0);
  f.Send(WM_NCACTIVATE, 0);
  EXPECT_EQ(f.model.BoxColumn(), 1);
  // Here the form's procedure comes first, since it stores the new text that the repaint then
  // shows. Activation asks for the repaint first.
  EXPECT_EQ(Kinds(f.Send(WM_SETTEXT, 0)), "default-suppressed,repaint");
  EXPECT_EQ(Kinds(f.Send(WM_NCPAINT, 1)), "paint");
  EXPECT_EQ(Kinds(f.Send(WM_SIZE, 0)), "default");
  // A minimized form is painted by the system; its activation reaches the
  // form's procedure twice.
  f.window.State = wsMinimized;
  EXPECT_EQ(Kinds(f.Send(WM_NCPAINT, 1)), "default");
  EXPECT_EQ(Kinds(f.Send(WM_NCACTIVATE, 1)), "default,default-suppressed");
}

TEST(RoundFrameModel, CaptionTextRectangle) {
  Frame f(kSizeableStyle, false);
  // From after the icon and a gap of 5 up to the leftmost box.
  EXPECT_EQ(f.model.CaptionTextRect(), (TRect{7 + 75 + 5, 0, 437, 54}));
}

}  // namespace
