/*
 * Frees and replaces the heap strings behind a section's key map; GetValue copies, so callers hold
 * no pointer into it.
 */
#include "foundation/config/Section.h"

namespace UFC {

Section::~Section() {
  for (const auto& entry : values_) delete entry.second;
}

int Section::GetValue(const AnsiString& key, AnsiString& out) const {
  const AnsiString* value = values_.Get(key);
  if (value == nullptr) return 0;
  out = *value;
  return 1;
}

void Section::SetValue(const AnsiString& key, const AnsiString& value) {
  // Put returns the replaced string, or null for a new key, and deleting null does nothing.
  delete values_.Put(key, new AnsiString(value));
}

}  // namespace UFC
