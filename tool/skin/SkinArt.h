#pragma once
#include "tool/skin/RoundFormEx.h"

// The tool's frame pictures, drawn in code at the sizes its forms use:
// caption, edges, bottom, the four boxes (active and inactive columns;
// normal, hot and pressed rows) and the icon.
namespace SkinArt {

enum class TSkinKind { MainWindow, Dialog };

// Gives the component the pictures, radius, caption font and inactive
// caption colour of the main window or of the dialogs.
void Apply(TRoundFormEx& frame, TSkinKind kind);

}  // namespace SkinArt
