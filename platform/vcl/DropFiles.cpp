/*
 * Keeps dropped paths in a heap handle made by NewDrop, read by DragQueryFileA and ended once by
 * DragFinish.
 */
#include "platform/vcl/DropFiles.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/TForm.h"

namespace Vcl {

struct TDropFiles {
  std::vector<std::string> Paths;
};

void DragAcceptFiles(TForm* form, bool accept) {
  if (form) form->SetAcceptFiles(accept);
}

uint32_t DragQueryFileA(HDROP drop, uint32_t index, char* buffer, uint32_t size) {
  if (!drop) return 0;
  // Must come before the range test, which would answer 0 for it.
  if (index == 0xFFFFFFFFu) return static_cast<uint32_t>(drop->Paths.size());
  if (index >= drop->Paths.size()) return 0;
  const std::string& path = drop->Paths[index];
  if (!buffer) return static_cast<uint32_t>(path.size());
  if (size == 0) return 0;
  // One byte is left for the NUL: size 8 takes 7 bytes of a longer path.
  const size_t n = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

void DragFinish(HDROP drop) { delete drop; }

HDROP NewDrop(const std::vector<std::string>& paths) { return new TDropFiles{paths}; }

}  // namespace Vcl
