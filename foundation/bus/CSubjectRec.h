#pragma once
#include "foundation/text/AnsiString.h"

namespace UFC {

// The bus's wildcard: matches any subject or object, on either side.
inline bool MatchesName(const AnsiString& a, const AnsiString& b) { return a == "all" || b == "all" || a == b; }

// One subscription record: subject, object and the subscriber (not owned).
template <class S>
class CSubjectRec {
 public:
  CSubjectRec(const AnsiString& subject, const AnsiString& object, S* subscriber)
      : subject_(subject), object_(object), subscriber_(subscriber) {}

  // Subjects and objects match, and the record has no subscriber, or no filter
  // is given, or it is the filter's.
  static int Match(const CSubjectRec& record, const AnsiString& subject, const AnsiString& object, const S* filter) {
    if (!MatchesName(record.subject_, subject) || !MatchesName(record.object_, object)) return 0;
    return record.subscriber_ == nullptr || filter == nullptr || record.subscriber_ == filter ? 1 : 0;
  }
  static int Matches(const CSubjectRec& record, const CSubjectRec& other) {
    return Match(record, other.subject_, other.object_, other.subscriber_);
  }

  const AnsiString& Subject() const { return subject_; }
  const AnsiString& Object() const { return object_; }
  S* Subscriber() const { return subscriber_; }

 private:
  AnsiString subject_;
  AnsiString object_;
  S* subscriber_;
};

}  // namespace UFC
