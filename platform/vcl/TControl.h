#pragma once
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/vcl/TColor.h"
#include "platform/vcl/TComponent.h"
#include "platform/vcl/WinDefs.h"

namespace Vcl {

class TWinControl;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag : uint32_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = uint32_t;
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
// The character typed; setting Key to 0 swallows it.
using TKeyPressEvent = std::function<void(TObject* Sender, char16_t& Key)>;

// Key state flags carried in WParam of the mouse messages.
constexpr WPARAM MK_LBUTTON = 1;
constexpr WPARAM MK_RBUTTON = 2;
constexpr WPARAM MK_SHIFT = 4;
constexpr WPARAM MK_CONTROL = 8;

// Everything a control has apart from a window: bounds, looks, events,
// and the message path WindowProc -> WndProc with the mouse and key
// handlers behind it.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  virtual TRect ClientRect() const { return TRect{0, 0, FWidth, FHeight}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  virtual bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);
  bool Enabled() const { return GetEnabled(); }
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& text);
  bool AutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool v) { FAutoSize = v; }
  TAlign Align() const { return FAlign; }
  // The parent lays its aligned children out again at once.
  void SetAlign(TAlign a);
  QString Hint() const { return FHint; }
  virtual void SetHint(const QString& text) { FHint = text; }

  // The message entry point; replaceable, initially this control's WndProc.
  std::function<void(TMessage&)> WindowProc;
  LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

  virtual void Invalidate() {}
  virtual void Repaint() {}

  bool MouseCapture() const;
  void SetMouseCapture(bool v);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  // Runs WndProc with the message (the inherited window procedure).
  void DefaultWndProc(TMessage& Message) { WndProc(Message); }

 protected:
  virtual void WndProc(TMessage& Message);
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char16_t& Key);
  virtual void Resize();
  virtual void TextChanged() {}
  virtual void EnabledChanged() {}
  virtual void VisibleChanged() {}
  virtual void ColorChanged() { Invalidate(); }
  // Called for WM_CAPTURECHANGED by the default WndProc; nothing here.
  virtual void CaptureChanged() {}

  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;

 private:
  friend class TWinControl;
  static TShiftState ShiftFromKeys(WPARAM keys);
  TWinControl* FParent = nullptr;
  bool FVisible = true;
  bool FEnabled = true;
  bool FAutoSize = false;
  bool FClicked = false;
  TColor FColor = clBtnFace;
  QString FCaption;
  QString FHint;
  TAlign FAlign = alNone;
};

// The control that holds the mouse capture, process-wide as in Win32.
// Changing it sends WM_CAPTURECHANGED to the control that loses it.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
void ReleaseCapture();

}  // namespace Vcl
