#pragma once
#include "platform/vcl/TBitmap.h"
#include "platform/vcl/TCustomControl.h"
#include "platform/vcl/TImageList.h"
#include "tool/skin/FontAttrib.h"

enum CaptionAlign { caCenter, caLeft, caRight };
enum ButtonStyle { bsHotTrack, bsWindows };
// The looks of the state strip, numbered from 1 as the strip's pictures.
enum TButtonState { bstNormal = 1, bstHot = 2, bstPressed = 3, bstDisabled = 4, bstSelected = 5 };

// A focusable button drawn from a strip of state pictures (its own bitmap
// or one image of an image list), with a caption that can cast a shadow.
// It holds the mouse capture while the pointer is over it.
class TGraphButton : public Vcl::TCustomControl {
 public:
  explicit TGraphButton(Vcl::TComponent* AOwner);
  ~TGraphButton() override;

  int ButtonID = 0;
  int GraphCount() const { return FGraphCount; }
  void SetGraphCount(int v);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  bool IsMouseOver() const { return FIsMouseOver; }
  bool SizeFitBmp() const { return FSizeFitBmp; }
  void SetFitFlag(bool v);
  bool Selected() const { return FSelected; }
  void SetSelectFlag(bool v);
  QString ButtonText() const { return FButtonText; }
  void SetText(const QString& v);
  Vcl::TImageList* ImageList() const { return FImageList; }
  void SetImageList(Vcl::TImageList* list);
  CaptionAlign TextAlign() const { return FTextAlign; }
  void SetAlignType(CaptionAlign v);
  ButtonStyle BtnStyle() const { return FBtnStyle; }
  void SetBtnStyle(ButtonStyle v);
  TFontAttrib* FontAttrib() { return &FFontAttrib; }
  void SetFontAttrib(const TFontAttrib* v);
  // The strip, read in place when a form design is loaded.
  Vcl::TBitmap* ButtonGraph() { return &FButtonGraph; }
  void SetButtonGraph(const Vcl::TBitmap* b);

  int GetGraphWidth() const;
  int GetGraphHeight() const;

  Vcl::TNotifyEvent OnMouseMoveIn;
  Vcl::TNotifyEvent OnMouseMoveOut;

  // Draws one look straight on the window.
  void PaintButton(Vcl::TColor textColor, Vcl::TColor shadowColor, int state);

 protected:
  void Loaded() override;
  void WndProc(Vcl::TMessage& Message) override;
  void Paint() override;
  void Click() override;
  void KeyDown(uint16_t& Key, Vcl::TShiftState Shift) override;
  void MouseMove(Vcl::TShiftState Shift, int X, int Y) override;
  void MouseDown(Vcl::TMouseButton Button, Vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(Vcl::TMouseButton Button, Vcl::TShiftState Shift, int X, int Y) override;
  void Notification(Vcl::TComponent* AComponent, Vcl::TOperation Operation) override;

 private:
  void FontPropertyChange(Vcl::TObject* Sender) { Invalidate(); }
  void GraphChanged(Vcl::TObject* Sender);
  void PaintParent();
  void SetFocused(bool flag);
  void WMLosingCapture();
  void FitSize();
  bool UsesImageList() const { return FImageList && FImageIndex != -1; }

  int FGraphCount = 0;
  int FImageIndex = -1;
  bool FTransparent = false;
  bool FFocused = false;
  bool FIsMouseOver = false;
  bool FSizeFitBmp = false;
  bool FSelected = false;
  QString FButtonText;
  Vcl::TImageList* FImageList = nullptr;
  CaptionAlign FTextAlign = caCenter;
  ButtonStyle FBtnStyle = bsHotTrack;
  TFontAttrib FFontAttrib;
  Vcl::TBitmap FButtonGraph;
};
