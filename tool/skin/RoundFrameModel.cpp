/*
 * Decides how a picture-framed form answers its non-client messages, and returns the work as a
 * list of actions instead of doing it. Dispatch picks the handler for a message; the handlers
 * update the active, hover, press and lock state, write the message's result where they answer it
 * themselves, and queue the rest. Hit testing uses the rectangles from CalcBoxRects, which in turn
 * needs the style flags, the picture sizes and the edge widths, so these have to be set
 * beforehand.
 */
#include "tool/skin/RoundFrameModel.h"

#include "platform/vcl/SystemMetrics.h"

using namespace Vcl;

namespace {
// Relies on the eight sizing codes, four edges and four corners, being consecutive in the Windows
// headers.
bool IsSizingHit(int32_t h) { return h >= HTLEFT && h <= HTBOTTOMRIGHT; }

TFrameAction Act(TFrameActionKind k) {
  TFrameAction a;
  a.Kind = k;
  return a;
}

TFrameAction SysCommand(UINT cmd) {
  TFrameAction a = Act(TFrameActionKind::SysCommand);
  a.Command = cmd;
  return a;
}
}  // namespace

TRoundFrameModel::TRoundFrameModel() {
  // System sizes serve as edge widths until pictures supply their own.
  FCaptionHeight = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
  FBottomHeight = GetSystemMetrics(SM_CYFRAME);
  FLeftWidth = FRightWidth = GetSystemMetrics(SM_CXFRAME);
}

