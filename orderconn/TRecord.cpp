/*
 * Stores one value per schema field, at the same number as the field. Access by name asks the
 * schema for the number and then takes the numbered path, where -1 stands for an unknown name or a
 * missing schema.
 */
#include "orderconn/TRecord.h"

#include <memory>

namespace UFC {

TRecord::TRecord(const TFieldSchema* schema) : schema_(schema) {
  values_.SetOwns(1);
  if (schema_ == nullptr) return;
  for (int i = 0; i < schema_->FieldCount(); ++i) {
    auto value = std::make_unique<AnsiString>(schema_->DefaultOf(i));
    values_.Add(value.get());
    // Released only after the add, so a throwing Add still frees the value.
    value.release();
  }
  // Fixed here: fields added to the schema later get no slot in this record.
  count_ = values_.Count();
}

TRecord::~TRecord() = default;

int TRecord::GetValue(const AnsiString& name, AnsiString& out) const {
  return GetValueAt(schema_ != nullptr ? schema_->IndexOf(name) : -1, out);
}

int TRecord::GetValueAt(int index, AnsiString& out) const {
  const AnsiString* value = values_.Items(index);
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
  AnsiString* slot = values_.Items(index);
  if (slot == nullptr) return false;
  *slot = value;
  return true;
}

void TRecord::Clear() {
  // Without a schema count_ is 0, so the null pointer is not touched.
  for (int i = 0; i < count_; ++i) *values_.Items(i) = schema_->DefaultOf(i);
}

}  // namespace UFC
