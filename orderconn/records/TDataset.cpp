/*
 * Makes records for one schema, either kept in the data set's owning list or handed over to the
 * caller; without a schema both ways give null.
 */
#include "orderconn/records/TDataset.h"

namespace UFC {

TDataset::TDataset(const TFieldSchema* schema) : schema_(schema) { records_.SetOwns(1); }

TDataset::~TDataset() = default;

TRecord* TDataset::NewRecord() {
  if (schema_ == nullptr) return nullptr;
  auto record = std::make_unique<TRecord>(schema_);
  records_.Add(record.get());
  return record.release();
}

std::unique_ptr<TRecord> TDataset::NewDetachedRecord() const {
  if (schema_ == nullptr) return nullptr;
  return std::make_unique<TRecord>(schema_);
}

}  // namespace UFC
