#pragma once
// Form enumerations shared by the Qt-free frame logic and the Qt forms.
#include <cstdint>
#include <vector>

#include "platform/vcl/WinDefs.h"

namespace Vcl {

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;
enum TPosition { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

// What a modal form answers; 0 keeps it open.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

// One item of a window's system menu; a separator has command 0.
struct TSysMenuItem {
  UINT Command = 0;
  const char* Text = "";
  bool Enabled = true;
};

}  // namespace Vcl
