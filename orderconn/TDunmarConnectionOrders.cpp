// Sending orders and quotes.
#include "messages/TBaseMessage.h"
#include "messages/TExecutionReportMessage.h"
#include "orderconn/TDunmarConnection.h"

namespace UFC {

void TDunmarConnection::NewOrder(TBaseMessage* /*order*/) {}
void TDunmarConnection::CancelOrder(TBaseMessage* /*cancel*/) {}
void TDunmarConnection::ReplaceOrder(TBaseMessage* /*replace*/) {}
void TDunmarConnection::OrderStatusRequest(TBaseMessage* /*request*/) {}

int TDunmarConnection::SendOrderData(int /*market*/, const AnsiString& /*data*/, const char* /*record*/,
                                     int32_t /*nid*/) {
  return 0;
}

bool TDunmarConnection::SendOrderRecord(TBaseMessage* /*message*/, const AnsiString& /*record*/,
                                        const AnsiString& /*data*/) {
  return false;
}

void TDunmarConnection::RenderCommonFields(int /*session*/, int /*market*/, TBaseMessage* /*message*/,
                                           TRenderData* /*render*/) {}
void TDunmarConnection::RenderPATSFields(TBaseMessage* /*message*/, NameValueMessage& /*body*/) {}
void TDunmarConnection::ReportPendingNew(TBaseMessage* /*order*/) {}
void TDunmarConnection::SetExchangeError(int /*cxlRejResponseTo*/, const AnsiString& /*code*/,
                                         const AnsiString& /*extra*/, TExecutionReportMessage* /*report*/) {}

int TDunmarConnection::IntOrDefault(const AnsiString& text, int defaultValue) {
  return text.IsEmpty() ? defaultValue : text.ToInt();
}

int TDunmarConnection::CurrentMessageTime() { return 0; }

void TDunmarConnection::Quote(TBaseMessage* /*quote*/) {}
void TDunmarConnection::QuoteCancel(TBaseMessage* /*quoteCancel*/) {}
void TDunmarConnection::QuoteRequest(TBaseMessage* /*quoteRequest*/) {}

}  // namespace UFC
