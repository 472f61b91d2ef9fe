#pragma once
#include <cstdint>
#include <vector>

#include "foundation/text/AnsiString.h"
#include "foundation/containers/PHashedList.h"
#include "foundation/containers/PtrList.h"

namespace UFC {

// One field of a layout: its number, name, kind and default.
struct TFieldSetting {
  static constexpr int kText = 0;
  static constexpr int kNumeric = 1;

  int Index = 0;
  AnsiString Name;
  int Type = kText;
  AnsiString Default;
};

// The fields of a layout in field order, and by name.
class TFieldSchema {
 public:
  TFieldSchema();
  TFieldSchema(const TFieldSchema&) = delete;
  TFieldSchema& operator=(const TFieldSchema&) = delete;
  ~TFieldSchema();

  // The setting of a name; with create, a missing one is appended (next
  // index, text, empty default). Null for an unknown name otherwise.
  TFieldSetting* Find(const AnsiString& name, bool create);
  const TFieldSetting* Find(const AnsiString& name) const;

  int IndexOf(const AnsiString& name) const;  // -1 when unknown
  int IndexOf(const char* name) const;
  int TypeOf(int index) const;                // 0 out of range
  AnsiString DefaultOf(int index) const;      // empty out of range
  int FieldCount() const { return settings_.Count(); }
  const TFieldSetting* SettingAt(int index) const { return settings_.Items(index); }
  void Clear();

 private:
  TFieldSetting* Lookup(const char* name, int length) const;
  void IndexInsert(TFieldSetting* setting);

  PtrList<TFieldSetting> settings_;  // owns
  // By name: open addressing over the settings, a power of two in size and at
  // most half full, so that a look-up is one hash and one comparison.
  std::vector<TFieldSetting*> byName_;
};

}  // namespace UFC
