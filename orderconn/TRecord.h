#pragma once
#include "foundation/AnsiString.h"
#include "foundation/PtrList.h"
#include "orderconn/TFieldSchema.h"

namespace UFC {

// The values of one record, in the field order of its schema. The schema
// (owned by the layout) must outlive the record.
class TRecord {
 public:
  // Every value starts at its field's default.
  explicit TRecord(const TFieldSchema* schema);
  TRecord(const TRecord&) = delete;
  TRecord& operator=(const TRecord&) = delete;
  virtual ~TRecord();

  // 1 and the value; 0 and the empty string for an unknown name or number.
  int GetValue(const AnsiString& name, AnsiString& out) const;
  int GetValueAt(int index, AnsiString& out) const;
  // False, and nothing changes, for an unknown name or number.
  bool SetValue(const AnsiString& name, const AnsiString& value);
  bool SetValueAt(int index, const AnsiString& value);
  // Every value back to its default.
  void Clear();
  int FieldCount() const { return count_; }
  const TFieldSchema* Schema() const { return schema_; }

 private:
  const TFieldSchema* schema_;
  PtrList<AnsiString> values_;  // owns
  int count_ = 0;
};

}  // namespace UFC
