/*
 * Holds one value per schema field, with a flag telling whether the field reads the schema's
 * default instead. Calls by name turn the name into an index through the schema and then share the
 * by-index path, where -1 for an unknown name fails the range check. Setting a value drops the
 * flag; clearing or resetting raises it and leaves the stored text alone.
 */
#include "orderconn/records/TRecord.h"

#include <utility>

namespace UFC {

TRecord::TRecord(const TFieldSchema* schema) : TRecord(schema, true) {}

TRecord::TRecord(const TFieldSchema* schema, bool withDefaults) : schema_(schema) {
  if (schema_ == nullptr) return;
  // The count is fixed here: a field added to the schema later has no slot in this record, and its
  // index is refused.
  count_ = schema_->FieldCount();
  values_.resize(static_cast<size_t>(count_));
  atDefault_.assign(static_cast<size_t>(count_), withDefaults ? 1 : 0);
}

// Needs no null check on the schema: ValueAt calls it only for an index below count_, which stays
// 0 without a schema.
const AnsiString* TRecord::DefaultAt(int index) const {
  static const AnsiString kEmpty;
  const TFieldSetting* setting = schema_->SettingAt(index);
  return setting != nullptr ? &setting->Default : &kEmpty;
}

TRecord::~TRecord() = default;

int TRecord::GetValue(const AnsiString& name, AnsiString& out) const {
  return GetValueAt(schema_ != nullptr ? schema_->IndexOf(name) : -1, out);
}

int TRecord::GetValue(const char* name, AnsiString& out) const {
  return GetValueAt(schema_ != nullptr ? schema_->IndexOf(name) : -1, out);
}

bool TRecord::SetValue(const char* name, const char* value) {
  return SetValueAt(schema_ != nullptr ? schema_->IndexOf(name) : -1, value);
}

bool TRecord::SetValueAt(int index, const char* value) {
  if (index < 0 || index >= count_) return false;
  values_[static_cast<size_t>(index)] = value;
  atDefault_[static_cast<size_t>(index)] = 0;
  return true;
}

int TRecord::GetValueAt(int index, AnsiString& out) const {
  const AnsiString* value = ValueAt(index);
  if (value == nullptr) {
    out = "";
    return 0;
  }
  out = *value;
  return 1;
}

bool TRecord::SetValue(const AnsiString& name, const AnsiString& value) {
  return SetValueAt(schema_ != nullptr ? schema_->IndexOf(name) : -1, value);
}

bool TRecord::SetValueAt(int index, const AnsiString& value) {
  if (index < 0 || index >= count_) return false;
  values_[static_cast<size_t>(index)] = value;
  atDefault_[static_cast<size_t>(index)] = 0;
  return true;
}

bool TRecord::SetValueAt(int index, AnsiString&& value) {
  if (index < 0 || index >= count_) return false;
  values_[static_cast<size_t>(index)] = std::move(value);
  atDefault_[static_cast<size_t>(index)] = 0;
  return true;
}

void TRecord::Clear() { atDefault_.assign(static_cast<size_t>(count_), 1); }

void TRecord::ResetAt(int index) {
  if (index < 0 || index >= count_) return;
  atDefault_[static_cast<size_t>(index)] = 1;
}

}  // namespace UFC
