/*
 * Gives a form two nested widgets: a frameless top-level window for the margins and a client
 * widget for the face and child controls. Their Qt events become window messages sent through
 * Perform, so WindowProc and WndProc overrides can draw and operate a frame of their own.
 * RecalcNonClient asks by message where the client area lies and keeps the answer in
 * FClientInWindow, which sizing, hit-testing and ClientRect read. FNCValid marks whether the frame
 * image in FSurface is current. Both widgets hold a plain pointer to the form and must be detached
 * before it goes.
 */
#include "platform/vcl/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/vcl/HeadlessPlatform.h"
#include "platform/vcl/DropFiles.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/SystemMetrics.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/VclWidget.h"

namespace Vcl {

// The top-level window of a form.
class TFormWindow : public QWidget {
 public:
  // Tracking brings moves with no button held. Opaque painting stops Qt from clearing the window
  // first, so paintEvent has to cover it.
  explicit TFormWindow(TForm* form) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FForm(form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }
  void Detach() { FForm = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (FForm) FForm->WindowPaint(this, e->region());
  }
  void resizeEvent(QResizeEvent*) override {
    if (FForm) FForm->WidgetResized(width(), height());
  }
  void moveEvent(QMoveEvent*) override {
    if (FForm) FForm->WidgetMoved(x(), y());
  }
  void showEvent(QShowEvent*) override {
    if (FForm) FForm->WindowShown();
  }
  void changeEvent(QEvent* e) override {
    if (!FForm) return QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) {
      FForm->WindowActivation(isActiveWindow());
    } else if (e->type() == QEvent::WindowStateChange) {
      Qt::WindowStates s = windowState();
      FForm->WindowStateFromSystem(s & Qt::WindowMinimized ? wsMinimized
                                   : s & Qt::WindowMaximized ? wsMaximized : wsNormal);
    }
    QWidget::changeEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    // ClosingBySystem starts the form's own close and answers false, so Qt's close is refused and
    // the form hides itself instead. While the form is already closing, the event is accepted.
    if (!FForm || FForm->ClosingBySystem()) e->accept(); else e->ignore();
  }
  // The client widget takes the client area's events; what arrives here
  // is in the margins, or anywhere while the implicit grab of a press lasts.
  void mouseMoveEvent(QMouseEvent* e) override {
    if (FForm && FForm->ContinueSystemDrag(e->globalPosition().toPoint(), e->buttons())) return;
    NonClient(e, WM_NCMOUSEMOVE);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) NonClient(e, WM_NCLBUTTONDOWN);
    else if (e->button() == Qt::RightButton) NonClient(e, WM_NCRBUTTONDOWN);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The pending drag is dropped before the release is reported, so a plain click on the caption
    // cannot turn into a move.
    if (FForm) FForm->CancelSystemDrag();
    if (e->button() == Qt::LeftButton) NonClient(e, WM_NCLBUTTONUP);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) NonClient(e, WM_NCLBUTTONDBLCLK);
  }
  void leaveEvent(QEvent*) override {
    if (FForm) FForm->Perform(WM_NCMOUSELEAVE, 0, 0);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (FForm && FForm->AcceptFiles() && !LocalFiles(e->mimeData()).empty()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (FForm && FForm->AcceptFiles()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!FForm || !FForm->AcceptFiles()) return;
    std::vector<std::string> paths = LocalFiles(e->mimeData());
    if (paths.empty()) return;
    e->acceptProposedAction();
    FForm->FilesDropped(paths);
  }

 private:
  void NonClient(QMouseEvent* e, UINT msg) {
    e->accept();
    if (!FForm) return;
    QPoint g = e->globalPosition().toPoint();
    LPARAM pt = MakeLParam(g.x(), g.y());
    // Every message is hit-tested at its own point, the release included.
    auto hit = static_cast<int32_t>(FForm->Perform(WM_NCHITTEST, 0, pt));
    // During a grab the pointer can lie over the client area; a release there sends no non-client
    // message.
    if (hit == HTCLIENT) return;
    FForm->Perform(msg, static_cast<WPARAM>(hit), pt);
  }
  // The dropped local files as the file system's bytes.
  static std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data) return paths;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    return paths;
  }
  TForm* FForm;
};

