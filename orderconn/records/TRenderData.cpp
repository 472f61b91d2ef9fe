/*
 * Keeps one reusable record for the bound layout and turns it into a line on request. SetFormat
 * comes first, since without a record the setters do nothing and Render gives the empty text.
 * Values stay from one Render to the next until Clear puts the defaults back.
 */
#include "orderconn/records/TRenderData.h"

#include <charconv>

namespace UFC {

TRenderData::TRenderData() = default;

TRenderData::~TRenderData() = default;

bool TRenderData::SetFormat(const TFixedFormat* format) {
  // Reset along with the dataset that owns the record, so that the early return below leaves no
  // pointer to a destroyed one.
  record_ = nullptr;
  dataset_.reset();
  format_ = format;
  if (format_ == nullptr || format_->FieldCount() == 0) return false;
  dataset_ = std::make_unique<TDataset>(&format_->Schema());
  record_ = dataset_->NewRecord();
  return record_ != nullptr;
}

void TRenderData::Clear() {
  if (record_ != nullptr) record_->Clear();
}

void TRenderData::SetValue(const AnsiString& name, const AnsiString& value) {
  if (record_ != nullptr) record_->SetValue(name, value);
}

void TRenderData::SetIntValue(const AnsiString& name, int value) {
  if (record_ != nullptr) record_->SetValue(name, AnsiString(value));
}

void TRenderData::SetValue(const char* name, const char* value) {
  if (record_ != nullptr) record_->SetValue(name, value);
}

void TRenderData::SetIntValue(const char* name, int value) {
  if (record_ != nullptr) SetIntValueAt(record_->Schema() != nullptr ? record_->Schema()->IndexOf(name) : -1, value);
}

void TRenderData::SetValueAt(int index, const char* value) {
  if (record_ != nullptr) record_->SetValueAt(index, value);
}

void TRenderData::SetValueAt(int index, const AnsiString& value) {
  if (record_ != nullptr) record_->SetValueAt(index, value);
}

void TRenderData::SetIntValueAt(int index, int value) {
  if (record_ == nullptr) return;
  char digits[16];
  // A 32-bit int takes at most 11 characters (-2147483648), so the conversion fits, and the byte
  // held back takes the terminator.
  const auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  *end = '\0';
  record_->SetValueAt(index, digits);
}

AnsiString TRenderData::Render() const {
  if (format_ == nullptr || record_ == nullptr) return AnsiString();
  return format_->Render(record_);
}

}  // namespace UFC
