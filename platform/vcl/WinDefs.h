#pragma once
// Win32-shaped message record, numbers and helpers used by the VCL layer and
// the skinned components. Kept inside namespace Vcl so that they never meet
// the message-queue layer's own names. Header only and free of Qt, so that
// message-driven logic can be built and tested without a GUI toolkit.
#include <cstdint>

namespace Vcl {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }

// Left and top edges inside, right and bottom edges outside; an empty
// rectangle contains nothing.
inline bool PtInRect(const TRect& r, TPoint p) {
  return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom;
}

// Points travel in LParam as two signed 16-bit halves, x low, y high.
inline LPARAM MakeLParam(int32_t x, int32_t y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
inline int32_t LParamX(LPARAM l) { return static_cast<int16_t>(static_cast<uint32_t>(l) & 0xFFFF); }
inline int32_t LParamY(LPARAM l) { return static_cast<int16_t>((static_cast<uint32_t>(l) >> 16) & 0xFFFF); }

// Message numbers.
constexpr UINT WM_SETFOCUS = 7;
constexpr UINT WM_KILLFOCUS = 8;
constexpr UINT WM_SETTEXT = 12;
constexpr UINT WM_PAINT = 15;
constexpr UINT WM_CLOSE = 16;
constexpr UINT WM_ERASEBKGND = 20;
constexpr UINT WM_SIZE = 5;
constexpr UINT WM_NCCALCSIZE = 131;
constexpr UINT WM_NCHITTEST = 132;
constexpr UINT WM_NCPAINT = 133;
constexpr UINT WM_NCACTIVATE = 134;
constexpr UINT WM_NCMOUSEMOVE = 160;
constexpr UINT WM_NCLBUTTONDOWN = 161;
constexpr UINT WM_NCLBUTTONUP = 162;
constexpr UINT WM_NCLBUTTONDBLCLK = 163;
constexpr UINT WM_NCRBUTTONDOWN = 164;
constexpr UINT WM_KEYDOWN = 0x100;
constexpr UINT WM_KEYUP = 0x101;
constexpr UINT WM_CHAR = 0x102;
constexpr UINT WM_SYSCOMMAND = 274;
constexpr UINT WM_MOUSEMOVE = 0x200;
constexpr UINT WM_LBUTTONDOWN = 0x201;
constexpr UINT WM_LBUTTONUP = 0x202;
constexpr UINT WM_LBUTTONDBLCLK = 0x203;
constexpr UINT WM_RBUTTONDOWN = 0x204;
constexpr UINT WM_RBUTTONUP = 0x205;
constexpr UINT WM_CAPTURECHANGED = 533;
constexpr UINT WM_DROPFILES = 0x233;
constexpr UINT WM_NCMOUSELEAVE = 0x2A2;
constexpr UINT WM_MOUSELEAVE = 0x2A3;

// Non-client hit-test codes.
constexpr int32_t HTNOWHERE = 0;
constexpr int32_t HTCLIENT = 1;
constexpr int32_t HTCAPTION = 2;
constexpr int32_t HTSYSMENU = 3;
constexpr int32_t HTMINBUTTON = 8;
constexpr int32_t HTMAXBUTTON = 9;
constexpr int32_t HTLEFT = 10;
constexpr int32_t HTRIGHT = 11;
constexpr int32_t HTTOP = 12;
constexpr int32_t HTTOPLEFT = 13;
constexpr int32_t HTTOPRIGHT = 14;
constexpr int32_t HTBOTTOM = 15;
constexpr int32_t HTBOTTOMLEFT = 16;
constexpr int32_t HTBOTTOMRIGHT = 17;
constexpr int32_t HTBORDER = 18;
constexpr int32_t HTCLOSE = 20;

// Window commands (WM_SYSCOMMAND).
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// Window style bits.
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_VISIBLE = 0x10000000;

// Menu item states.
constexpr UINT MF_ENABLED = 0;
constexpr UINT MF_GRAYED = 1;

constexpr uint16_t VK_RETURN = 13;

// Calculation parameters of WM_NCCALCSIZE with WParam 1.
struct NCCALCSIZE_PARAMS {
  TRect rgrc[3];
  void* lppos = nullptr;
};

}  // namespace Vcl