namespace {
// The client area: the form's face and its windowless controls. Mouse
// events here become the form's client messages, never reaching the frame.
class TFormClient : public QWidget {
 public:
  TFormClient(TForm* form, QWidget* parent) : QWidget(parent), FForm(form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }
  void Detach() { FForm = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!FForm || width() <= 0 || height() <= 0) return;
    // The whole face is drawn into an image first, then copied clipped to the damaged region, so
    // handlers of WM_PAINT draw through the device context alone.
    QImage face(size(), QImage::Format_RGB32);
    face.fill(ToQColor(FForm->Color()));
    TDeviceContext dc(&face);
    FForm->Perform(WM_PAINT, reinterpret_cast<WPARAM>(&dc), 0);
    QPainter p(this);
    p.setClipRegion(e->region());
    p.drawImage(0, 0, face);
  }
  void mousePressEvent(QMouseEvent* e) override { Forward(e, e->button() == Qt::LeftButton ? WM_LBUTTONDOWN : e->button() == Qt::RightButton ? WM_RBUTTONDOWN : 0); }
  void mouseReleaseEvent(QMouseEvent* e) override { Forward(e, e->button() == Qt::LeftButton ? WM_LBUTTONUP : e->button() == Qt::RightButton ? WM_RBUTTONUP : 0); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Forward(e, e->button() == Qt::LeftButton ? WM_LBUTTONDBLCLK : 0); }
  void mouseMoveEvent(QMouseEvent* e) override { Forward(e, WM_MOUSEMOVE); }

 private:
  void Forward(QMouseEvent* e, UINT msg) {
    // Accepted even when no message follows, for example for the middle button: an ignored mouse
    // event would go on to the parent window and could be taken for a frame event.
    e->accept();
    if (!FForm || !msg) return;
    QPoint p = e->position().toPoint();
    FForm->Perform(msg, TVclWidget::KeyFlags(e->buttons(), e->modifiers()), MakeLParam(p.x(), p.y()));
  }
  TForm* FForm;
};

// How far, in pixels, a corner's sizing zone reaches along the edges.
constexpr int kCornerGrip = 16;
}  // namespace

std::function<UINT(const std::vector<TSysMenuItem>&, int, int)> TForm::PopupMenuHook;

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, new TFormWindow(this)) {
  // The client widget has to exist before SetBounds below, which places it through
  // RecalcNonClient. In a constructor virtual calls stop at TForm, so a descendant's WM_NCCALCSIZE
  // handling takes effect at a later recalculation, at the latest when the window is shown.
  FClient = new TFormClient(this, FWidget);
  FFont.OnChange = [this](TObject*) {
    if (FWidget) FWidget->setFont(FFont.ToQFont());
  };
  FWidget->setFont(FFont.ToQFont());
  SetVisible(false);
  ColorChanged();
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  // Order matters: a running ShowModal is released, owned components are freed while the form is
  // still whole, and then the widgets lose their pointers to it.
  if (FModalLoop) FModalLoop->quit();
  DestroyComponents();
  if (auto* w = FormWindow()) w->Detach();
  if (auto* c = dynamic_cast<TFormClient*>(FClient.data())) c->Detach();
}

TFormWindow* TForm::FormWindow() const { return static_cast<TFormWindow*>(FWidget.data()); }

QWidget* TForm::ChildHost() const { return FClient; }

void TForm::SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; FStyleRead = false; }
void TForm::SetBorderIcons(TBorderIcons v) { FBorderIcons = v; FStyleRead = false; }

// Derives the style bits from border style and icons on first use and keeps them, so bits changed
// by SetWindowStyle last until one of the two properties is set again. WS_VISIBLE stays out of the
// cache and is read from the widget at each call.
uint32_t TForm::GetWindowStyle() {
  if (!FStyleRead) {
    FStyleRead = true;
    uint32_t s = 0;
    switch (FBorderStyle) {
      case bsNone: break;
      case bsSingle: case bsToolWindow: s |= WS_CAPTION; break;
      case bsSizeable: case bsSizeToolWin: s |= WS_CAPTION | WS_THICKFRAME; break;
      case bsDialog: s |= WS_CAPTION | WS_DLGFRAME; break;
    }
    if (FBorderStyle != bsNone && (FBorderIcons & biSystemMenu)) {
      s |= WS_SYSMENU;
      // Dialog and tool windows carry no minimize or maximize box.
      bool boxes = FBorderStyle == bsSingle || FBorderStyle == bsSizeable;
      if (boxes && (FBorderIcons & biMinimize)) s |= WS_MINIMIZEBOX;
      if (boxes && (FBorderIcons & biMaximize)) s |= WS_MAXIMIZEBOX;
    }
    FStyle = s;
  }
  uint32_t visible = FWidget && FWidget->isVisible() ? WS_VISIBLE : 0;
  return FStyle | visible;
}