// Remembers the box bits and returns the style without them, so that the system no longer provides
// those boxes itself. The sizing border bit is remembered but stays in the style.
uint32_t TRoundFrameModel::TakeStyle(uint32_t style) {
  FSizeable = style & WS_THICKFRAME;
  FHasMinBox = style & WS_MINIMIZEBOX;
  FHasMaxBox = style & WS_MAXIMIZEBOX;
  FHasSysMenu = style & WS_SYSMENU;
  if (!FSizeable) {
    FCaptionHeight = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME);
    FBottomHeight = GetSystemMetrics(SM_CYDLGFRAME);
    FLeftWidth = FRightWidth = GetSystemMetrics(SM_CXDLGFRAME);
  }
  return style & ~(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

void TRoundFrameModel::PictureChanged(TFramePicture which, TSize size) {
  FPictures[static_cast<std::size_t>(which)] = size;
  switch (which) {
    // An edge takes half of its picture: a caption bitmap 60 high makes a bar 30 high. The sizes
    // of the other pictures are only stored, for the next calculation of the boxes.
    case TFramePicture::Caption: FCaptionHeight = size.cy / 2; break;
    case TFramePicture::Left: FLeftWidth = size.cx / 2; break;
    case TFramePicture::Right: FRightWidth = size.cx / 2; break;
    case TFramePicture::Bottom: FBottomHeight = size.cy / 2; break;
    default: break;
  }
}

// Sets all four edges, whether or not their pictures changed; an edge whose stored size is zero
// loses its system width here.
void TRoundFrameModel::TakeMetricsFromPictures() {
  FCaptionHeight = Picture(TFramePicture::Caption).cy / 2;
  FLeftWidth = Picture(TFramePicture::Left).cx / 2;
  FRightWidth = Picture(TFramePicture::Right).cx / 2;
  FBottomHeight = Picture(TFramePicture::Bottom).cy / 2;
}

// A box picture is a grid of two columns and three rows, and the box is one cell of it, centred in
// the caption. A 40 by 60 picture in a bar 30 high gives a 20 by 20 box with its top at 5; with
// the right edge at 380 it spans 360 to 380. An absent box has no area and so can't be hit.
TRect TRoundFrameModel::BoxRect(TFramePicture p, bool present, int32_t right) const {
  const int32_t h = Picture(p).cy / 3, w = Picture(p).cx / 2;
  const int32_t top = (FCaptionHeight - h) / 2;
  if (!present) return TRect{right, top, right, top};
  return TRect{right - w, top, right, top + h};
}

// Lays the boxes out from right to left, each starting from the one before. With width 400, gap 4
// and boxes 20 wide, close spans 372 to 392 and maximize 348 to 368. Without a maximize box, its
// empty rectangle sits at 372 and minimize takes 348 to 368, so no hole is left.
void TRoundFrameModel::CalcBoxRects(int32_t width) {
  const int32_t gap = FLeftWidth;
  FCloseRect = BoxRect(TFramePicture::Close, FHasSysMenu, width - 2 * gap);
  // An absent box sits empty at the left edge of the one before it.
  auto next = [&](const TRect& prev, TFramePicture p, bool present) {
    return BoxRect(p, present, present ? prev.Left - gap : prev.Left);
  };
  FMaxRect = next(FCloseRect, TFramePicture::Maximize, FHasMaxBox);
  FMinRect = next(FMaxRect, TFramePicture::Minimize, FHasMinBox);
  const TSize lock = Picture(TFramePicture::Lock);
  // No style bit exists for the lock box; it is there when its picture is large enough for a cell
  // of at least one pixel.
  FLockRect = next(FMinRect, TFramePicture::Lock, lock.cx / 2 > 0 && lock.cy / 3 > 0);
}

// Returns whether the value was taken, so that the caller changes the form's style only together
// with the lock.
bool TRoundFrameModel::SetLock(bool value) {
  if (Picture(TFramePicture::Lock).cx < 1) return false;
  FLock = value;
  return true;
}

// Row 2 is pressed, 1 hovered and 0 at rest. After a press on close, moving to minimize gives
// close row 0 and minimize row 1; moving back gives close row 2 again, because FDownHit still
// remembers where the button went down.
int TRoundFrameModel::BoxRow(int32_t hit) const {
  if (hit == FPressedHit || (hit == FHotHit && hit == FDownHit)) return 2;
  if (hit == FHotHit) return 1;
  return 0;
}

TRect TRoundFrameModel::CaptionTextRect() const {
  // The lock rectangle is the last one laid out, so its left edge bounds the text even when some
  // boxes are absent. With a left edge of 4 and an icon 16 wide, the text starts at 25.
  return TRect{FLeftWidth + Picture(TFramePicture::Icon).cx + 5, 0, FLockRect.Left, FCaptionHeight};
}

void TRoundFrameModel::Repaint(TFrameActions& a, const TFrameWindow& w) const {
  // A minimized form is the system's to paint: its message goes on instead.
  a.push_back(Act(w.State == wsMinimized ? TFrameActionKind::Default : TFrameActionKind::Repaint));
}

// The caller must run the actions in list order. An empty list means that the message ends here
// and the old window procedure doesn't see it.
TFrameActions TRoundFrameModel::Dispatch(TMessage& m, const TFrameWindow& w) {
  TFrameActions a;
  switch (m.Msg) {
    case WM_SETTEXT: OnSetText(w, a); break;
    case WM_NCCALCSIZE: OnNCCalcSize(m, a); break;
    case WM_NCHITTEST: OnNCHitTest(m, w, a); break;
    case WM_NCPAINT: OnNCPaint(m, w, a); break;
    case WM_NCACTIVATE: OnNCActive(m, w, a); break;
    case WM_NCMOUSEMOVE: OnNCMouseMove(m, w, a); break;
    case WM_NCLBUTTONDOWN: OnNCLMouseDown(m, w, a); break;
    case WM_NCLBUTTONUP: OnNCLMouseUp(m, w, a); break;
    case WM_NCLBUTTONDBLCLK: OnNCLButtonDblClk(m, w, a); break;
    case WM_NCRBUTTONDOWN: OnNCRButtonDown(m, w, a); break;
    default: a.push_back(Act(TFrameActionKind::Default)); break;
  }
  return a;
}

void TRoundFrameModel::OnNCCalcSize(TMessage& m, TFrameActions& a) const {
  // Only with WParam 1 does LParam point to the parameter block; otherwise the default handling
  // answers.
  if (m.WParam != 1) {
    a.push_back(Act(TFrameActionKind::Default));
    return;
  }
  auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
  if (!p) return;
  // The first rectangle comes in as the new window and goes out as the client area. A window of 0,
  // 0, 400, 300 with a caption of 30 and edges of 4 leaves 4, 30, 396, 296.
  TRect& r = p->rgrc[0];
  r.Left += FLeftWidth;
  r.Top += FCaptionHeight;
  r.Right -= FRightWidth;
  r.Bottom -= FBottomHeight;
  p->rgrc[1] = r;
  m.Result = 0;
}

void TRoundFrameModel::OnNCPaint(TMessage& m, const TFrameWindow& w, TFrameActions& a) const {
  if (w.State == wsMinimized) {
    a.push_back(Act(TFrameActionKind::Default));
    return;
  }
  TFrameAction p = Act(TFrameActionKind::PaintRegion);
  // The value is passed on untouched, as it can be a marker for the whole window instead of a
  // region.
  p.Region = m.WParam;
  a.push_back(p);
  m.Result = 0;
}

void TRoundFrameModel::OnNCActive(TMessage& m, const TFrameWindow& w, TFrameActions& a) {
  // The state changes before the repaint is carried out, so the frame is drawn with the new one.
  // The default handling still has to run for the message's result.
  FActive = m.WParam != 0;
  Repaint(a, w);
  a.push_back(Act(TFrameActionKind::DefaultSuppressed));
}

void TRoundFrameModel::OnSetText(const TFrameWindow& w, TFrameActions& a) const {
  // The default handling comes first here because it stores the new text, which the repaint then
  // reads.
  a.push_back(Act(TFrameActionKind::DefaultSuppressed));
  Repaint(a, w);
}

void TRoundFrameModel::OnNCHitTest(TMessage& m, const TFrameWindow& w, TFrameActions& a) const {
  // The message carries screen coordinates, the boxes are relative to the window: with the window
  // at 100, 50, the point 480, 60 becomes 380, 10.
  const TPoint p{LParamX(m.LParam) - w.Bounds.Left, LParamY(m.LParam) - w.Bounds.Top};
  const int32_t iconX = GetSystemMetrics(SM_CXSMICON), iconY = GetSystemMetrics(SM_CYSMICON);
  // The order of the tests matters. The boxes come before the locked caption, so they keep working
  // while locked; the rest of the bar then counts as client area, which keeps the form from being
  // dragged by it. The icon is tested after that and so gives no system menu code there while
  // locked.
  int32_t code = 0;
  if (PtInRect(FCloseRect, p)) code = HTCLOSE;
  else if (PtInRect(FMinRect, p) && FHasMinBox) code = HTMINBUTTON;
  else if (PtInRect(FMaxRect, p) && FHasMaxBox) code = HTMAXBUTTON;
  else if (PtInRect(FLockRect, p)) code = HTLOCKBOX;
  else if (FLock && PtInRect(TRect{0, 0, w.Bounds.Width(), FCaptionHeight}, p)) code = HTCLIENT;
  else if (PtInRect(TRect{FLeftWidth, 5, FLeftWidth + iconX, 5 + iconY}, p)) code = HTSYSMENU;
  if (code) m.Result = code; else a.push_back(Act(TFrameActionKind::Default));
}

void TRoundFrameModel::OnNCMouseMove(TMessage& m, const TFrameWindow& w, TFrameActions& a) {
  const auto h = static_cast<int32_t>(m.WParam);
  // Edges and a movable caption still need the system's handling; a maximized form's caption does
  // not get it.
  if (IsSizingHit(h) || (h == HTCAPTION && w.State != wsMaximized)) a.push_back(Act(TFrameActionKind::Default));
  FHotHit = h;
  FPressedHit = 0;
  // Moves within one area arrive in great number, so the frame is redrawn only when the hit code
  // changes.
  if (h != FLastMoveHit) {
    Repaint(a, w);
    FLastMoveHit = h;
  }
}

void TRoundFrameModel::OnNCLMouseDown(TMessage& m, const TFrameWindow& w, TFrameActions& a) {
  const auto h = static_cast<int32_t>(m.WParam);
  FPressedHit = FHotHit = h;
  Repaint(a, w);
  // The system starts its own moving or sizing from this message, so it must get it. Presses
  // elsewhere stop here, which keeps the system from tracking the boxes itself.
  if (IsSizingHit(h) || (h == HTCAPTION && w.State != wsMaximized)) {
    a.push_back(Act(TFrameActionKind::Default));
    return;
  }
  const TPoint p{LParamX(m.LParam) - w.Bounds.Left, LParamY(m.LParam) - w.Bounds.Top};
  const TRect* box = h == HTCLOSE ? &FCloseRect : h == HTMINBUTTON ? &FMinRect
                   : h == HTMAXBUTTON ? &FMaxRect : h == HTLOCKBOX ? &FLockRect : nullptr;
  // Set only when the point really lies in the box the code names; otherwise zero, so that no box
  // looks held down later.
  FDownHit = (box && PtInRect(*box, p)) ? h : 0;
}

void TRoundFrameModel::OnNCLMouseUp(TMessage& m, const TFrameWindow& w, TFrameActions& a) {
  switch (static_cast<int32_t>(m.WParam)) {
    case HTCLOSE:
      a.push_back(Act(TFrameActionKind::Close));
      return;
    case HTMAXBUTTON:
      // Anything but a normal window is restored, a minimized one included.
      a.push_back(SysCommand(w.State == wsNormal ? SC_MAXIMIZE : SC_RESTORE));
      break;
    case HTMINBUTTON:
      // A locked form can't be minimized from its box; MenuChosen keeps the same rule for the
      // menu.
      if (!FLock) a.push_back(SysCommand(SC_MINIMIZE));
      break;
    case HTLOCKBOX:
      // The same condition as in SetLock, so clicking can't lock a form that has no lock picture.
      if (Picture(TFramePicture::Lock).cx >= 1) {
        FLock = !FLock;
        TFrameAction s = Act(TFrameActionKind::SetStayOnTop);
        s.StayOnTop = FLock;
        a.push_back(s);
      }
      break;
    default:
      return;
  }
  FPressedHit = FHotHit = FDownHit = 0;
  Repaint(a, w);
}

void TRoundFrameModel::OnNCLButtonDblClk(TMessage& m, const TFrameWindow& w, TFrameActions& a) {
  // Only sizeable forms toggle on a double click; elsewhere the message is dropped.
  if (m.WParam != static_cast<WPARAM>(HTCAPTION) || !FSizeable) return;
  a.push_back(SysCommand(w.State == wsMaximized ? SC_RESTORE : SC_MAXIMIZE));
  FPressedHit = FHotHit = 0;
  Repaint(a, w);
}

namespace {
// Which commands the caption menu offers in each window state.
bool MenuCommandEnabled(UINT cmd, TWindowState s) {
  switch (cmd) {
    case SC_RESTORE: return s != wsNormal;
    case SC_MOVE:
    case SC_SIZE: return s == wsNormal;
    case SC_MINIMIZE: return s != wsMinimized;
    case SC_MAXIMIZE: return s != wsMaximized;
    default: return true;
  }
}

// Keeps the menu code to the standard commands: other items keep their enabled state when the menu
// is shown, and choosing one of them, or nothing, leads to no action.
bool IsFrameCommand(UINT cmd) {
  return cmd == SC_RESTORE || cmd == SC_MOVE || cmd == SC_SIZE || cmd == SC_MINIMIZE ||
         cmd == SC_MAXIMIZE || cmd == SC_CLOSE;
}
}  // namespace

void TRoundFrameModel::OnNCRButtonDown(TMessage& m, const TFrameWindow& w, TFrameActions& a) const {
  if (m.WParam != static_cast<WPARAM>(HTCAPTION) || w.SystemMenu.empty()) return;
  TFrameAction show = Act(TFrameActionKind::ShowMenu);
  // Left in screen coordinates, unlike in the hit tests, since the menu is placed on the screen.
  show.At = TPoint{LParamX(m.LParam), LParamY(m.LParam)};
  show.Menu = w.SystemMenu;
  // States go by each item's own command, so that a menu other than the
  // standard one (a dialog's) is greyed by meaning, not by position.
  for (TSysMenuItem& item : show.Menu)
    if (IsFrameCommand(item.Command)) item.Enabled = MenuCommandEnabled(item.Command, w.State);
  a.push_back(show);
}

TFrameActions TRoundFrameModel::MenuChosen(UINT command) const {
  TFrameActions a;
  if (!IsFrameCommand(command)) return a;
  // The menu may still offer this command while the form is locked, so it is refused at this
  // point.
  if (command == SC_MINIMIZE && FLock) return a;
  a.push_back(SysCommand(command));
  return a;
}
