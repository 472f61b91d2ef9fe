// Confirms and fills into execution reports.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/log/Log.h"
#include "foundation/log/EscapeControl.h"
#include "foundation/tree/MTree.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/system/TimeUtil.h"
#include "foundation/text/DecimalText.h"
#include "messages/TExecutionReportMessage.h"
#include "orderconn/records/NameValueMessage.h"
#include "orderconn/OrderRecordChecks.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/records/TmpExtRecord.h"

namespace UFC {
namespace {

constexpr int kFuturesConfirmLength = 99;  // futures and options confirms are padded to this
constexpr int kSeqWidth = 8;

// The value of a field the layout has; false (and an empty text) otherwise.
bool Field(const TRecord& record, const char* name, AnsiString& out) { return record.GetValue(name, out) == 1; }

// The same without a copy: the record's own value, null when the layout has no such field.
const AnsiString* FieldValue(const TRecord& record, const char* name) {
  // The pointer refers to text inside the record and must not be used after the record is gone.
  return record.Schema() != nullptr ? record.ValueAt(record.Schema()->IndexOf(name)) : nullptr;
}

// The fallback stands in only for a field the layout lacks. A field that is there but blank
// returns its own blank text.
AnsiString FieldOr(const TRecord& record, const char* name, const char* fallback) {
  AnsiString value;
  return Field(record, name, value) ? value : AnsiString(fallback);
}

// Asks the layout, not the text received: a record that was cut short still has all fields of its
// layout. Handlers that depend on a field therefore also call LineHoldsField with the received
// length.
bool HasField(const TRecord& record, const char* name) {
  return record.Schema() != nullptr && record.Schema()->IndexOf(name) >= 0;
}

// "Seq" cut, or filled with "0" on the right, to exactly 8 characters.
AnsiString SeqOf8(const AnsiString* value) {
  // "123" becomes "12300000" and "123456789" becomes "12345678". A null value gives eight zeros,
  // which ReceiveDerivativeConfirm takes as having no sequence number.
  AnsiString seq = value != nullptr ? *value : AnsiString();
  if (seq.Length() > kSeqWidth) seq.SetLength(kSeqWidth);
  if (seq.Length() < kSeqWidth) seq.Resize(kSeqWidth, '0');
  return seq;
}

AnsiString SeqOf8(const TRecord& record) { return SeqOf8(FieldValue(record, "Seq")); }

// The number the first two characters of a record read as.
int LeadingNumber(const AnsiString& record, int start, int width) {
  // Reads width characters from start, fewer if the record ends first. Width must stay below 8 so
  // that a terminating zero remains in the buffer. Leading blanks are skipped and text without
  // digits gives 0, so " 5" reads as 5 and "AB" as 0.
  char buffer[8] = {};
  for (int i = 0; i < width && start + i < record.Length(); ++i) buffer[i] = record[start + i];
  return static_cast<int>(std::strtol(buffer, nullptr, 10));
}

// 0 means the letter is unknown. The confirm code then leaves the report's side unset instead of
// choosing one.
int SideOf(const AnsiString& value) {
  if (value == "B") return 1;
  if (value == "S") return 2;
  return 0;
}

// BeforeQty − AfterQty without signed overflow, held to the 32-bit range.
int32_t Difference(const AnsiString& before, const AnsiString& after) {
  // Widening comes before the subtraction: 2000000000 less -2000000000 is 4000000000, which fits
  // in 64 bits and is then held to INT32_MAX.
  const int64_t d = static_cast<int64_t>(before.ToInt()) - static_cast<int64_t>(after.ToInt());
  if (d > INT32_MAX) return INT32_MAX;
  if (d < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// An execution ID: head, PBNO and tail joined as Format("%s%s%s") joins
// them, cut where Format cuts.
AnsiString ExecIDOf(const char* head, const AnsiString& pbno, const char* tail) {
  // Head "FUTC", PBNO "AB12" and tail "00000345" give "FUTCAB1200000345". The text is the key of
  // the duplicate check, so a change in how it is built makes a repeated report look new.
  std::string id = head;
  id += SafeStr(pbno);
  id += tail;
  if (id.size() >= static_cast<size_t>(AnsiString::kFormatBufferSize)) id.resize(AnsiString::kFormatBufferSize - 1);
  return AnsiString(id.c_str(), static_cast<int>(id.size()));
}

// A NID as "%10d" writes it.
std::array<char, kMaxDecimalChars + 1> NIDOf10(int32_t nid) {
  // 1234 becomes six blanks and "1234". The array is returned by value, so a caller may pass
  // data() of the result straight into a call, but must not keep that pointer beyond the
  // statement.
  std::array<char, kMaxDecimalChars + 1> text{};
  *PutDecimal(text.data(), nid, 10, false) = '\0';
  return text;
}

// The nodes every confirm and fill carries.
struct InboundReport {
  AnsiString Record;
  // Confirm handlers drop a report whose NID is 0, since they derive the message type from it.
  // Fill handlers accept 0.
  int NID = 0;
  AnsiString Key;
  // PBNO and PVC stay empty when ReadInboundReport is called without withPBNO, as the PATS
  // handlers do.
  AnsiString PBNO;
  AnsiString PVC;
};

// Stops at the first missing node and leaves the later members unset, so the caller must drop the
// report on false. Only the PATS handlers pass withPBNO as false; for the others both nodes are
// required.
bool ReadInboundReport(MTree& tree, const char* recordNode, bool withPBNO, InboundReport& in) {
  if (!tree.GetString(recordNode, in.Record)) return false;
  if (!tree.GetInt("NID", in.NID)) return false;
  if (!tree.GetString("KEY", in.Key)) return false;
  if (withPBNO) {
    if (!tree.GetString("PBNO", in.PBNO)) return false;
    if (!tree.GetString("PVC", in.PVC)) return false;
  }
  return true;
}

// AE and DATA from "CKEY" when it holds a comma (and useCKey), else from "KEY".
void ApplyKey(MTree& tree, bool useCKey, bool log, TExecutionReportMessage& report) {
  // "A01,77" gives AE "A01" and DATA "77". A CKEY without a comma is passed over, whereas a KEY
  // without one becomes the whole AE and DATA is left unset.
  AnsiString key;
  AnsiString ae;
  AnsiString data;
  if (useCKey && tree.GetString("CKEY", key) && SplitAtComma(key, ae, data)) {
    if (log) WriteDebugLog(" CKEY[%s]", EscapeForDebugLog(key).c_str());
    report.SetAE(SafeStr(ae));
    report.SetString("DATA", SafeStr(data));
    return;
  }
  // The variable may still hold a CKEY that had no comma, and this read replaces it.
  // ReadInboundReport has already made sure that KEY exists.
  tree.GetString("KEY", key);
  if (log) WriteDebugLog(" KEY[%s]", EscapeForDebugLog(key).c_str());
  if (SplitAtComma(key, ae, data)) {
    report.SetAE(SafeStr(ae));
    report.SetString("DATA", SafeStr(data));
  } else {
    report.SetAE(SafeStr(key));
  }
}

// Position effect, order type and price of an execution or a combination.
void FillExecutionTerms(const TRecord& record, TExecutionReportMessage& report, int decimals) {
  AnsiString value;
  // An unknown flag leaves the position effect unset; it does not fall back to 0.
  if (Field(record, "OpenOffsetFlag", value)) {
    if (value == "0") report.SetPositionEffect(0);
    else if (value == "1") report.SetPositionEffect(1);
    else if (value == "2") report.SetPositionEffect(2);
  }
  // Any code other than "M" or "1" counts as type 2 here, while FillAcceptedConfirm leaves an
  // unknown code unset.
  if (Field(record, "OrderType", value)) report.SetOrderType(value == "M" || value == "1" ? 1 : 2);
  // The record holds the price as a whole number, so decimals must already be the symbol's own:
  // ApplySymbol has to run before this.
  if (Field(record, "Price", value)) report.SetPrice(ScaleDown(value.ToInt(), decimals));
}

// The fill's quantity and its status: 6 for a quantity of 0 unless such fills count as fills.
void FillExecutionQuantity(const TRecord& record, TExecutionReportMessage& report, bool sendFillZeroQty) {
  const int quantity = FieldOr(record, "Qty", "").ToInt();
  report.SetOrderQty(quantity);
  // A status of 7 is not always final. ApplyTmpExtension may raise it to 8 later, but it leaves a
  // 6 set here alone.
  const int status = quantity == 0 && !sendFillZeroQty ? 6 : 7;
  report.SetOrderStatus(status);
  report.SetExecType(status);
}

// Unknown codes end up as 2. The confirm handler takes out "CXL" and "UPD" before it calls this,
// because there they name an action and not an order type.
int PATSOrderType(const AnsiString& value) {
  if (value == "MKT") return 1;
  if (value == "STP") return 3;
  if (value == "SWL") return 4;
  return 2;
}

// "ct", "oid", "bs" (required) and the five optional items; false ends the handler.
bool ApplyPATSCommon(const NameValueMessage& body, TExecutionReportMessage& report) {
  AnsiString value;
  if (!body.Get("ct", value)) {
    WriteDebugLog(" Message missing field Commodity Type");
    return false;
  }
  // This route has market numbers of its own, 4 and 5, which lie outside the range 0 to 3 that
  // IsDuplicate and the recovery code accept.
  if (value == "0") {
    report.SetMarket(4);
  } else if (value == "1") {
    report.SetMarket(5);
  } else {
    WriteDebugLog(" Incorrect Commodity Type value:%s", EscapeForDebugLog(value).c_str());
    return false;
  }
  if (!body.Get("oid", value)) {
    WriteDebugLog(" Message missing field OrderID");
    return false;
  }
  report.SetOrderID(SafeStr(value));
  if (!body.Get("bs", value)) {
    WriteDebugLog(" Message missing field Side");
    return false;
  }
  // The side must be known here: any other letter ends the handler, unlike FillReportHeader, which
  // takes every letter but "B" as 2.
  if (value == "B") {
    report.SetSide(1);
  } else if (value == "S") {
    report.SetSide(2);
  } else {
    WriteDebugLog(" Incorrect side value:%s", EscapeForDebugLog(value).c_str());
    return false;
  }
  struct Optional {
    const char* name;
    const char* missing;
    const char* tag;
  };
  // Each row pairs an item's name with the log text for its absence and the report tag that
  // receives it. The values are copied as text, so an item that needs converting belongs in
  // ApplyPATSTail instead.
  static const Optional kOptional[] = {
      {"fcm", " Message missing field BrokerID", "BROKERID"},
      {"acc", " Message missing field Account", "1"},
      {"exh", " Message missing field ExchangeCode", "ExC"},
      {"sym", " Message missing field Symbol", "55"},
      {"mmy", " Message missing field Maturity Month Year", "200"},
  };
  for (const Optional& o : kOptional) {
    if (body.Get(o.name, value)) {
      report.SetString(o.tag, SafeStr(value));
    } else {
      WriteDebugLog("%s", o.missing);
    }
  }
  return true;
}

// A missing "pxb" gives a price base of 1 and a missing "stkpx" a strike of 0.0. The other three
// items leave the report untouched when they are missing.
void ApplyPATSTail(const NameValueMessage& body, TExecutionReportMessage& report) {
  AnsiString value;
  report.SetPriceBase(body.Get("pxb", value) ? value.ToInt() : 1);
  report.SetStrikePrice(body.Get("stkpx", value) ? value.ToDouble() : 0.0);
  // "C" gives 1, "P" gives 2 and any other text 0.
  if (body.Get("cp", value)) report.SetEventType(value == "C" ? 1 : value == "P" ? 2 : 0);
  if (body.Get("txt", value)) report.SetText(SafeStr(value));
  if (body.Get("rlt", value)) report.SetTransactTime(SafeStr(value));
}

}  // namespace

// Only the first comma splits: "A1,B,C" gives "A1" and "B,C". Without a comma the whole text goes
// to before, after becomes empty and the result is 0, which callers use as false. The text must
// not be the same object as before, which is written while the text is still needed.
int SplitAtComma(const AnsiString& text, AnsiString& before, AnsiString& after) {
  const int comma = text.Find(',');
  if (comma < 0) {
    before = text;
    after = AnsiString();
    return 0;
  }
  before = text.SubString(0, static_cast<uint16_t>(comma));
  // For "A1,B,C" the comma is at 2 and the length is 6, so 6 - 2 - 1 = 3 characters are taken from
  // position 3.
  after = text.SubString(static_cast<uint16_t>(comma + 1), static_cast<uint16_t>(text.Length() - comma - 1));
  return 1;
}

// ---------------------------------------------------------------------------
// Shared report steps

void TDunmarConnection::ApplySymbol(int market, int session, const TRecord& record, TExecutionReportMessage& report,
                                    int& decimals) {
  // Looks both fields up by name for callers without prepared field positions; a field the layout
  // lacks arrives in the other overload as null.
  ApplySymbol(market, session, FieldValue(record, "Symbol"), FieldValue(record, "MaturityMonthYear"), report,
              decimals);
}

void TDunmarConnection::ApplySymbol(int market, int session, const AnsiString* symbolValue,
                                    const AnsiString* maturityValue, TExecutionReportMessage& report, int& decimals) {
  // Without a symbol, decimals keeps the value the caller started with, which is 2 in the handlers
  // below.
  if (symbolValue == nullptr) return;
  AnsiString symbol = *symbolValue;
  symbol.TrimRight();
  // The decimals are looked up with the symbol as the record gives it. This has to come before the
  // conversion below, which replaces the symbol with the product.
  decimals = GetPriceDecimals(market, session, symbol);
  AnsiString maturity = maturityValue != nullptr ? *maturityValue : AnsiString();
  // Only futures symbols are split, and only while UseNewFuturesSymbol is off. The split also
  // writes the maturity, so the one passed in does not have to be filled.
  if (market == 0 && !UseNewFuturesSymbol) {
    AnsiString product;
    FSymbolUtility.FromExchangeSymbol(symbol, product, maturity);
    symbol = std::move(product);
  }
  // A maturity of any other length is not put in the report, which keeps blank or partial months
  // out.
  if (maturity.Length() == 6) report.SetMaturityMonthYear(maturity.c_str());
  report.SetSymbol(SafeStr(symbol));
}

// Copies the fields of an accepted confirm, then sets the status from the message type. The symbol
// comes first because it settles decimals, which every price below depends on. Decimals also goes
// back to the caller, who needs it for the extension.
void TDunmarConnection::FillAcceptedConfirm(int type, int market, int session, TRecord* parsedRecord,
                                            TExecutionReportMessage* reportOut, int& decimals) {
  if (parsedRecord == nullptr || reportOut == nullptr) return;
  const TRecord& record = *parsedRecord;
  TExecutionReportMessage& report = *reportOut;
  // The positions are found once here and used for all reads below. A field the layout lacks gives
  // null from ValueAt, which is why each read is tested.
  const TConfirmFields fields = ConfirmFieldsOf(market, type, session, record);
  ApplySymbol(market, session, record.ValueAt(fields.Symbol), record.ValueAt(fields.MaturityMonthYear), report,
              decimals);
  report.SetPriceDecimals(decimals);

  // Values read in place: the record outlives every use below.
  const AnsiString* value;
  // ProcessTime is preferred. MessageTime is used only when the layout has no ProcessTime, and
  // gets two zeros added: "093015" becomes "09301500".
  if ((value = record.ValueAt(fields.ProcessTime)) != nullptr) {
    report.SetTransactTime(SafeStr(*value));
  } else if ((value = record.ValueAt(fields.MessageTime)) != nullptr) {
    report.SetTransactTime(SafeStr(*value + "00"));
  }
  if ((value = record.ValueAt(fields.BrokerID)) != nullptr) report.SetBrokerID(SafeStr(*value));
  if ((value = record.ValueAt(fields.OrderID)) != nullptr) report.SetOrderID(SafeStr(*value));
  if ((value = record.ValueAt(fields.Account)) != nullptr) report.SetAccount(SafeStr(*value));
  if ((value = record.ValueAt(fields.AccountFlag)) != nullptr) report.SetAccountFlag(SafeStr(*value));
  // Comes after ApplySymbol, so a maturity held by the record replaces the one taken from a
  // futures symbol.
  if ((value = record.ValueAt(fields.MaturityMonthYear)) != nullptr) report.SetMaturityMonthYear(SafeStr(*value));

  if ((value = record.ValueAt(fields.StrikePrice)) != nullptr)
    report.SetStrikePrice(ScaleDown(value->ToInt(), decimals));
  if ((value = record.ValueAt(fields.Price)) != nullptr) report.SetPrice(ScaleDown(value->ToInt(), decimals));
  if ((value = record.ValueAt(fields.Qty)) != nullptr) report.SetOrderQty(value->ToInt());
  if ((value = record.ValueAt(fields.BeforeQty)) != nullptr) report.SetBeforeQty(value->ToInt());
  if ((value = record.ValueAt(fields.AfterQty)) != nullptr) report.SetAfterQty(value->ToInt());
  if ((value = record.ValueAt(fields.StkSeqNo)) != nullptr) report.SetInt("EO", value->ToInt());
  if ((value = record.ValueAt(fields.ClearMemberID)) != nullptr) report.SetCM(SafeStr(*value));

  // Both the digit and the letter form are understood; with any other code the order type stays
  // unset.
  if ((value = record.ValueAt(fields.OrderType)) != nullptr) {
    if (*value == "1" || *value == "M") report.SetOrderType(1);
    else if (*value == "2" || *value == "L") report.SetOrderType(2);
  }
  if ((value = record.ValueAt(fields.Side)) != nullptr && SideOf(*value) != 0) report.SetSide(SideOf(*value));
  // A layout without this field counts as "R" and gives 1. A letter outside R, I, Q and F sets
  // nothing.
  if ((value = record.ValueAt(fields.TimeInForce)) == nullptr || *value == "R") {
    report.SetTimeInForce(1);
  } else if (*value == "I" || *value == "Q") {
    report.SetTimeInForce(2);
  } else if (*value == "F") {
    report.SetTimeInForce(3);
  }
  // A missing flag gives 0, as "0" does. FillExecutionTerms differs: there a missing flag sets
  // nothing.
  if ((value = record.ValueAt(fields.OpenOffsetFlag)) == nullptr || *value == "0") {
    report.SetPositionEffect(0);
  } else if (*value == "1") {
    report.SetPositionEffect(1);
  } else if (*value == "2") {
    report.SetPositionEffect(2);
  }

  // Types 2 and 3 end at 6 and 4 for stocks, but at 5 and 3 for futures and options. For those two
  // markets, 6 and 4 are set by FillStatusFields, when a fill record of type 3 or 4 comes in.
  const bool stock = market == 2 || market == 3;
  int status = 0;
  int exec = 0;
  switch (type) {
    case 1: status = exec = 2; break;
    case 2: status = exec = stock ? 6 : 5; break;
    case 3: status = exec = stock ? 4 : 3; break;
    case 4: status = exec = 9; break;
    case 5: status = exec = 5; break;
    case 6: status = 12; exec = 13; break;
    case 7: status = 2; exec = 12; break;
    default: break;
  }
  // A type outside 1 to 7 leaves both status and exec type as they were.
  if (status != 0) {
    report.SetOrderStatus(status);
    report.SetExecType(exec);
  }

  // Types 4 and 5 carry a bid and an ask. Both go into the leg fields, and one of them also
  // becomes the report's price, quantity and side, replacing what was set above.
  if (type == 4 || type == 5) {
    const AnsiString* bidPx = record.ValueAt(fields.BidPrice);
    const AnsiString* askPx = record.ValueAt(fields.AskPrice);
    const AnsiString* bidQty = record.ValueAt(fields.BidQty);
    const AnsiString* askQty = record.ValueAt(fields.AskQty);
    const int bidPrice = bidPx != nullptr ? bidPx->ToInt() : 0;
    const int askPrice = askPx != nullptr ? askPx->ToInt() : 0;
    const int bidQuantity = bidQty != nullptr ? bidQty->ToInt() : 0;
    const int askQuantity = askQty != nullptr ? askQty->ToInt() : 0;
    if (bidPx != nullptr) report.SetLegPrice1(ScaleDown(bidPrice, decimals));
    if (askPx != nullptr) report.SetLegPrice2(ScaleDown(askPrice, decimals));
    if (bidQty != nullptr) report.SetLegQty1(bidQuantity);
    if (askQty != nullptr) report.SetLegQty2(askQuantity);
    // The ask is shown only when bid price and bid quantity are both 0. Bid 0/0 with ask quantity
    // 3 gives side 2 and quantity 3. When both sides are filled, the bid is shown as side 1 and
    // the ask is found only in leg 2.
    if (bidPrice == 0 && bidQuantity == 0) {
      report.SetPrice(ScaleDown(askPrice, decimals));
      report.SetOrderQty(askQuantity);
      report.SetSide(2);
    } else {
      report.SetPrice(ScaleDown(bidPrice, decimals));
      report.SetOrderQty(bidQuantity);
      report.SetSide(1);
    }
  }
}

// Takes over what the refused record still tells about the order, then leaves the error itself to
// SetExchangeError. Fields are looked up by name here, without the prepared positions that
// FillAcceptedConfirm uses.
void TDunmarConnection::FillRejectedConfirm(int type, int market, int session, TRecord* parsedRecord,
                                            const AnsiString& statusCode, const AnsiString& gatewayText,
                                            TExecutionReportMessage* reportOut, int& decimals) {
  if (parsedRecord == nullptr || reportOut == nullptr) return;
  const TRecord& record = *parsedRecord;
  TExecutionReportMessage& report = *reportOut;
  AnsiString value;
  AnsiString symbol;
  if (Field(record, "Symbol", symbol)) {
    symbol.TrimRight();
    // A refused record may have a blank symbol. ApplySymbol is then skipped, so no decimals are
    // looked up for an empty name and the caller's value stays.
    if (!symbol.IsEmpty()) ApplySymbol(market, session, record, report, decimals);
  }
  report.SetPriceDecimals(decimals);

  if (Field(record, "BrokerID", value)) report.SetBrokerID(SafeStr(value));
  if (Field(record, "OrderID", value)) report.SetOrderID(SafeStr(value));
  if (Field(record, "Account", value)) report.SetAccount(SafeStr(value));
  if (Field(record, "Price", value)) report.SetPrice(ScaleDown(value.ToInt(), decimals));
  if (Field(record, "Qty", value)) report.SetOrderQty(value.ToInt());
  if (Field(record, "MessageTime", value)) report.SetTransactTime(SafeStr(value + "00"));
  if (Field(record, "Side", value) && SideOf(value) != 0) report.SetSide(SideOf(value));

  // The number tells which kind of request was refused. It is not the message type: 2 and 3 change
  // places, and so do 6 and 7. A refused type 2 is reported as 3, the number the PATS handler uses
  // for "CXL". Unknown types give 0.
  int responseTo = 0;
  switch (type) {
    case 1: responseTo = 1; break;
    case 2: responseTo = 3; break;
    case 3: responseTo = 2; break;
    case 4: responseTo = 4; break;
    case 5: responseTo = 5; break;
    case 6: responseTo = 7; break;
    case 7: responseTo = 6; break;
    default: break;
  }
  if (type == 4 || type == 5) {
    // The side comes from the bid values and replaces the Side field read above. A bid price of 0
    // with a bid quantity of 5 still counts as a bid and gives side 1.
    const bool bid = FieldOr(record, "BidPrice", "").ToInt() != 0 || FieldOr(record, "BidQty", "").ToInt() != 0;
    report.SetSide(bid ? 1 : 2);
  }
  SetExchangeError(responseTo, statusCode, gatewayText, &report);
}

// Must run after the report was filled from its record: it overwrites times, order type, time in
// force, position effect and before and after quantities, and it reads the status already set. The
// decimals must be those ApplySymbol found, since the last price is scaled with them.
void TDunmarConnection::ApplyTmpExtension(const AnsiString& text, TExecutionReportMessage* reportOut, int decimals) {
  if (reportOut == nullptr) return;
  TExecutionReportMessage& report = *reportOut;
  TmpExtRecord ext;
  ext.Parse(SafeStr(text), text.Length());
  report.SetTmpExt(SafeStr(text));
  report.SetReportSeq(static_cast<int32_t>(ext.ReportSeq));
  // The cast keeps a code above 127 from turning negative on platforms where char is signed.
  report.SetField15T(static_cast<unsigned char>(ext.Code));
  report.SetTmpStatusCode(ext.StatusCode);
  report.SetCumQty(ext.CumQty);
  report.SetLeavesQty(ext.LeavesQty);
  // The leaves quantity also serves as the after quantity, so both values agree in the report.
  report.SetAfterQty(ext.LeavesQty);
  report.SetBeforeQty(ext.BeforeQty);
  report.SetField6S(static_cast<double>(ext.Value12));
  AnsiString time;
  // Padding keeps the leading zero of morning times: 93015123 becomes "093015123".
  time.Format("%09d", ext.SendingTime);
  report.SetSendingTime(SafeStr(time));
  time.Format("%09d", ext.TransactTime);
  report.SetTransactTime(SafeStr(time));
  report.SetUID(ext.UserID);
  report.SetTmpBrokerID(ext.BrokerID);
  const double lastPx = ScaleDown(ext.LastPx, decimals);
  report.SetLastPx(lastPx);
  report.SetOrderType(ext.OrderType);
  WriteDebugLog(" TimeInForce:[%d]", ext.TimeInForce);
  // The extension numbers these differently from the report: 3 becomes 2, 4 becomes 3, 8 stays 8
  // and all else becomes 1.
  switch (ext.TimeInForce) {
    case 3: report.SetTimeInForce(2); break;
    case 4: report.SetTimeInForce(3); break;
    case 8: report.SetTimeInForce(8); break;
    default: report.SetTimeInForce(1); break;
  }
  // These are characters, not numbers: '9' gives 9, 'C' gives 1 and 'D' gives 2. Any other
  // character gives 0, so whatever the record had set is always replaced.
  switch (ext.PositionEffect) {
    case '9': report.SetPositionEffect(9); break;
    case 'C': report.SetPositionEffect(1); break;
    case 'D': report.SetPositionEffect(2); break;
    default: report.SetPositionEffect(0); break;
  }
  report.SetFieldT38(ext.T38);
  // A text too short to hold the leaves quantity reads it as 0: that is no
  // news that the order is done, so it never promotes a partial fill.
  const bool holdsLeaves = text.Length() >= 75;
  // Only a status of 7 is raised to 8. Confirms, cancels and zero-quantity fills reported as 6
  // keep their status even when nothing is left.
  if (holdsLeaves && ext.LeavesQty == 0 && EnableFilledStatus && report.GetOrderStatus() == 7) {
    report.SetOrderStatus(8);
    report.SetExecType(8);
  }
  WriteDebugLog(" Before[%d] Leaves[%d] Last[%d] Cum[%d]", ext.BeforeQty, ext.LeavesQty, ext.LastQty, ext.CumQty);
  WriteDebugLog(" LastPx:[%lf]", lastPx);
}

// The extension has a report sequence of its own, so RPTSEQ is read only when TMPExt is absent.
// With neither node the sequence stays unset.
void TDunmarConnection::ApplyExtensionOrSequence(MTree& tree, TExecutionReportMessage& report, int decimals) {
  AnsiString text;
  int32_t seq = 0;
  if (tree.GetString("TMPExt", text)) {
    WriteDebugLog(" TMP[%s]", EscapeForDebugLog(text).c_str());
    ApplyTmpExtension(text, &report, decimals);
  } else if (tree.GetInt("RPTSEQ", seq)) {
    report.SetReportSeq(seq);
  }
}

// Checking an ID also records it, so this must be called once for each report: a second call for
// the same report would find its own entry. Handlers call it last, so a record dropped earlier
// leaves no ID behind.
bool TDunmarConnection::IsDuplicate(int market, const AnsiString& execID) {
  // The market is an index into the locks and key tables. One outside 0 to 3 has no table and is
  // answered as a duplicate.
  if (market < 0 || market > 3) return true;
  // Check and add happen under one lock, so two threads with the same ID cannot both find it new.
  // Each market has its own lock and does not wait for the others.
  PLockObject guard(FKeyLocks[market]);
  return FReportedKeys[market].CheckAndAdd(execID);
}

// ---------------------------------------------------------------------------
// Confirms

TParseSlot* TDunmarConnection::ConfirmSlot(int market, int messageType, int session) {
  // These four types share one order layout per market. Futures and options also share the layouts
  // for types 4 and 5 and for type 6, while stock markets have none for those. Null means that no
  // layout fits, and callers then drop the record. The slot belongs to the connection.
  const bool order = messageType == 1 || messageType == 2 || messageType == 3 || messageType == 7;
  if (market == 0 || market == 1) {
    if (order) return market == 0 ? &FFutConfirm : &FOptConfirm;
    if (messageType == 4 || messageType == 5) return &FQuoteReply;
    if (messageType == 6) return &FQuoteRequestReply;
    return nullptr;
  }
  if ((market == 2 || market == 3) && order && session >= 0 && session < kSessions) {
    return market == 2 ? &FTSEConfirm[session] : &FOTCConfirm[session];
  }
  return nullptr;
}

TConfirmFields TDunmarConnection::ConfirmFieldsOf(int market, int messageType, int session, const TRecord& record) {
  const TParseSlot* slot = ConfirmSlot(market, messageType, session);
  // The prepared positions hold only for the very schema they were made from, so the schema's
  // address is compared. For a record of another layout they would point at wrong fields, and the
  // positions are looked up anew.
  if (slot != nullptr && record.Schema() == &slot->Format.Schema()) return slot->Fields;
  return TConfirmFields(record.Schema());
}

TParseSlot* TDunmarConnection::ExecutionSlot(int market, const AnsiString& record) {
  if (market == 2) return &FTSEFill;
  if (market == 3) return &FOTCFill;
  if (market != 0 && market != 1) return nullptr;
  // For futures and options the first character chooses the layout: '1' gives slot 0 and '3' gives
  // slot 2. An empty record gives -1 and, like an unknown character, ends in null.
  const int kind = record.Length() > 0 ? record[0] - '1' : -1;
  if (kind < 0 || kind >= kFillRecordTypes) return nullptr;
  return market == 0 ? &FFutFill[kind] : &FOptFill[kind];
}

std::unique_ptr<TRecord> TDunmarConnection::ParseConfirmRecord(int market, int messageType, const AnsiString& record) {
  // Only stock layouts depend on the session, which is read from the record itself. A null result
  // means that no layout fits or that parsing gave nothing.
  const int session = market == 2 || market == 3 ? SessionOfSubSystem(record) : 0;
  TParseSlot* slot = ConfirmSlot(market, messageType, session);
  if (slot == nullptr) return nullptr;
  return slot->Parse.Parse(record.c_str(), record.Length());
}

std::unique_ptr<TRecord> TDunmarConnection::ParseExecutionRecord(int market, const AnsiString& record) {
  TParseSlot* slot = ExecutionSlot(market, record);
  if (slot == nullptr) return nullptr;
  return slot->Parse.Parse(record.c_str(), record.Length());
}

// The first two characters name the subsystem, and two of them may lead to one session: 40 and 94
// both give 1. Unknown codes give 0, which is a valid session with its own layout, so they are not
// refused here.
int TDunmarConnection::SessionOfSubSystem(const AnsiString& record) {
  switch (LeadingNumber(record, 0, 2)) {
    case 40: case 94: return 1;
    case 32: case 98: return 2;
    case 70: return 3;
    case 31: case 90: return 4;
    case 41: case 97: return 5;
    case 42: case 89: return 6;
    case 96: return 7;
    default: return 0;
  }
}

// The market number passed on chooses layouts, ID heads, lock and key table. Recovered reports
// enter through these same methods, so one that was already received live is recognised as a
// duplicate.
void TDunmarConnection::ReceiveFutConfirmMessage(MTree* tree) { ReceiveDerivativeConfirm(0, tree); }
void TDunmarConnection::ReceiveOptConfirmMessage(MTree* tree) { ReceiveDerivativeConfirm(1, tree); }
void TDunmarConnection::ReceiveTSEConfirmMessage(MTree* tree) { ReceiveStockConfirm(2, tree); }
void TDunmarConnection::ReceiveOTCConfirmMessage(MTree* tree) { ReceiveStockConfirm(3, tree); }

// Pads and parses the record, fills the report as accepted or refused, applies the extension, then
// checks for a duplicate and delivers. Returning early delivers nothing and records no ID.
void TDunmarConnection::ReceiveDerivativeConfirm(int market, MTree* tree) {
  WriteDebugLog(market == 0 ? " TDunmarConnection::ReceiveFutConfirmMessage"
                            : " TDunmarConnection::ReceiveOptConfirmMessage");
  InboundReport in;
  if (tree == nullptr || !ReadInboundReport(*tree, "CONFIRM_ORDER", true, in) || in.NID == 0) return;
  AnsiString record = in.Record;
  // A short record is filled up with blanks so that its last fields read as blank. From here on
  // the log and the report's source text show the padded form.
  if (record.Length() < kFuturesConfirmLength) record.Resize(kFuturesConfirmLength, ' ');

  int type = OrderSequences::MessageTypeOfNID(in.NID);
  // Characters 3 and 4 can overrule the type found from the NID: a record starting "0005" becomes
  // type 7. This has to be settled before parsing, because the type chooses both the layout and
  // the status.
  if (LeadingNumber(record, 2, 2) == 5) type = 7;
  std::unique_ptr<TRecord> parsed = ParseConfirmRecord(market, type, record);
  if (parsed == nullptr) return;
  const TConfirmFields fields = ConfirmFieldsOf(market, type, 0, *parsed);
  const AnsiString* statusValue = parsed->ValueAt(fields.StatusCode);
  // Without a status the confirm is neither accepted nor refused, so it is dropped.
  if (statusValue == nullptr) return;

  WriteDebugLog(" CONFIRM[%d][%s]", in.NID, EscapeForDebugLog(record).c_str());
  auto report = std::make_unique<TExecutionReportMessage>();
  ApplyKey(*tree, true, true, *report);
  WriteDebugLog(" PBNO[%s]", EscapeForDebugLog(in.PBNO).c_str());
  WriteDebugLog(" PVC[%s]", EscapeForDebugLog(in.PVC).c_str());

  report->SetMarket(market);
  report->SetNID(in.NID);
  report->SetSrc(SafeStr(record));
  report->SetLINBRN(SafeStr(in.PBNO));
  report->SetPVC(SafeStr(in.PVC));
  report->SetTradingSessionID(0);
  const AnsiString status = *statusValue;
  WriteDebugLog(" StatusCode[%s]", EscapeForDebugLog(status).c_str());
  report->SetStatusCode(SafeStr(status));

  AnsiString execID;
  // Used for prices when the record gives no symbol to look up.
  int decimals = 2;
  if (status == "00" || status == "32") {
    const AnsiString seq = SeqOf8(parsed->ValueAt(fields.Seq));
    const char* prefix = market == 0 ? "FUTC" : "OPTC";
    // A zero sequence number can't tell confirms apart, so the NID takes its place. PBNO "AB" with
    // sequence "00000012" gives "FUTCAB00000012"; with a zero sequence and NID 1234 it gives
    // "FUTCAB", six blanks and "1234".
    if (seq.ToInt() != 0) {
      execID = ExecIDOf(prefix, in.PBNO, SafeStr(seq));
    } else {
      execID = ExecIDOf(prefix, in.PBNO, NIDOf10(in.NID).data());
    }
    FillAcceptedConfirm(type, market, 0, parsed.get(), report.get(), decimals);
  } else {
    AnsiString message;
    tree->GetString("MSG", message);
    // A refusal has a head of its own, so its ID can't match that of an accepted confirm with the
    // same NID.
    execID = ExecIDOf(market == 0 ? "FUTR" : "OPTR", in.PBNO, NIDOf10(in.NID).data());
    FillRejectedConfirm(type, market, 0, parsed.get(), status, message, report.get(), decimals);
  }
  // Has to follow the filling above, because its values replace those of the record and it needs
  // the decimals found there.
  ApplyExtensionOrSequence(*tree, *report, decimals);
  report->SetExecID(SafeStr(execID));
  const bool duplicate = IsDuplicate(market, execID);
  // A duplicate is still handed over, with the flag set; what happens to it is decided in
  // DeliverExecutionReport.
  DeliverExecutionReport(report.get(), duplicate);
}

// Works like ReceiveDerivativeConfirm, with three differences: the session chooses the layout, the
// record is not padded but dropped when too short, and the ID is built from order fields instead
// of a sequence number.
void TDunmarConnection::ReceiveStockConfirm(int market, MTree* tree) {
  WriteDebugLog(market == 2 ? " TDunmarConnection::ReceiveTSEConfirmMessage"
                            : " TDunmarConnection::ReceiveOTCConfirmMessage");
  InboundReport in;
  if (tree == nullptr || !ReadInboundReport(*tree, "CONFIRM_ORDER", true, in) || in.NID == 0) return;
  const AnsiString& record = in.Record;
  const int type = OrderSequences::MessageTypeOfNID(in.NID);
  const int session = SessionOfSubSystem(record);
  AnsiString value;
  AnsiString execID;

  // OTC records of session 7 are not parsed. The report gets status 2 and the raw text, and its ID
  // ends in the NID because no order fields are known. The AE comes from KEY only.
  if (market == 3 && session == 7) {
    auto report = std::make_unique<TExecutionReportMessage>();
    execID.Format("OTCC%s%10d", SafeStr(in.PBNO), in.NID);
    report->SetNID(in.NID);
    report->SetMarket(3);
    report->SetOrderStatus(2);
    report->SetSrc(SafeStr(record));
    report->SetLINBRN(SafeStr(in.PBNO));
    report->SetExecID(SafeStr(execID));
    report->SetTradingSessionID(7);
    report->SetPVC(SafeStr(in.PVC));
    if (tree->GetString("PHOST", value)) report->SetPHost(SafeStr(value));
    ApplyKey(*tree, false, false, *report);
    const bool duplicate = IsDuplicate(3, execID);
    DeliverExecutionReport(report.get(), duplicate);
    return;
  }

  std::unique_ptr<TRecord> parsed = ParseConfirmRecord(market, type, record);
  if (parsed == nullptr) return;
  // These three fields make up the execution ID below, so a layout without one of them can't be
  // used.
  if (!HasField(*parsed, "OrderID") || !HasField(*parsed, "FunctionCode") || !HasField(*parsed, "AfterQty")) return;
  // A record cut before its status, order number or function code would be
  // read with the layout's defaults ("00": accepted); it is dropped instead.
  const TFixedFormat& layout = ConfirmSlot(market, type, session)->Format;
  if (!LineHoldsField(layout, "OrderID", record.Length()) ||
      !LineHoldsField(layout, "FunctionCode", record.Length()) ||
      (HasField(*parsed, "StatusCode") && !LineHoldsField(layout, "StatusCode", record.Length()))) {
    WriteDebugLog(" CONFIRM[%d]: record of %d characters too short, dropped.", in.NID, record.Length());
    return;
  }

  // The remaining quantity sets apart two changes of one order. PBNO "AB", order "X0001", function
  // "2" and 5 left give "TSECABX00012005"; a later change that leaves 3 ends in "003".
  execID.Format("%sC%s%s%s%03d", market == 2 ? "TSE" : "OTC", SafeStr(in.PBNO),
                SafeStr(FieldOr(*parsed, "OrderID", "")), SafeStr(FieldOr(*parsed, "FunctionCode", "")),
                FieldOr(*parsed, "AfterQty", "").ToInt());
  WriteDebugLog(" CONFIRM[%d][%s]", in.NID, EscapeForDebugLog(record).c_str());
  auto report = std::make_unique<TExecutionReportMessage>();
  ApplyKey(*tree, true, true, *report);
  WriteDebugLog(" PBNO[%s]", EscapeForDebugLog(in.PBNO).c_str());
  WriteDebugLog(" PVC[%s]", EscapeForDebugLog(in.PVC).c_str());

  report->SetNID(in.NID);
  report->SetMarket(market);
  report->SetSrc(SafeStr(record));
  report->SetLINBRN(SafeStr(in.PBNO));
  report->SetExecID(SafeStr(execID));
  report->SetTradingSessionID(session);
  report->SetPVC(SafeStr(in.PVC));
  if (tree->GetString("PHOST", value)) report->SetPHost(SafeStr(value));
  report->SetString("20001", SafeStr(FieldOr(*parsed, "TSEOrderType", "0")));
  // TradeKind is looked at only when the layout has no ExchangeCode, and "0" is used when it has
  // neither. A blank field counts as present and is passed on blank.
  if (!Field(*parsed, "ExchangeCode", value) && !Field(*parsed, "TradeKind", value)) value = "0";
  report->SetString("20002", SafeStr(value));

  AnsiString status;
  // Ends before IsDuplicate, so the ID is not recorded for a report that was never delivered.
  if (!Field(*parsed, "StatusCode", status)) return;
  report->SetStatusCode(SafeStr(status));
  int decimals = 2;
  // Stock markets also accept "31", which futures and options treat as a refusal.
  if (status == "00" || status == "32" || status == "31") {
    FillAcceptedConfirm(type, market, session, parsed.get(), report.get(), decimals);
  } else {
    AnsiString message;
    tree->GetString("MSG", message);
    FillRejectedConfirm(type, market, session, parsed.get(), status, message, report.get(), decimals);
  }
  const bool duplicate = IsDuplicate(market, execID);
  DeliverExecutionReport(report.get(), duplicate);
}

// The record is a list of named items instead of a fixed layout. Code, action, commodity type,
// order ID and side are required and end the handler when missing or unknown; quantity and price
// are only logged as missing.
void TDunmarConnection::ReceivePATSConfirmMessage(MTree* tree) {
  WriteDebugLog(" TDunmarConnection::ReceivePATSConfirmMessage");
  InboundReport in;
  if (tree == nullptr || !ReadInboundReport(*tree, "CONFIRM_ORDER", false, in) || in.NID == 0) return;
  auto report = std::make_unique<TExecutionReportMessage>();
  ApplyKey(*tree, false, false, *report);
  NameValueMessage body("|\n");
  body.Parse(in.Record);
  AnsiString value;
  AnsiString code;
  if (!body.Get("cd", code)) {
    WriteDebugLog(" Message missing field Code");
    return;
  }
  report->SetStatusCode(SafeStr(code));
  // Only this exact text means success. Any other code turns the action below into a refusal.
  const bool ok = code == "0000";
  if (!body.Get("oty", value)) {
    WriteDebugLog(" Message missing field OrderType");
    return;
  }
  // Status 11 marks every refusal, and responseTo tells what was refused: 1 a new order, 2 an
  // update, 3 a cancel.
  auto refuse = [&report](int responseTo) {
    report->SetOrderStatus(11);
    report->SetExecType(11);
    report->SetCxlRejResponseTo(responseTo);
  };
  // The same item holds either an action or an order type. "CXL" and "UPD" therefore leave the
  // report's order type unset, and every other text is taken as a new order of that type.
  if (value == "CXL") {
    if (ok) { report->SetOrderStatus(6); report->SetExecType(6); } else { refuse(3); }
  } else if (value == "UPD") {
    if (ok) { report->SetOrderStatus(4); report->SetExecType(4); } else { refuse(2); }
  } else {
    report->SetOrderType(PATSOrderType(value));
    if (ok) { report->SetOrderStatus(2); report->SetExecType(2); } else { refuse(1); }
  }
  if (!ApplyPATSCommon(body, *report)) return;
  if (body.Get("qty", value)) report->SetOrderQty(value.ToInt());
  else WriteDebugLog(" Message missing field Quantity");
  if (body.Get("px", value)) report->SetPrice(value.ToDouble());
  else WriteDebugLog(" Message missing field Price");
  if (body.Get("spx", value)) report->SetStopPx(value.ToDouble());
  ApplyPATSTail(body, *report);
  // Reports of this route are built and then discarded.
}

// ---------------------------------------------------------------------------
// PATS bodies




// ---------------------------------------------------------------------------
// Fills

void TDunmarConnection::ReceiveFutExecuteMessage(MTree* tree) { ReceiveDerivativeFill(0, tree); }
void TDunmarConnection::ReceiveOptExecuteMessage(MTree* tree) { ReceiveDerivativeFill(1, tree); }
void TDunmarConnection::ReceiveTSEExecuteMessage(MTree* tree) { ReceiveStockFill(2, tree); }
void TDunmarConnection::ReceiveOTCExecuteMessage(MTree* tree) { ReceiveStockFill(3, tree); }

// An NID of 0 is accepted here, unlike in confirms, because the layout comes from the record's
// first character and the ID from PBNO and sequence.
void TDunmarConnection::ReceiveDerivativeFill(int market, MTree* tree) {
  WriteDebugLog(market == 0 ? " TDunmarConnection::ReceiveFutExecuteMessage"
                            : " TDunmarConnection::ReceiveOptExecuteMessage");
  InboundReport in;
  if (tree == nullptr || !ReadInboundReport(*tree, "FILL_ORDER", true, in)) return;
  std::unique_ptr<TRecord> parsed = ParseExecutionRecord(market, in.Record);
  if (parsed == nullptr || !HasField(*parsed, "Seq")) return;
  // A record cut before "Seq" would share the execution ID of every other
  // cut record of that order and read its defaults: dropped.
  const TFixedFormat& layout = ExecutionSlot(market, in.Record)->Format;
  if (!LineHoldsField(layout, "Seq", in.Record.Length())) {
    WriteDebugLog(" FILL[%d]: record of %d characters too short, dropped.", in.NID, in.Record.Length());
    return;
  }

  auto report = std::make_unique<TExecutionReportMessage>();
  int decimals = 2;
  AnsiString execID;
  // PBNO "AB" and sequence "12" give "FUTFAB12000000". The "F" keeps a fill apart from a confirm
  // with the same PBNO and sequence, as both use the market's one key table.
  execID.Format("%sF%s%s", market == 0 ? "FUT" : "OPT", SafeStr(in.PBNO), SafeStr(SeqOf8(*parsed)));
  report->SetMarket(market);
  WriteDebugLog(" FILL[%d][%s]", in.NID, EscapeForDebugLog(in.Record).c_str());
  ApplyKey(*tree, true, true, *report);
  WriteDebugLog(" PBNO[%s]", EscapeForDebugLog(in.PBNO).c_str());
  WriteDebugLog(" PVC[%s]", EscapeForDebugLog(in.PVC).c_str());
  report->SetNID(in.NID);
  report->SetLINBRN(SafeStr(in.PBNO));
  report->SetSrc(SafeStr(in.Record));
  report->SetExecID(SafeStr(execID));
  report->SetPVC(SafeStr(in.PVC));
  FillReportHeader(market, 0, parsed.get(), report.get(), decimals);
  // Needs the status set by FillReportHeader: a 7 becomes 8 here when the extension shows nothing
  // left.
  ApplyExtensionOrSequence(*tree, *report, decimals);
  const bool duplicate = IsDuplicate(market, execID);
  DeliverExecutionReport(report.get(), duplicate);
}

// Differs from the futures and options fill in that the AE comes from KEY only, the extension is
// not applied and RecNo is required as well as Seq. The nodes are logged before parsing, so a
// dropped record can still be found in the log.
void TDunmarConnection::ReceiveStockFill(int market, MTree* tree) {
  WriteDebugLog(market == 2 ? " TDunmarConnection::ReceiveTSEExecuteMessage"
                            : " TDunmarConnection::ReceiveOTCExecuteMessage");
  InboundReport in;
  if (tree == nullptr || !ReadInboundReport(*tree, "FILL_ORDER", true, in)) return;
  AnsiString key;
  tree->GetString("KEY", key);
  WriteDebugLog(" FILL[%d][%s]", in.NID, EscapeForDebugLog(in.Record).c_str());
  WriteDebugLog(" KEY[%s]", EscapeForDebugLog(key).c_str());
  WriteDebugLog(" PBNO[%s]", EscapeForDebugLog(in.PBNO).c_str());
  WriteDebugLog(" PVC[%s]", EscapeForDebugLog(in.PVC).c_str());
  std::unique_ptr<TRecord> parsed = ParseExecutionRecord(market, in.Record);
  if (parsed == nullptr || !HasField(*parsed, "Seq") || !HasField(*parsed, "RecNo")) return;
  const TFixedFormat& layout = ExecutionSlot(market, in.Record)->Format;
  if (!LineHoldsField(layout, "Seq", in.Record.Length()) ||
      !LineHoldsField(layout, "RecNo", in.Record.Length())) {
    WriteDebugLog(" FILL[%d]: record of %d characters too short, dropped.", in.NID, in.Record.Length());
    return;
  }

  auto report = std::make_unique<TExecutionReportMessage>();
  int decimals = 2;
  AnsiString execID;
  // The sequence number is used as the layout gives it, without being brought to 8 characters.
  execID.Format("%sF%s%s", market == 2 ? "TSE" : "OTC", SafeStr(in.PBNO), SafeStr(FieldOr(*parsed, "Seq", "")));
  report->SetMarket(market);
  ApplyKey(*tree, false, false, *report);
  report->SetNID(in.NID);
  report->SetLINBRN(SafeStr(in.PBNO));
  report->SetSrc(SafeStr(in.Record));
  report->SetExecID(SafeStr(execID));
  report->SetRecNo(SafeStr(FieldOr(*parsed, "RecNo", "")));
  report->SetPVC(SafeStr(in.PVC));
  report->SetString("20001", SafeStr(FieldOr(*parsed, "TSEOrderType", "0")));
  AnsiString value;
  if (tree->GetString("PHOST", value)) report->SetPHost(SafeStr(value));
  // An EXCD of "2" gives session 1, and anything else, including a missing field, gives 0. The
  // session is used for looking up the decimals and is also reported.
  const int session = FieldOr(*parsed, "EXCD", "") == "2" ? 1 : 0;
  FillReportHeader(market, session, parsed.get(), report.get(), decimals);
  report->SetTradingSessionID(session);
  const bool duplicate = IsDuplicate(market, execID);
  DeliverExecutionReport(report.get(), duplicate);
}

// Fills what all record types share, then hands over by RecordType. A missing field does not stop
// the report: a note goes into its text and the filling goes on.
void TDunmarConnection::FillReportHeader(int market, int session, TRecord* parsedRecord,
                                         TExecutionReportMessage* reportOut, int& decimals) {
  if (parsedRecord == nullptr || reportOut == nullptr) return;
  const TRecord& record = *parsedRecord;
  TExecutionReportMessage& report = *reportOut;
  AnsiString value;
  if (Field(record, "OrderID", value)) report.SetOrderID(SafeStr(value));
  else report.SetText("Missing field OrderID");
  if (Field(record, "Account", value)) report.SetAccount(SafeStr(value));
  else report.SetText("Missing field Account");
  if (Field(record, "BrokerID", value)) report.SetBrokerID(SafeStr(value));
  else report.SetText("Missing field BrokerID");
  // Every value other than "B" becomes 2, so an unknown letter is not left unset as it is in
  // confirms.
  if (Field(record, "Side", value)) report.SetSide(value == "B" ? 1 : 2);
  else report.SetText("Missing field Side");
  if (Field(record, "AccountFlag", value)) report.SetAccountFlag(SafeStr(value));
  if (Field(record, "ProcessTime", value)) report.SetTransactTime(SafeStr(value));
  // Set before ApplySymbol, so a six-character maturity taken from a futures symbol replaces this
  // one. Confirms do it the other way round.
  if (Field(record, "MaturityMonthYear", value)) report.SetMaturityMonthYear(SafeStr(value));
  if (Field(record, "ClearMemberID", value)) report.SetCM(SafeStr(value));
  if (HasField(record, "Symbol")) ApplySymbol(market, session, record, report, decimals);
  else report.SetText("Missing field Symbol");
  report.SetPriceDecimals(decimals);

  // A layout without RecordType is treated as a plain execution. A type outside 1 to 4 gets the
  // shared fields only and no status.
  if (!Field(record, "RecordType", value) || value == "1") {
    FillExecutionFields(parsedRecord, reportOut, decimals);
  } else if (value == "2") {
    FillLegFields(parsedRecord, reportOut, decimals);
  } else if (value == "3" || value == "4") {
    FillStatusFields(parsedRecord, reportOut);
  }
}



// Decimals must be the value ApplySymbol settled in FillReportHeader, as the price is scaled with
// it.
void TDunmarConnection::FillExecutionFields(TRecord* record, TExecutionReportMessage* report, int decimals) {
  if (record == nullptr || report == nullptr) return;
  FillExecutionTerms(*record, *report, decimals);
  FillExecutionQuantity(*record, *report, SendFillZeroQty);
}

// Handles a combination of two legs. The terms and the quantity come from the combination's own
// fields, not from adding up the legs, and leg prices are scaled with the decimals of the
// combination's symbol.
void TDunmarConnection::FillLegFields(TRecord* parsedRecord, TExecutionReportMessage* reportOut, int decimals) {
  if (parsedRecord == nullptr || reportOut == nullptr) return;
  const TRecord& record = *parsedRecord;
  TExecutionReportMessage& report = *reportOut;
  FillExecutionTerms(record, report, decimals);
  report.SetNoLegs(2);
  AnsiString value;
  if (Field(record, "LegSymbol1", value)) report.SetLegSymbol1(SafeStr(value));
  // As in the header, any value but "B" is taken as 2.
  if (Field(record, "LegSide1", value)) report.SetLegSide1(value == "B" ? 1 : 2);
  if (Field(record, "LegQty1", value)) report.SetLegQty1(value.ToInt());
  if (Field(record, "LegPrice1", value)) report.SetLegPrice1(ScaleDown(value.ToInt(), decimals));
  if (Field(record, "LegSymbol2", value)) report.SetLegSymbol2(SafeStr(value));
  if (Field(record, "LegSide2", value)) report.SetLegSide2(value == "B" ? 1 : 2);
  if (Field(record, "LegQty2", value)) report.SetLegQty2(value.ToInt());
  if (Field(record, "LegPrice2", value)) report.SetLegPrice2(ScaleDown(value.ToInt(), decimals));
  FillExecutionQuantity(record, report, SendFillZeroQty);
}

// Reports a change or cancel that came as a fill record. TransCode "2" is a change and "3" a
// cancel; with any other code the quantities are set but the status is not.
void TDunmarConnection::FillStatusFields(TRecord* parsedRecord, TExecutionReportMessage* reportOut) {
  if (parsedRecord == nullptr || reportOut == nullptr) return;
  const TRecord& record = *parsedRecord;
  TExecutionReportMessage& report = *reportOut;
  AnsiString after;
  // Read before BeforeQty, because the difference below needs it.
  if (Field(record, "AfterQty", after)) {
    report.SetLeavesQty(after.ToInt());
    report.SetAfterQty(after.ToInt());
  }
  AnsiString before;
  if (Field(record, "BeforeQty", before)) {
    // The order quantity is the amount taken away: 10 before and 4 after give 6, with 4 left.
    report.SetOrderQty(Difference(before, after));
    report.SetBeforeQty(before.ToInt());
  }
  const AnsiString status = FieldOr(record, "StatusCode", "");
  const AnsiString trans = FieldOr(record, "TransCode", "");
  if (status == "00" || status == "32") {
    if (trans == "2") {
      report.SetOrderStatus(4);
      report.SetExecType(4);
    } else if (trans == "3") {
      report.SetOrderStatus(6);
      report.SetExecType(6);
    }
    // An accepted record ends here, so the report's status code is set only for refusals.
    return;
  }
  report.SetStatusCode(SafeStr(status));
  // TransCode already uses the numbers SetExchangeError expects, so 2 and 3 are passed straight on
  // and do not change places as the confirm types do.
  if (trans == "2") SetExchangeError(2, status, "Dunmar Error", &report);
  else if (trans == "3") SetExchangeError(3, status, "Dunmar Error", &report);
}

// Reads the same kind of named items as the PATS confirm, but here the quantity and the cumulative
// quantity are required as well. Only the price may be missing.
void TDunmarConnection::ReceivePATSExecuteMessage(MTree* tree) {
  WriteDebugLog(" TDunmarConnection::ReceivePATSExecuteMessage");
  InboundReport in;
  if (tree == nullptr || !ReadInboundReport(*tree, "FILL_ORDER", false, in)) return;
  auto report = std::make_unique<TExecutionReportMessage>();
  ApplyKey(*tree, false, false, *report);
  NameValueMessage body("|\n");
  body.Parse(in.Record);
  AnsiString value;
  if (!body.Get("cd", value)) {
    WriteDebugLog(" Message missing field Code");
    return;
  }
  report->SetStatusCode(SafeStr(value));
  if (!body.Get("oty", value)) {
    WriteDebugLog(" Message missing field OrderType");
    return;
  }
  report->SetOrderType(PATSOrderType(value));
  if (!ApplyPATSCommon(body, *report)) return;
  if (!body.Get("qty", value)) {
    WriteDebugLog(" Message missing field Quantity");
    return;
  }
  // The fill's quantity serves as both order quantity and last quantity; the running total comes
  // separately from "cqty".
  report->SetOrderQty(value.ToInt());
  report->SetLastQty(value.ToInt());
  if (!body.Get("cqty", value)) {
    WriteDebugLog(" Message missing field Quantity");
    return;
  }
  report->SetCumQty(value.ToInt());
  if (body.Get("px", value)) {
    report->SetPrice(value.ToDouble());
    report->SetLastPx(value.ToDouble());
  } else {
    WriteDebugLog(" Message missing field Price");
  }
  ApplyPATSTail(body, *report);
  // "Y" in "clx" marks the fill as complete with 8. A missing item or any other text gives 7.
  const int status = body.Get("clx", value) && value == "Y" ? 8 : 7;
  report->SetOrderStatus(status);
  report->SetExecType(status);
  // Reports of this route are built and then discarded.
}

}  // namespace UFC
