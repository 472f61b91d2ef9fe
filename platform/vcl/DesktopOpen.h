#pragma once
#include <string>

namespace Vcl {

// Opens a document with the program the desktop associates with it (the
// shell's "open" verb): a local file URL handed to the desktop, never a
// command line. The path is the file system's bytes. True when the desktop
// took it.
bool OpenDocument(const std::string& path);

}  // namespace Vcl
