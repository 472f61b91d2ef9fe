#pragma once
#include <QRegion>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/FormTypes.h"
#include "platform/vcl/TFont.h"
#include "platform/vcl/TWinControl.h"

class QEventLoop;

namespace Vcl {

class TFormWindow;

// A top-level form on a frameless Qt window. The window's margins around
// the client widget are the non-client area: their size comes from
// WM_NCCALCSIZE, their pixels from WM_NCPAINT into the window surface, and
// mouse events there become the non-client messages (hit test first).
// With nothing hooked, a form has no margins at all.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  TFont* Font() { return &FFont; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons v);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle v);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState v);

  // The window style (GWL_STYLE), formed from the border settings when first
  // read, as creating the window does.
  uint32_t GetWindowStyle();
  void SetWindowStyle(uint32_t style);

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetVisible(bool v) override;
  TRect ClientRect() const override;
  void SetClientSize(int w, int h);
  // The client area in window coordinates.
  TRect ClientInWindow() const { return FClientInWindow; }
  TRect WindowRect() const { return TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  QWidget* ChildHost() const override;

  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  void Close();

  // Shows the form application-modal and runs events until a modal result
  // is set or the form closes (which answers mrCancel); then hides it.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v);
  bool IsModal() const { return FModalLoop != nullptr; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  // The smallest outer size the user can size the window to.
  void SetMinimumSize(int w, int h);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; }

  // Files dropped on the window arrive as WM_DROPFILES (an HDROP in
  // WParam), posted so that the drop itself has returned to its source.
  void SetAcceptFiles(bool v);
  bool AcceptFiles() const { return FAcceptFiles; }
  void FilesDropped(const std::vector<std::string>& paths);
  // Asks for a new non-client size calculation (a frame change).
  void RecalcNonClient();
  // Sets the window region; nullptr removes it.
  void SetWindowRgn(const QRegion* region);
  const QRegion& WindowRegion() const { return FRegion; }
  bool HasWindowRegion() const { return FHasRegion; }
  // A context on the whole window, non-client area included.
  HDC GetWindowDC() { return GetDC(); }

  std::vector<TSysMenuItem> GetSystemMenu() const;
  // Shows the menu at a screen point and waits; answers the chosen command
  // or 0. Tests replace the pop-up through PopupMenuHook.
  UINT TrackPopupMenu(const std::vector<TSysMenuItem>& items, int x, int y);
  static std::function<UINT(const std::vector<TSysMenuItem>&, int, int)> PopupMenuHook;

  void Invalidate() override;
  void Repaint() override;

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  std::function<void(TObject* Sender, bool& CanClose)> OnCloseQuery;

  // Called by the window; not for the form's users.
  void WindowPaint(QWidget* w, const QRegion& region);
  void WindowShown();
  void WindowActivation(bool active);
  void WindowStateFromSystem(TWindowState ws);
  void WidgetMoved(int x, int y) override;
  bool ClosingBySystem();
  // A press on the caption or a border waits for the pointer to move
  // before the window system moves or sizes the window.
  bool ContinueSystemDrag(QPoint global, Qt::MouseButtons buttons);
  void CancelSystemDrag() { FDragHit = 0; }

 protected:
  void WndProc(TMessage& Message) override;
  void Resize() override;
  void ColorChanged() override;
  virtual void DoShow();
  int32_t DefaultHitTest(int x, int y);

 private:
  TFormWindow* FormWindow() const;
  void ApplyPosition();
  QPointer<QWidget> FClient;
  TModalResult FModalResult = mrNone;
  QEventLoop* FModalLoop = nullptr;
  TPosition FPosition = poDesigned;
  bool FShowHint = false;
  bool FAcceptFiles = false;
  TFont FFont;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = fsNormal;
  TWindowState FWindowState = wsNormal;
  bool FStyleRead = false;
  uint32_t FStyle = 0;
  TRect FClientInWindow;
  QRegion FRegion;
  bool FHasRegion = false;
  bool FNCValid = false;
  bool FClosing = false;
  bool FShownOnce = false;
  int32_t FDragHit = 0;
  QPoint FDragStart;
};

}  // namespace Vcl
