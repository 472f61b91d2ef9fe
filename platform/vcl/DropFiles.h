#pragma once
// Files dropped on a window, in the shell's form: a handle that a window
// receives with WM_DROPFILES, asked for its count and names, and finished.
#include <cstdint>
#include <string>
#include <vector>

namespace Vcl {

struct TDropFiles;
using HDROP = TDropFiles*;

class TForm;

// The window accepts dropped files (or no longer does).
void DragAcceptFiles(TForm* form, bool accept);
// With index 0xFFFFFFFF: the number of files. Otherwise copies the name of
// that file (the file system's bytes) into the buffer, cut to fit with its
// NUL, and answers the characters copied; a null buffer answers the full
// length without the NUL, so a caller can take every name whole.
uint32_t DragQueryFileA(HDROP drop, uint32_t index, char* buffer, uint32_t size);
// Frees the handle; null is ignored.
void DragFinish(HDROP drop);

// Makes the handle that a window receives; freed by DragFinish.
HDROP NewDrop(const std::vector<std::string>& paths);

}  // namespace Vcl
