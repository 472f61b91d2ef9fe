#pragma once
#include <memory>

#include "orderconn/records/TDataset.h"
#include "orderconn/records/TFixedFormat.h"

namespace UFC {

// Parses received lines with one layout; each line gives a new record.
class TParseData {
 public:
  TParseData();
  TParseData(const TParseData&) = delete;
  TParseData& operator=(const TParseData&) = delete;
  virtual ~TParseData();

  // Binds a layout (not owned; it must outlive this object); true when it
  // has fields.
  bool SetFormat(const TFixedFormat* format);
  // A record filled from the first `length` characters of the line (fields
  // past its end keep their defaults); null when no layout is bound.
  std::unique_ptr<TRecord> Parse(const char* line, int length) const;
  // The bound layout; null when none is bound.
  const TFixedFormat* Format() const { return format_; }

 private:
  const TFixedFormat* format_ = nullptr;
  std::unique_ptr<TDataset> dataset_;
};

}  // namespace UFC