void TForm::SetWindowStyle(uint32_t style) {
  // Called for its side effect: it marks the style as read, without which the next GetWindowStyle
  // would overwrite the value stored here.
  GetWindowStyle();
  FStyle = style & ~WS_VISIBLE;
}

void TForm::SetFormStyle(TFormStyle v) {
  if (v == FFormStyle) return;
  FFormStyle = v;
  if (!FWidget) return;
  bool shown = FWidget->isVisible();
  FWidget->setWindowFlag(Qt::WindowStaysOnTopHint, v == fsStayOnTop);
  // Qt hides a window whose flags change, so one that was shown is shown again.
  if (shown) FWidget->show();
}

void TForm::SetWindowState(TWindowState v) {
  FWindowState = v;
  // A hidden window just remembers the state; SetVisible applies it. The state change event coming
  // back stores the value and triggers nothing further.
  if (!FWidget || !FWidget->isVisible()) return;
  switch (v) {
    case wsNormal: FWidget->showNormal(); break;
    case wsMinimized: FWidget->showMinimized(); break;
    case wsMaximized: FWidget->showMaximized(); break;
  }
}

void TForm::WindowStateFromSystem(TWindowState ws) { FWindowState = ws; }

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool resized = AWidth != FWidth || AHeight != FHeight;
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!resized) RecalcNonClient();
}

void TForm::WidgetMoved(int x, int y) { TWinControl::WidgetMoved(x, y); }

void TForm::SetVisible(bool v) {
  TControl::SetVisible(v);
  if (!FWidget) return;
  if (v) {
    // Placement runs when the window is about to appear, not on a repeated call, and before
    // setGeometry, which uses the position it sets.
    if (!FWidget->isVisible()) ApplyPosition();
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
    switch (FWindowState) {
      case wsNormal: FWidget->show(); break;
      case wsMinimized: FWidget->showMinimized(); break;
      case wsMaximized: FWidget->showMaximized(); break;
    }
  } else {
    FWidget->hide();
    if (OnHide) OnHide(this);
  }
}

void TForm::WindowShown() {
  // The first showing reports the size, as a new window's first WM_SIZE.
  if (!FShownOnce) {
    FShownOnce = true;
    Resize();
  }
  RecalcNonClient();
  FNCValid = false;
  DoShow();
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TForm::WindowActivation(bool active) { Perform(WM_NCACTIVATE, active ? 1 : 0, 0); }

TRect TForm::ClientRect() const { return TRect{0, 0, FClientInWindow.Width(), FClientInWindow.Height()}; }

void TForm::SetClientSize(int w, int h) {
  // The frame's share is window minus client and is taken to stay the same: a 320 by 240 window
  // with a 312 by 206 client, asked for 400 by 300, becomes 408 by 334.
  int extraW = FWidth - FClientInWindow.Width();
  int extraH = FHeight - FClientInWindow.Height();
  SetBounds(FLeft, FTop, w + extraW, h + extraH);
}

void TForm::Resize() {
  // Done before the inherited Resize, so that handlers run from there see the new client size.
  RecalcNonClient();
  FNCValid = false;
  TWinControl::Resize();
}

// Sends the window rectangle in screen coordinates and takes back the client area a handler left
// in rgrc[0]. For a form at 100,50 sized 320 by 240 that is 100,50,420,290; a handler that makes
// it 104,80,416,286 gives 4,30,316,236 relative to the window. Unhandled, the client area stays
// the whole window.
void TForm::RecalcNonClient() {
  NCCALCSIZE_PARAMS params;
  params.rgrc[0] = WindowRect();
  params.rgrc[1] = params.rgrc[0];
  params.rgrc[2] = params.rgrc[0];
  Perform(WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&params));
  TRect c = params.rgrc[0];
  c.Left -= FLeft; c.Right -= FLeft; c.Top -= FTop; c.Bottom -= FTop;
  if (c.Right < c.Left) c.Right = c.Left;
  if (c.Bottom < c.Top) c.Bottom = c.Top;
  const bool clientResized = c.Width() != FClientInWindow.Width() || c.Height() != FClientInWindow.Height();
  FClientInWindow = c;
  if (FClient) FClient->setGeometry(c.Left, c.Top, c.Width(), c.Height());
  // Children sit in client coordinates, so a shifted client area of the same size needs no new
  // layout.
  if (clientResized) AlignControls();
  FNCValid = false;
  if (FWidget) FWidget->update();
}

