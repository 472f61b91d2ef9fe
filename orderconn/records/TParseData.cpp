#include "orderconn/records/TParseData.h"

namespace UFC {

TParseData::TParseData() = default;

TParseData::~TParseData() = default;

bool TParseData::SetFormat(const TFixedFormat* format) {
  dataset_.reset();
  format_ = format;
  if (format_ == nullptr || format_->FieldCount() == 0) return false;
  dataset_ = std::make_unique<TDataset>(&format_->Schema());
  return true;
}

std::unique_ptr<TRecord> TParseData::Parse(const char* line, int length) const {
  if (dataset_ == nullptr || format_ == nullptr) return nullptr;
  if (line == nullptr) return dataset_->NewDetachedRecord();  // every field at its default
  // Filled by the line, so the defaults are copied only for the fields it does not reach.
  auto record = std::make_unique<TRecord>(&format_->Schema(), false);
  format_->Parse(line, length, record.get());
  for (int i = 0; i < record->FieldCount(); ++i)
    if (!format_->FieldWithin(i, length)) record->ResetAt(i);
  return record;
}

}  // namespace UFC
