#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/containers/PHashedList.h"
#include "foundation/text/PStringList.h"

namespace UFC {

// A body of name=value pairs, as the PATS route's orders and reports carry
// it: written as each pair followed by the separator's first character,
// read by splitting at any of the separator's characters.
class NameValueMessage {
 public:
  explicit NameValueMessage(const AnsiString& separator);
  NameValueMessage(const NameValueMessage&) = delete;
  NameValueMessage& operator=(const NameValueMessage&) = delete;
  virtual ~NameValueMessage();

  // An empty name or value is ignored; setting a name again keeps its place.
  void Set(const AnsiString& name, const AnsiString& value);
  void SetInt(const AnsiString& name, int value);        // "%d"
  void SetDouble(const AnsiString& name, double value);  // "%lf", C locale
  AnsiString ToString() const;
  // Replaces the content by the pairs of a received body. The first
  // occurrence of a name wins; malformed pairs stay in the list unvalued.
  void Parse(const AnsiString& body);
  // 1 and the value; 0 (out unchanged) when absent or the name is empty.
  int Get(const AnsiString& name, AnsiString& out) const;
  void Clear();

  const PStringList& Pairs() const { return pairs_; }

 private:
  void FreeValues();

  PStringList pairs_;
  PHashedList<AnsiString, AnsiString*> values_;  // owns the values
  AnsiString separator_;
};

}  // namespace UFC
