#pragma once
#include <cstddef>

#include "foundation/text/AnsiString.h"

namespace UFC {

// Key hash of the hashed containers: the string's hash mixed with 0xDEADBEEF.
struct AnsiStringHash {
  size_t operator()(const AnsiString& key) const { return static_cast<size_t>(key.Hash() ^ 0xDEADBEEFu); }
};

struct AnsiStringEqual {
  bool operator()(const AnsiString& a, const AnsiString& b) const { return a == b; }
};

}  // namespace UFC
