/*
 * Turns received lines into records. SetFormat keeps the format and builds a data set on its
 * schema; Parse then takes a detached record from that set and has the format fill it. The format
 * is not owned and must outlive its use here.
 */
#include "orderconn/TParseData.h"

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
  // Holds until SetFormat has returned true, and again after it was given a null format or one
  // without fields.
  if (dataset_ == nullptr || format_ == nullptr) return nullptr;
  std::unique_ptr<TRecord> record = dataset_->NewDetachedRecord();
  if (record != nullptr && line != nullptr) format_->Parse(line, length, record.get());
  return record;
}

}  // namespace UFC
