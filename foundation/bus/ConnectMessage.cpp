/*
 * Carries an application name as the whole body of a connect frame, with a default in place of an
 * empty name, whether given locally or read from the wire.
 */
#include "foundation/bus/ConnectMessage.h"

#include "foundation/io/MemoryStream.h"

namespace UFC {

namespace {
const char* const kDefaultName = "QarnApp";
}

ConnectMessage::ConnectMessage(int id, const AnsiString& name) : FerkHeader(kConnect, id, 0), name_(name) {
  if (name_.Length() == 0) name_ = kDefaultName;
}

ConnectMessage::ConnectMessage(int id, int sender, MemoryStream& body) : FerkHeader(kConnect, id, sender) {
  name_.ReadFrom(body);
  if (name_.Length() == 0) name_ = kDefaultName;
}

void ConnectMessage::WriteTo(PStream& stream) {
  WriteHeader(stream);
  name_.WriteTo(stream);
}

}  // namespace UFC
