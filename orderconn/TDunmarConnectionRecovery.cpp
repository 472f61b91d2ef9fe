// Recovery of past execution reports and news.
#include "foundation/MTree.h"
#include "messages/TBaseMessage.h"
#include "orderconn/TDunmarConnection.h"

namespace UFC {

void TDunmarConnection::Recover(const char* /*beginTime*/, int /*type*/, int /*market*/) {}
void TDunmarConnection::Recover2(const char* /*beginTime*/, const char* /*endTime*/, int /*type*/, int /*market*/) {}
void TDunmarConnection::ReceiveRecoverMessage(MTree* /*tree*/) {}
void TDunmarConnection::NewsRequest(TBaseMessage* /*request*/) {}
void TDunmarConnection::ReceiveNewsResponse(MTree* /*tree*/) {}

}  // namespace UFC
