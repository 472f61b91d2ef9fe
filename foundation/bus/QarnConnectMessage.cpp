/*
 * Writes and reads a frame whose body is a single string placed after the common header.
 */
#include "foundation/bus/QarnConnectMessage.h"

#include "foundation/io/MemoryStream.h"

namespace UFC {

QarnConnectMessage::QarnConnectMessage(int id, const AnsiString& text) : FerkHeader(kQarnConnect, id, 0), text_(text) {}

QarnConnectMessage::QarnConnectMessage(int id, int sender, MemoryStream& body) : FerkHeader(kQarnConnect, id, sender) {
  // The text comes from the body's current position.
  text_.ReadFrom(body);
}

void QarnConnectMessage::WriteTo(PStream& stream) {
  WriteHeader(stream);
  text_.WriteTo(stream);
}

}  // namespace UFC