void TForm::ColorChanged() {
  if (FClient) FClient->update();
}

void TForm::Invalidate() {
  // The client area repaints itself; the frame only when asked to.
  if (FWidget) FWidget->update();
  if (FClient) FClient->update();
}

void TForm::Repaint() {
  Invalidate();
  if (FWidget && FWidget->isVisible()) FWidget->repaint();
}

void TForm::WindowPaint(QWidget* w, const QRegion& region) {
  if (!FNCValid) {
    // Set before the message, so a handler that invalidates the frame again is not overruled.
    // Later paints reuse FSurface until FNCValid is cleared.
    FNCValid = true;
    Perform(WM_NCPAINT, 1, 0);
  }
  QPainter p(w);
  p.setClipRegion(region);
  p.drawImage(0, 0, FSurface);
}

void TForm::SetWindowRgn(const QRegion* region) {
  FHasRegion = region != nullptr;
  FRegion = region ? *region : QRegion();
  if (!FWidget || IsHeadlessPlatform()) return;
  if (region) FWidget->setMask(*region); else FWidget->clearMask();
  FWidget->update();
}

// OnCloseQuery can stop the close before anything has changed. FClosing is held while the window
// hides, so a close event arriving then is accepted instead of starting another close. A modal
// form without a result ends with mrCancel, and closing the main form ends the application.
void TForm::Close() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  if (!can) return;
  FClosing = true;
  if (FModalLoop && FModalResult == mrNone) FModalResult = mrCancel;
  SetVisible(false);
  FClosing = false;
  if (FModalLoop) FModalLoop->quit();
  if (Application && Application->MainForm() == this) Application->Terminate();
}

void TForm::SetModalResult(TModalResult v) {
  FModalResult = v;
  if (FModalLoop && v != mrNone) FModalLoop->quit();
}

TModalResult TForm::ShowModal() {
  if (!FWidget || FModalLoop) throw Exception("Cannot make a visible window modal");
  // Reset before Show, because an OnShow handler may already set a result or close the form. The
  // loop pointer is still null then; the condition of the loop below catches both cases, and the
  // loop is not entered.
  FModalResult = mrNone;
  FWidget->setWindowModality(Qt::ApplicationModal);
  Show();
  if (!IsHeadlessPlatform()) {
    FWidget->raise();
    FWidget->activateWindow();
  }
  // A quit may bring no result; the loop is entered again as long as the form stays visible.
  QEventLoop loop;
  FModalLoop = &loop;
  // A form freed while modal quits the loop from its destructor; nothing
  // of it may be touched afterwards.
  QPointer<QWidget> alive(FWidget);
  while (alive && FModalResult == mrNone && FWidget->isVisible()) loop.exec(QEventLoop::DialogExec);
  if (!alive) return mrCancel;
  FModalLoop = nullptr;
  if (FModalResult == mrNone) FModalResult = mrCancel;
  FClosing = true;
  SetVisible(false);
  FClosing = false;
  FWidget->setWindowModality(Qt::NonModal);
  return FModalResult;
}

// Centres the form in an area. An owner that is no form falls back to the main form, and a hidden
// form or this one to the screen. In an area of 1920 by 1040 at 0,0 a form of 320 by 240 goes to
// 800,400.
void TForm::ApplyPosition() {
  QRect area;
  switch (FPosition) {
    case poDesigned:
      return;
    case poScreenCenter:
      if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TForm* around = FPosition == poOwnerFormCenter ? dynamic_cast<TForm*>(Owner()) : nullptr;
      if (!around && Application) around = Application->MainForm();
      if (around && around != this && around->Visible()) {
        area = QRect(around->Left(), around->Top(), around->Width(), around->Height());
      } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
      }
      break;
    }
  }
  if (area.isEmpty()) return;
  SetBounds(area.left() + (area.width() - FWidth) / 2, area.top() + (area.height() - FHeight) / 2, FWidth, FHeight);
}

