#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/io/PStream.h"
#include "foundation/text/PStringList.h"
#include "foundation/containers/PtrList.h"
#include "orderconn/records/TFieldSchema.h"
#include "orderconn/records/TRecord.h"

namespace UFC {

// Where one field lies in a record.
struct TFieldOffset {
  int Start = 0;
  int Size = 0;
};

// Base of record layouts: the fields' places and their schema.
class TDataFormat {
 public:
  static constexpr int kFixedWidth = 0;

  TDataFormat();
  TDataFormat(const TDataFormat&) = delete;
  TDataFormat& operator=(const TDataFormat&) = delete;
  virtual ~TDataFormat();

  // Fills a record from a received line of `length` characters; true when
  // the record fits the layout.
  virtual bool Parse(const char* line, int length, TRecord* record) const = 0;
  // Appends each whole record of the stream to `out`; returns how many.
  virtual int ReadRecords(PStream& stream, PStringList& out) const = 0;
  // The line of a record; empty when the record does not fit the layout.
  virtual AnsiString Render(const TRecord* record) const = 0;

  int Kind() const { return kind_; }
  int FieldCount() const { return offsets_.Count(); }
  const TFieldOffset* OffsetAt(int index) const { return offsets_.Items(index); }
  const TFieldSchema& Schema() const { return schema_; }

 protected:
  int kind_ = kFixedWidth;
  PtrList<TFieldOffset> offsets_;  // owns; one per field, in field order
  TFieldSchema schema_;
};

}  // namespace UFC
