#pragma once
#include <vector>

#include "foundation/text/AnsiString.h"
#include "orderconn/records/TFieldSchema.h"

namespace UFC {

// The values of one record, in the field order of its schema. The schema
// (owned by the layout) must outlive the record.
class TRecord {
 public:
  // Every value starts at its field's default.
  explicit TRecord(const TFieldSchema* schema);
  // withDefaults false: every value starts empty, for a parser that fills
  // each field itself (ResetAt gives a field its default).
  TRecord(const TFieldSchema* schema, bool withDefaults);
  TRecord(const TRecord&) = delete;
  TRecord& operator=(const TRecord&) = delete;
  virtual ~TRecord();

  // 1 and the value; 0 and the empty string for an unknown name or number.
  int GetValue(const AnsiString& name, AnsiString& out) const;
  int GetValue(const char* name, AnsiString& out) const;
  int GetValueAt(int index, AnsiString& out) const;
  // False, and nothing changes, for an unknown name or number.
  bool SetValue(const AnsiString& name, const AnsiString& value);
  // The same for names and values the caller holds as C texts, without
  // making strings of them first; a null value is the empty text.
  bool SetValue(const char* name, const char* value);
  bool SetValueAt(int index, const char* value);
  bool SetValueAt(int index, const AnsiString& value);
  bool SetValueAt(int index, AnsiString&& value);
  // The value itself, without a copy; null for an unknown number.
  const AnsiString* ValueAt(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    return atDefault_[static_cast<size_t>(index)] != 0 ? DefaultAt(index) : &values_[static_cast<size_t>(index)];
  }
  // Every value back to its default.
  void Clear();
  void ResetAt(int index);
  int FieldCount() const { return count_; }
  const TFieldSchema* Schema() const { return schema_; }

 private:
  const AnsiString* DefaultAt(int index) const;

  const TFieldSchema* schema_;
  std::vector<AnsiString> values_;  // one per field, allocated once
  // 1 where a field reads its default: clearing a record only marks its
  // fields, and each keeps its buffer for the next value set.
  std::vector<unsigned char> atDefault_;
  int count_ = 0;
};

}  // namespace UFC