void TForm::SetMinimumSize(int w, int h) {
  if (FWidget) FWidget->setMinimumSize(w, h);
}

void TForm::SetAcceptFiles(bool v) {
  FAcceptFiles = v;
  if (FWidget) FWidget->setAcceptDrops(v);
  // A child that takes no drops lets them pass to its parent, the window, which has the handlers.
  if (FClient) FClient->setAcceptDrops(false);
}

void TForm::FilesDropped(const std::vector<std::string>& paths) {
  // Posted: the handler shows modal dialogs, and the drag source must not
  // wait on them.
  HDROP drop = NewDrop(paths);
  // The form may be freed before the timer fires, so the widget pointer stands guard for it. The
  // drop handle has to be released on either path: here when the form is gone, otherwise by
  // whoever ends WM_DROPFILES.
  QPointer<QWidget> alive(FWidget);
  QTimer::singleShot(0, qApp, [this, alive, drop] {
    if (!alive) {
      DragFinish(drop);
      return;
    }
    CallGuarded([&] { Perform(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0); });
  });
}

bool TForm::ClosingBySystem() {
  if (FClosing) return true;
  // A close asked for by the window system goes through the message path.
  Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
  return false;
}

// Command 0 marks a separator. TrackPopupMenu strips the ampersand and the shortcut after the tab,
// so the last item shows as "Close".
std::vector<TSysMenuItem> TForm::GetSystemMenu() const {
  switch (FBorderStyle) {
    case bsNone: return {};
    case bsDialog:
    case bsToolWindow:
      return {{SC_MOVE, "&Move"}, {0, ""}, {SC_CLOSE, "&Close\tAlt+F4"}};
    default:
      return {{SC_RESTORE, "&Restore"}, {SC_MOVE, "&Move"}, {SC_SIZE, "&Size"},
              {SC_MINIMIZE, "Mi&nimize"}, {SC_MAXIMIZE, "Ma&ximize"}, {0, ""},
              {SC_CLOSE, "&Close\tAlt+F4"}};
  }
}

UINT TForm::TrackPopupMenu(const std::vector<TSysMenuItem>& items, int x, int y) {
  if (PopupMenuHook) return PopupMenuHook(items, x, y);
  QMenu menu(FWidget);
  for (const TSysMenuItem& item : items) {
    if (item.Command == 0) { menu.addSeparator(); continue; }
    QAction* a = menu.addAction(QString::fromUtf8(item.Text).remove('&').section('\t', 0, 0));
    a->setData(static_cast<uint>(item.Command));
    a->setEnabled(item.Enabled);
  }
  QAction* chosen = menu.exec(QPoint(x, y));
  return chosen ? chosen->data().toUInt() : 0;
}

// Starts the move or resize prepared by WM_NCLBUTTONDOWN once the pointer has gone far enough.
// With a drag distance of 10, a press at 200,10 and a move to 204,13 counts 7 and still waits.
// FDragHit is cleared before the attempt, so one press starts at most one drag.
bool TForm::ContinueSystemDrag(QPoint global, Qt::MouseButtons buttons) {
  if (!FDragHit) return false;
  if (!(buttons & Qt::LeftButton)) {
    FDragHit = 0;
    return false;
  }
  if ((global - FDragStart).manhattanLength() < QApplication::startDragDistance()) return false;
  const int32_t hit = FDragHit;
  FDragHit = 0;
  QWindow* win = FWidget ? FWidget->windowHandle() : nullptr;
  if (!win) return false;
  if (hit == HTCAPTION) return win->startSystemMove();
  Qt::Edges e;
  if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) e |= Qt::LeftEdge;
  if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) e |= Qt::RightEdge;
  if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) e |= Qt::TopEdge;
  if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) e |= Qt::BottomEdge;
  return win->startSystemResize(e);
}

