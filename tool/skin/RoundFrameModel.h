#pragma once
// The message-driven half of the picture frame, free of any GUI toolkit:
// metrics, box rectangles, hit test, mouse state, the caption menu's states
// and commands. It takes Win32-style messages and answers with the actions
// the window must carry out, in order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vcl/FormTypes.h"
#include "platform/vcl/WinDefs.h"

// The frame's pictures, as far as their sizes matter.
enum class TFramePicture {
  Caption, Left, Right, Bottom, Close, Minimize, Maximize, Restore, Lock, Locked, Icon, Count
};

// The component's own hit code for the lock box.
constexpr int32_t HTLOCKBOX = 22;

// What the window is at the time of a message.
struct TFrameWindow {
  Vcl::TWindowState State = Vcl::wsNormal;
  Vcl::TRect Bounds;  // screen coordinates
  std::vector<Vcl::TSysMenuItem> SystemMenu;
};

enum class TFrameActionKind {
  Repaint,            // paint the whole frame now
  PaintRegion,        // paint the frame clipped to WM_NCPAINT's region (Region)
  Default,            // pass the message to the saved window procedure
  DefaultSuppressed,  // the same, with WS_VISIBLE suppressed meanwhile
  SysCommand,         // Perform WM_SYSCOMMAND with Command
  Close,              // Perform WM_CLOSE
  SetStayOnTop,       // FormStyle fsStayOnTop when StayOnTop, else fsNormal
  ShowMenu            // show Menu at At; the choice goes to MenuChosen
};

struct TFrameAction {
  TFrameActionKind Kind = TFrameActionKind::Repaint;
  Vcl::UINT Command = 0;
  bool StayOnTop = false;
  Vcl::WPARAM Region = 0;
  Vcl::TPoint At;
  std::vector<Vcl::TSysMenuItem> Menu;
};
using TFrameActions = std::vector<TFrameAction>;

class TRoundFrameModel {
 public:
  TRoundFrameModel();

  // Takes the form's window style at construction: the boxes and the
  // metrics it implies. Answers the style to write back, without the
  // system menu and the minimize and maximize boxes.
  uint32_t TakeStyle(uint32_t style);
  // A picture was assigned; the edge pictures set their metric at once.
  void PictureChanged(TFramePicture which, Vcl::TSize size);
  // After loading: every metric comes from the pictures, empty ones included.
  void TakeMetricsFromPictures();
  void CalcBoxRects(int32_t width);
  // Applies only when the lock picture is at least one pixel wide.
  bool SetLock(bool value);

  TFrameActions Dispatch(Vcl::TMessage& m, const TFrameWindow& w);
  // The command chosen from the caption menu, 0 for none.
  TFrameActions MenuChosen(Vcl::UINT command) const;

  // Picture row (0 normal, 1 hot, 2 pressed) and column (0 active, 1
  // inactive) of a caption box.
  int BoxRow(int32_t hit) const;
  int BoxColumn() const { return FActive ? 0 : 1; }
  Vcl::TRect CaptionTextRect() const;

  Vcl::TSize Picture(TFramePicture p) const { return FPictures[static_cast<std::size_t>(p)]; }
  int32_t CaptionHeight() const { return FCaptionHeight; }
  int32_t BottomHeight() const { return FBottomHeight; }
  int32_t LeftWidth() const { return FLeftWidth; }
  int32_t RightWidth() const { return FRightWidth; }
  Vcl::TRect CloseRect() const { return FCloseRect; }
  Vcl::TRect MaxRect() const { return FMaxRect; }
  Vcl::TRect MinRect() const { return FMinRect; }
  Vcl::TRect LockRect() const { return FLockRect; }
  bool Active() const { return FActive; }
  void SetActive(bool v) { FActive = v; }
  bool Lock() const { return FLock; }
  bool HasMinBox() const { return FHasMinBox; }
  bool HasMaxBox() const { return FHasMaxBox; }
  bool HasSysMenu() const { return FHasSysMenu; }
  bool Sizeable() const { return FSizeable; }
  int32_t HotHit() const { return FHotHit; }
  int32_t PressedHit() const { return FPressedHit; }
  int32_t DownHit() const { return FDownHit; }
  int32_t LastMoveHit() const { return FLastMoveHit; }

 private:
  Vcl::TRect BoxRect(TFramePicture p, bool present, int32_t right) const;
  void Repaint(TFrameActions& a, const TFrameWindow& w) const;
  void OnNCCalcSize(Vcl::TMessage& m, TFrameActions& a) const;
  void OnNCPaint(Vcl::TMessage& m, const TFrameWindow& w, TFrameActions& a) const;
  void OnNCActive(Vcl::TMessage& m, const TFrameWindow& w, TFrameActions& a);
  void OnSetText(const TFrameWindow& w, TFrameActions& a) const;
  void OnNCHitTest(Vcl::TMessage& m, const TFrameWindow& w, TFrameActions& a) const;
  void OnNCMouseMove(Vcl::TMessage& m, const TFrameWindow& w, TFrameActions& a);
  void OnNCLMouseDown(Vcl::TMessage& m, const TFrameWindow& w, TFrameActions& a);
  void OnNCLMouseUp(Vcl::TMessage& m, const TFrameWindow& w, TFrameActions& a);
  void OnNCLButtonDblClk(Vcl::TMessage& m, const TFrameWindow& w, TFrameActions& a);
  void OnNCRButtonDown(Vcl::TMessage& m, const TFrameWindow& w, TFrameActions& a) const;

  std::array<Vcl::TSize, static_cast<std::size_t>(TFramePicture::Count)> FPictures{};
  bool FActive = false;
  bool FHasMinBox = true;
  bool FHasMaxBox = true;
  bool FHasSysMenu = true;
  bool FSizeable = true;
  bool FLock = false;
  Vcl::TRect FCloseRect, FMaxRect, FMinRect, FLockRect;
  int32_t FCaptionHeight = 0, FBottomHeight = 0, FLeftWidth = 0, FRightWidth = 0;
  int32_t FHotHit = 0, FPressedHit = 0, FDownHit = 0, FLastMoveHit = 0;
};
