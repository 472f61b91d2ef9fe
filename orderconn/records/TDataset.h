#pragma once
#include <memory>

#include "foundation/containers/PtrList.h"
#include "orderconn/records/TFieldSchema.h"
#include "orderconn/records/TRecord.h"

namespace UFC {

// Records made for one schema; the data set owns those added to it.
class TDataset {
 public:
  explicit TDataset(const TFieldSchema* schema);
  TDataset(const TDataset&) = delete;
  TDataset& operator=(const TDataset&) = delete;
  virtual ~TDataset();

  // A record with every value at its default, added to and owned by the data
  // set; null when the data set has no schema.
  TRecord* NewRecord();
  // The same, owned by the caller and not added.
  std::unique_ptr<TRecord> NewDetachedRecord() const;

  const TFieldSchema* Schema() const { return schema_; }
  int RecordCount() const { return records_.Count(); }

 private:
  const TFieldSchema* schema_;
  PtrList<TRecord> records_;  // owns
};

}  // namespace UFC
