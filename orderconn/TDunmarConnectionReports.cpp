// Confirms and fills turned into execution reports.
#include "foundation/MTree.h"
#include "messages/TExecutionReportMessage.h"
#include "orderconn/TDunmarConnection.h"

namespace UFC {

int SplitAtComma(const AnsiString& text, AnsiString& before, AnsiString& after) {
  const int comma = text.Find(',');
  if (comma < 0) {
    before = text;
    after = AnsiString();
    return 0;
  }
  before = text.SubString(0, static_cast<uint16_t>(comma));
  after = text.SubString(static_cast<uint16_t>(comma + 1), static_cast<uint16_t>(text.Length() - comma - 1));
  return 1;
}

void TDunmarConnection::ReceiveFutConfirmMessage(MTree* /*tree*/) {}
void TDunmarConnection::ReceiveOptConfirmMessage(MTree* /*tree*/) {}
void TDunmarConnection::ReceiveTSEConfirmMessage(MTree* /*tree*/) {}
void TDunmarConnection::ReceiveOTCConfirmMessage(MTree* /*tree*/) {}
void TDunmarConnection::ReceivePATSConfirmMessage(MTree* /*tree*/) {}

std::unique_ptr<TRecord> TDunmarConnection::ParseConfirmRecord(int /*market*/, int /*messageType*/,
                                                               const AnsiString& /*record*/) {
  return nullptr;
}

int TDunmarConnection::SessionOfSubSystem(const AnsiString& /*record*/) { return 0; }

void TDunmarConnection::FillAcceptedConfirm(int /*messageType*/, int /*market*/, int /*session*/, TRecord* /*record*/,
                                            TExecutionReportMessage* /*report*/, int& /*priceDecimals*/) {}
void TDunmarConnection::FillRejectedConfirm(int /*messageType*/, int /*market*/, int /*session*/, TRecord* /*record*/,
                                            const AnsiString& /*statusCode*/, const AnsiString& /*text*/,
                                            TExecutionReportMessage* /*report*/, int& /*priceDecimals*/) {}
void TDunmarConnection::ApplyTmpExtension(const AnsiString& /*extension*/, TExecutionReportMessage* /*report*/,
                                          int /*priceDecimals*/) {}

bool TDunmarConnection::IsDuplicate(int /*market*/, const AnsiString& /*execID*/) { return false; }

void TDunmarConnection::ReceiveFutExecuteMessage(MTree* /*tree*/) {}
void TDunmarConnection::ReceiveOptExecuteMessage(MTree* /*tree*/) {}
void TDunmarConnection::ReceiveTSEExecuteMessage(MTree* /*tree*/) {}
void TDunmarConnection::ReceiveOTCExecuteMessage(MTree* /*tree*/) {}
void TDunmarConnection::ReceivePATSExecuteMessage(MTree* /*tree*/) {}

std::unique_ptr<TRecord> TDunmarConnection::ParseExecutionRecord(int /*market*/, const AnsiString& /*record*/) {
  return nullptr;
}

void TDunmarConnection::FillReportHeader(int /*market*/, int /*session*/, TRecord* /*record*/,
                                         TExecutionReportMessage* /*report*/, int& /*priceDecimals*/) {}
void TDunmarConnection::FillExecutionFields(TRecord* /*record*/, TExecutionReportMessage* /*report*/,
                                            int /*priceDecimals*/) {}
void TDunmarConnection::FillLegFields(TRecord* /*record*/, TExecutionReportMessage* /*report*/,
                                      int /*priceDecimals*/) {}
void TDunmarConnection::FillStatusFields(TRecord* /*record*/, TExecutionReportMessage* /*report*/) {}

}  // namespace UFC
