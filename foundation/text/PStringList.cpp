/*
 * Looks up, splits and searches an ordered list of strings. Split replaces the whole list, while
 * the lookups leave it unchanged.
 */
#include "foundation/text/PStringList.h"

#include <cstring>
#include <string>

namespace UFC {

const AnsiString& PStringList::Item(int index) const {
  // Static, so the reference returned for a bad index stays valid.
  static const AnsiString kEmpty;
  if (index < 0 || index >= Count()) return kEmpty;
  return items_[static_cast<size_t>(index)];
}

void PStringList::Split(const char* text, const char* delimiters) {
  Clear();
  if (text == nullptr || *text == '\0') return;
  const std::string copy(text);  // the argument stays untouched
  const char* delims = delimiters != nullptr ? delimiters : "";
  size_t at = 0;
  while (true) {
    // Skips leading and repeated delimiters, so ",a,,b," split at "," gives "a" and "b" and no
    // empty items.
    at = copy.find_first_not_of(delims, at);
    if (at == std::string::npos) return;
    size_t end = copy.find_first_of(delims, at);
    if (end == std::string::npos) end = copy.size();
    const size_t n = end - at;
    Add(AnsiString(copy.c_str() + at, n > 65535 ? 65535 : static_cast<int>(n)));
    at = end;
  }
}

int PStringList::IndexOf(const AnsiString& text) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == text) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace UFC
