#pragma once
#include <vector>

#include "foundation/text/AnsiString.h"

namespace UFC {

// Ordered list of strings, each a copy owned by the list.
class PStringList {
 public:
  void Add(const AnsiString& text) { items_.push_back(text); }
  int Count() const { return static_cast<int>(items_.size()); }
  // The string at an index; the empty string outside [0, Count).
  const AnsiString& Item(int index) const;
  void Clear() { items_.clear(); }
  // Replaces the content by the tokens of text between any of the delimiter
  // characters; runs of delimiters count as one.
  void Split(const char* text, const char* delimiters);
  int IndexOf(const AnsiString& text) const;

 private:
  std::vector<AnsiString> items_;
};

}  // namespace UFC
