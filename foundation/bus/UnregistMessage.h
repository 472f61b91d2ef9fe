/*
 * Holds the subject and object of the subscription to end, taken from the caller by one
 * constructor and read from a received body by the other.
 */
#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/bus/FerkHeader.h"

namespace UFC {

// The end of one subscription.
class UnregistMessage : public FerkHeader {
 public:
  UnregistMessage(int id, const AnsiString& subject, const AnsiString& object);
  UnregistMessage(int id, int sender, MemoryStream& body);

  void WriteTo(PStream& stream) override;
  const AnsiString& Subject() const { return subject_; }
  const AnsiString& Object() const { return object_; }

 private:
  AnsiString subject_;
  AnsiString object_;
};

}  // namespace UFC
