#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/containers/PHashedList.h"

namespace UFC {

// One section of an INI file; it owns its value strings.
class Section {
 public:
  explicit Section(const AnsiString& name) : name_(name) {}
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
  ~Section();

  const AnsiString& Name() const { return name_; }
  // 1 and the value copied into out when the key is present, else 0.
  int GetValue(const AnsiString& key, AnsiString& out) const;
  // A present key gets the new value; the old one is freed.
  void SetValue(const AnsiString& key, const AnsiString& value);
  const PHashedList<AnsiString, AnsiString*>& Values() const { return values_; }

 private:
  AnsiString name_;
  PHashedList<AnsiString, AnsiString*> values_;
};

}  // namespace UFC
