/*
 * Joins three parts into one component: the pictures, a model that decides how the frame reacts,
 * and a painter that draws it. The picture setters keep the model's sizes in step with the
 * bitmaps, while the other settings are read each time the frame is drawn or shaped. The form's
 * messages and events come in through the public handlers, which are installed during loading and
 * not at design time.
 */
#pragma once
#include <functional>

#include "platform/vcl/TBitmap.h"
#include "platform/vcl/TComponent.h"
#include "platform/vcl/TFont.h"
#include "platform/vcl/TForm.h"
#include "tool/skin/RoundFrameModel.h"
#include "tool/skin/RoundFramePainter.h"

// Replaces its owner form's frame by one composed of pictures: caption bar
// with icon, text and boxes, picture edges, and rounded window corners.
// It hooks the form's OnResize, OnShow and WindowProc when loaded and puts
// them back when destroyed.
class TRoundFormEx : public Vcl::TComponent {
 public:
  explicit TRoundFormEx(Vcl::TComponent* AOwner);
  ~TRoundFormEx() override;

  int Radius() const { return FRadius; }
  // An unchanged value is ignored. At design time the value is only stored, and the form keeps its
  // shape.
  void SetRadius(int value);
  Vcl::TColor InactiveFontColor() const { return FInactiveFontColor; }
  void SetInactiveFontColor(Vcl::TColor c) { FInactiveFontColor = c; }
  bool Lock() const { return FModel.Lock(); }
  // Has no effect while the lock picture is empty; otherwise it also makes the form stay on top,
  // or ends that.
  void SetLock(bool value);
  bool ButtonTransparent() const { return FButtonTransparent; }
  void SetTransparent(bool value) { FButtonTransparent = value; }
  Vcl::TFont* CaptionFont() { return &FCaptionFont; }
  void SetFont(const Vcl::TFont* font) { FCaptionFont.Assign(font); }

  const Vcl::TBitmap& CaptionGraph() const { return FPictures.Caption; }
  const Vcl::TBitmap& LeftGraph() const { return FPictures.Left; }
  const Vcl::TBitmap& RightGraph() const { return FPictures.Right; }
  const Vcl::TBitmap& BottomGraph() const { return FPictures.Bottom; }
  const Vcl::TBitmap& CloseGraph() const { return FPictures.Close; }
  const Vcl::TBitmap& MinimizeGraph() const { return FPictures.Minimize; }
  const Vcl::TBitmap& MaximizeGraph() const { return FPictures.Maximize; }
  const Vcl::TBitmap& RestoreGraph() const { return FPictures.Restore; }
  const Vcl::TBitmap& LockGraph() const { return FPictures.Lock; }
  const Vcl::TBitmap& LockedGraph() const { return FPictures.Locked; }
  const Vcl::TBitmap& IconGraph() const { return FPictures.Icon; }
  // Each setter pairs a bitmap with its own model slot. A mismatched pair would give the frame the
  // measurements of another picture, so a new picture needs both a field and an enum value.
  void SetTopBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Caption, TFramePicture::Caption, b); }
  void SetLeftBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Left, TFramePicture::Left, b); }
  void SetRightBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Right, TFramePicture::Right, b); }
  void SetBottomBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Bottom, TFramePicture::Bottom, b); }
  void SetCloseBoxBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Close, TFramePicture::Close, b); }
  void SetMinimizeBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Minimize, TFramePicture::Minimize, b); }
  void SetMaximizeBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Maximize, TFramePicture::Maximize, b); }
  void SetRestoreBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Restore, TFramePicture::Restore, b); }
  void SetLockBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Lock, TFramePicture::Lock, b); }
  void SetLockedBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Locked, TFramePicture::Locked, b); }
  void SetIconBmp(const Vcl::TBitmap* b) { SetPicture(FPictures.Icon, TFramePicture::Icon, b); }

  // Installed as the form's OnShow and OnResize; both call the handler they replaced before doing
  // their own work.
  void ShowForm(Vcl::TObject* Sender);
  void ResizeForm(Vcl::TObject* Sender);
  // Both shape methods take the form's current size, so the region has to be set again after each
  // resize.
  void SetFormRound(int radius);
  void ResetFormShape();
  void CalcBoxRects(int width) { FModel.CalcBoxRects(width); }
  // Paints the frame clipped to a region in screen coordinates; null for all.
  void DrawNCArea(const QRegion* screenRegion);
  // Stands in for the form's WindowProc; messages the model does not answer itself reach the old
  // procedure from here.
  void CustomNCProc(Vcl::TMessage& Message);

  const TRoundFrameModel& Model() const { return FModel; }
  Vcl::TForm* Form() const { return FForm; }

 protected:
  void Loaded() override;

 private:
  void SetPicture(Vcl::TBitmap& own, TFramePicture which, const Vcl::TBitmap* given);
  // Can call itself once more, for the command picked from the caption menu.
  void Run(const TFrameActions& actions, Vcl::TMessage& m);
  void CallOld(Vcl::TMessage& m);
  // Taken anew for each message, as the state and bounds can change between two of them.
  TFrameWindow WindowNow() const;

  // The owner, checked in the constructor; it is not this component's to free.
  Vcl::TForm* FForm = nullptr;
  // The form's handlers as they were before hooking; they hold something to restore only when
  // FHooked is true.
  Vcl::TNotifyEvent FOldResize;
  Vcl::TNotifyEvent FOldShow;
  std::function<void(Vcl::TMessage&)> FOldWndProc;
  bool FHooked = false;
  // Corner radius in pixels, applied on show and on resize.
  int FRadius = 0;
  bool FButtonTransparent = false;
  Vcl::TColor FInactiveFontColor = 19;
  Vcl::TFont FCaptionFont;
  TRoundFramePictures FPictures;
  TRoundFrameModel FModel;
  // Built from the pictures and the model, so it must stay declared after both: members are
  // constructed in the order of their declaration.
  TRoundFramePainter FPainter{FPictures, FModel};
};
