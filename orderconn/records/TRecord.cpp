#include "orderconn/records/TRecord.h"

#include <utility>

namespace UFC {

TRecord::TRecord(const TFieldSchema* schema) : TRecord(schema, true) {}

TRecord::TRecord(const TFieldSchema* schema, bool withDefaults) : schema_(schema) {
  if (schema_ == nullptr) return;
  count_ = schema_->FieldCount();
  values_.resize(static_cast<size_t>(count_));
  if (withDefaults) Clear();
}

TRecord::~TRecord() = default;

int TRecord::GetValue(const AnsiString& name, AnsiString& out) const {
  return GetValueAt(schema_ != nullptr ? schema_->IndexOf(name) : -1, out);
}

int TRecord::GetValue(const char* name, AnsiString& out) const {
  return GetValueAt(schema_ != nullptr ? schema_->IndexOf(name) : -1, out);
}

bool TRecord::SetValue(const char* name, const char* value) {
  const int index = schema_ != nullptr ? schema_->IndexOf(name) : -1;
  if (index < 0 || index >= count_) return false;
  values_[static_cast<size_t>(index)] = value;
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
  return true;
}

bool TRecord::SetValueAt(int index, AnsiString&& value) {
  if (index < 0 || index >= count_) return false;
  values_[static_cast<size_t>(index)] = std::move(value);
  return true;
}

void TRecord::Clear() {
  for (int i = 0; i < count_; ++i) ResetAt(i);
}

void TRecord::ResetAt(int index) {
  if (index < 0 || index >= count_) return;
  const TFieldSetting* setting = schema_->SettingAt(index);
  if (setting != nullptr)
    values_[static_cast<size_t>(index)] = setting->Default;
  else
    values_[static_cast<size_t>(index)] = AnsiString();
}

}  // namespace UFC
