/*
 * Writes one subject and one object after the header and reads them back in that order, which both
 * sides must keep as the body does not label them.
 */
#include "foundation/bus/UnregistMessage.h"

#include "foundation/io/MemoryStream.h"

namespace UFC {

UnregistMessage::UnregistMessage(int id, const AnsiString& subject, const AnsiString& object)
    : FerkHeader(kUnregist, id, 0), subject_(subject), object_(object) {}

UnregistMessage::UnregistMessage(int id, int sender, MemoryStream& body) : FerkHeader(kUnregist, id, sender) {
  subject_.ReadFrom(body);
  object_.ReadFrom(body);
}

void UnregistMessage::WriteTo(PStream& stream) {
  WriteHeader(stream);
  subject_.WriteTo(stream);
  object_.WriteTo(stream);
}

}  // namespace UFC