// Takes window coordinates and tests the client area, then the sizing edges, then caption and
// border. Take a resizable 320 by 240 window with client area 4,30,316,236 and a frame of 4: 10,2
// is HTTOPLEFT, 2,100 is HTLEFT, and 100,10 is below the top edge but above the client area, so
// HTCAPTION. A maximized window has no sizing edges.
int32_t TForm::DefaultHitTest(int x, int y) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return HTNOWHERE;
  const TRect& c = FClientInWindow;
  if (PtInRect(c, TPoint{x, y})) return HTCLIENT;
  bool sizeable = (GetWindowStyle() & WS_THICKFRAME) && FWindowState == wsNormal;
  if (sizeable) {
    const int frame = GetSystemMetrics(SM_CYFRAME);
    // At least one pixel on each side stays a sizing edge beside the caption, even when the client
    // area spans the full width.
    bool left = x < std::max(c.Left, 1), right = x >= std::min(c.Right, FWidth - 1);
    bool top = y < frame, bottom = y >= std::min(c.Bottom, FHeight - 1);
    bool nearLeft = x < kCornerGrip, nearRight = x >= FWidth - kCornerGrip;
    bool nearTop = y < kCornerGrip, nearBottom = y >= FHeight - kCornerGrip;
    if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  if (y < c.Top) return HTCAPTION;
  return HTBORDER;
}

void TForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_NCCALCSIZE:
      // No frame of the form's own: the client area is the whole window.
      m.Result = 0;
      return;
    case WM_NCHITTEST:
      m.Result = DefaultHitTest(LParamX(m.LParam) - FLeft, LParamY(m.LParam) - FTop);
      return;
    case WM_NCPAINT:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCMOUSELEAVE:
      m.Result = 0;
      return;
    case WM_NCACTIVATE:
      m.Result = 1;
      return;
    case WM_NCLBUTTONDOWN: {
      // Moving or sizing starts once the pointer moves with the button
      // held, so that a double click on the caption still arrives.
      auto hit = static_cast<int32_t>(m.WParam);
      // Relies on the sizing codes from HTLEFT to HTBOTTOMRIGHT being consecutive.
      if (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)) {
        FDragHit = hit;
        FDragStart = QPoint(LParamX(m.LParam), LParamY(m.LParam));
      }
      return;
    }
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command: 0xF012 is handled as SC_MOVE, 0xF010.
      switch (static_cast<UINT>(m.WParam) & 0xFFF0) {
        case SC_MAXIMIZE: SetWindowState(wsMaximized); break;
        case SC_MINIMIZE: SetWindowState(wsMinimized); break;
        case SC_RESTORE: SetWindowState(wsNormal); break;
        case SC_CLOSE: Perform(WM_CLOSE, 0, 0); break;
        case SC_MOVE:
          if (FWidget && FWidget->windowHandle()) FWidget->windowHandle()->startSystemMove();
          break;
        case SC_SIZE:
          if (FWidget && FWidget->windowHandle())
            FWidget->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
          break;
        default: break;
      }
      return;
    case WM_CLOSE:
      Close();
      return;
    // A handler that takes the files must not pass the message on, as the handle is released here.
    case WM_DROPFILES:
      // Nobody took the files.
      DragFinish(reinterpret_cast<HDROP>(m.WParam));
      return;
    case WM_SETTEXT:
      // Inherited first, since Caption() has the new text afterwards.
      TWinControl::WndProc(m);
      if (FWidget) FWidget->setWindowTitle(Caption());
      return;
    case WM_PAINT:
      // Into a given context (the client area's, or a transparent child's
      // asking for its background): the form's face and windowless controls.
      if (m.WParam) {
        auto dc = reinterpret_cast<HDC>(m.WParam);
        TCanvas c;
        c.SetHandle(dc);
        c.Brush.SetColor(Color());
        c.FillRect(ClientRect());
        PaintGraphicControls(dc);
      }
      return;
    case WM_ERASEBKGND:
      // Erasing into another control's context (its parent painting).
      if (m.WParam) {
        TCanvas c;
        c.SetHandle(reinterpret_cast<HDC>(m.WParam));
        c.Brush.SetColor(Color());
        c.FillRect(ClientRect());
      }
      m.Result = 1;
      return;
    default:
      TWinControl::WndProc(m);
  }
}

}  // namespace Vcl
