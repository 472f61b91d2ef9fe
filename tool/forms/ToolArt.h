#pragma once
// The tool's own pictures, drawn in code: the tool bar's (64 x 64, with
// alpha), the list's file icon (24 x 24) and the home button's strip.
#include <QImage>

namespace ToolArt {

enum TToolPicture { tpRestore = 0, tpStore = 1, tpFolder = 2, tpDelete = 3 };

// The four tool bar pictures side by side.
QImage ToolBarStrip();
QImage ListIcon();
// Normal, hot, pressed and disabled looks of the home button, one above
// the other, each w x h.
QImage HomeButtonStrip(int w, int h);

}  // namespace ToolArt
