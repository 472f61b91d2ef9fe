// Sending orders, quotes and quote requests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"
#include "foundation/tree/MTree.h"
#include "foundation/system/PDateTime.h"
#include "foundation/text/DecimalText.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/system/TimeUtil.h"
#include "messages/TBaseMessage.h"
#include "messages/TExecutionReportMessage.h"
#include "orderconn/records/NameValueMessage.h"
#include "orderconn/OrderRecordChecks.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/TMdTransport.h"

namespace UFC {
namespace {

// Turns order, quote and quote-request messages into gateway records and publishes them through
// the bus transport. Order members meet in SendOrder, which draws the NID, then forwards a
// ready-made record, builds a name/value body for markets 4 and 5, or fills a fixed-width layout;
// both quote members meet in SendQuote. Layout slots are shared buffers, so clearing, filling,
// checking and rendering one must happen under a single hold of FRenderLock. Publishing follows
// once the lock is released, through SendOrderData, which tests the logon state. The remaining
// members build reports, pending-new and exchange errors, and convert times.
constexpr int kMinRecordLength = 15;  // shorter "SRC" texts and records are no record

// A text field of the message, or the fallback when it has none; never null.
const char* TextOf(const TBaseMessage* message, const char* tag, const char* fallback) {
  return SafeStr(message->GetStringDefault(tag, fallback));
}

// Drops trailing blanks only, so leading ones stay part of the symbol. The trimmed form is what
// the price-decimal lookup and the record both get.
AnsiString TrimmedSymbol(const TBaseMessage* message) {
  AnsiString symbol = SafeStr(message->GetSymbol());
  symbol.TrimRight();
  return symbol;
}

const char* SideCode(int side) { return side == 1 ? "B" : "S"; }

// Values other than 2 and 3, including an unset one, fall back to "R". Quotes don't use this
// mapping: SendQuote picks between "R" and "Q" itself.
const char* TimeInForceCode(int timeInForce) {
  switch (timeInForce) {
    case 2: return "I";
    case 3: return "F";
    default: return "R";
  }
}

// 4 maps to a blank, not to a digit, while 0 and unlisted values give "0"; the two are distinct
// codes in the record.
const char* OpenOffsetCode(int positionEffect) {
  switch (positionEffect) {
    case 1: return "1";
    case 2: return "2";
    case 3: return "3";
    case 4: return " ";
    default: return "0";
  }
}

// The field number of a name in the bound layout; -1 when it has none.
int FieldOf(const TRenderData& slot, const char* name) {
  // A renderer with no layout bound gives the same -1 as an unknown name, so callers need no
  // separate test.
  return slot.Format() != nullptr ? slot.Format()->Schema().IndexOf(name) : -1;
}

// A text value cut to its field without splitting a double-byte character.
// A numeric field takes the text whole, for the width check to see it.
void SetTextAt(TRenderData& slot, int index, const AnsiString& value) {
  const TFixedFormat* layout = slot.Format();
  // -1 stands for "no limit known" and is kept for a missing layout, a missing field and a numeric
  // field. All three then store the text uncut, since a shortened number would pass the later
  // width check with another value.
  int width = -1;
  if (layout != nullptr) {
    const TFieldOffset* offset = index >= 0 ? layout->OffsetAt(index) : nullptr;
    if (offset != nullptr && layout->Schema().TypeOf(index) != TFieldSetting::kNumeric) width = offset->Size;
  }
  // A length equal to the width still fits: with a field of 4, "ABCD" is stored as it is and
  // "ABCDE" goes through FitText950.
  if (width < 0 || value.Length() <= width)
    slot.SetValueAt(index, value.c_str());  // whole: no copy of it
  else
    slot.SetValueAt(index, FitText950(value, width).c_str());
}

void SetText(TRenderData& slot, const char* name, const AnsiString& value) {
  SetTextAt(slot, FieldOf(slot, name), value);
}

// A text that names what the order is about (order ID, broker, symbol,
// account), stored whole: cut to its field it would name another one, so a
// value too wide is refused (FirstTooWideText) rather than cut.
void SetWholeAt(TRenderData& slot, int index, const AnsiString& value) {
  // Trailing blanks don't count toward the width: "ABC  " has length 5 but is stored as the 3
  // characters "ABC", so padding from the client can't cause a refusal. A text of blanks only ends
  // up empty.
  int length = value.Length();
  while (length > 0 && value[length - 1] == ' ') --length;
  if (length == value.Length()) {
    slot.SetValueAt(index, value);  // into the record's own buffer: no copy in between
    return;
  }
  // The copy is made only when there are blanks to drop, because the caller's value is const and
  // must stay unchanged.
  AnsiString trimmed = value;
  trimmed.SetLength(length);
  slot.SetValueAt(index, trimmed);
}

void SetWhole(TRenderData& slot, const char* name, const AnsiString& value) {
  SetWholeAt(slot, FieldOf(slot, name), value);
}

// Refuses what a record cannot carry as the client wrote it: a debug line
// naming the field, and the reason raised to the caller (NewOrder answers
// it as an error); nothing is sent.
// The reason names the client's value, bounded and escaped: it is shown as
// an error description and logged by the automation object as one line.
constexpr int kShownValueMax = 32;
// Never returns, so callers need no return after it. With what "Order", field "Symbol" and value
// "XYZ" the raised text is "Order refused: Symbol [XYZ] does not fit its field." The value is left
// out when the pointer is null. Callers holding FRenderLock release it through their guard as the
// exception unwinds.
[[noreturn]] void Refuse(const char* what, int32_t nid, const AnsiString& field, const char* problem,
                         const AnsiString* value = nullptr) {
  WriteDebugLog(" %s[%d]: [%s] %s, nothing sent.", what, nid, SafeStr(field), problem);
  std::string text = std::string(what) + " refused: " + SafeStr(field);
  if (value != nullptr) text += std::string(" [") + SafeStr(ShownValue950(*value, kShownValueMax)) + "]";
  text += std::string(" ") + problem + ".";
  throw Exception(text);
}

// Refuses a record whose identifying texts, account or numbers do not fit.
void CheckRecordFits(const char* what, int32_t nid, const TRenderData& slot, const AnsiString& account) {
  // The client's own account text is tested here because RenderCommonFields has already converted
  // it with ToInt, and the record no longer shows what was written. An empty account passes;
  // QuoteRequest, which has none, relies on that.
  if (!IsDigitsOrEmpty(account)) Refuse(what, nid, "Account", "is not a number", &account);
  // Without a layout or a record there are no widths to compare with, so only the account test
  // applies.
  if (slot.Format() == nullptr || slot.Record() == nullptr) return;
  // An empty name means that everything fits. Texts are tested before numbers, so when both are
  // too wide the reason names the text.
  AnsiString field = FirstTooWideText(*slot.Format(), *slot.Record(), {"OrderID", "BrokerID", "Symbol", "Account"});
  // The engine would keep only the leading digits: another quantity, price or account.
  if (field.IsEmpty()) field = FirstTooWideNumber(*slot.Format(), *slot.Record());
  if (field.IsEmpty()) return;
  AnsiString value;
  // Reads the value back from the record, so the reason shows what would have been rendered, for
  // example a symbol after its conversion, not the message's original text.
  slot.Record()->GetValueAt(slot.Format()->Schema().IndexOf(field), value);
  Refuse(what, nid, field, "does not fit its field", &value);
}

// The name of a client text that would add fields to a name/value body.
const char* UnsafePATSField(const TBaseMessage* message) {
  struct Item {
    const char* tag;
    const char* name;
  };
  // Pairs each message tag with its name in the body. These are the client texts that
  // RenderPATSOrder and RenderPATSFields copy unchanged; the other entries are literals or
  // formatted numbers and dates. A new text copied from the message into the body needs an entry
  // here too.
  static const Item kItems[] = {{"ExC", "exh"}, {"37", "oid"}, {"BROKERID", "fcm"},
                                {"1", "acc"},   {"55", "sym"}, {"200", "mmy"}};
  for (const Item& item : kItems) {
    if (HoldsNameValueSeparator(SafeStr(message->GetString(item.tag)))) return item.name;
  }
  return nullptr;
}

// The name of a price the record would carry that is not a number (NaN or
// infinite): the engine would send NaN as 0, a limit at any price.
const char* NonFinitePrice(const TBaseMessage* message, bool pats) {
  // A market order of the fixed-width route carries no price.
  if ((pats || message->GetOrderType() != 1) && !std::isfinite(message->GetPrice())) return "Price";
  // Tested for both routes and for every order type, since RenderCommonFields and RenderPATSFields
  // each write the strike price unconditionally. The stop price is tested for the name/value route
  // alone, the one that sends tag 99.
  if (!std::isfinite(message->GetStrikePrice())) return "StrikePrice";
  if (pats && !std::isfinite(message->GetDoubleDefault("99", 0.0))) return "StopPx";
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clock

void TDunmarConnection::SetClock(std::function<PDateTime()> clock) { FClock = std::move(clock); }

// The clock function is called anew each time. Code that needs several parts of one time takes a
// single copy first, as otherwise hour and second could come from different moments.
PDateTime TDunmarConnection::Now() const { return FClock ? FClock() : PDateTime(); }

int TDunmarConnection::MessageTimeOf(const PDateTime& time) {
  // The modulo wraps past midnight and the date is dropped: 20:05:09 gives (28 mod 24) = 4, so
  // 40509, while 09:05:07 gives 170507. Being a number, it has no leading zero for hours below 10.
  return ((time.Hour() + 8) % 24) * 10000 + time.Minute() * 100 + time.Second();
}

// Static, so it reads the system time and not the clock given to SetClock; records are stamped
// from Now() instead.
int TDunmarConnection::CurrentMessageTime() { return MessageTimeOf(PDateTime()); }

int TDunmarConnection::IntOrDefault(const AnsiString& text, int defaultValue) {
  // Only an empty text takes the default. A text that is present goes to ToInt, even when it isn't
  // a number, which is why CheckRecordFits tests the account separately.
  return text.IsEmpty() ? defaultValue : text.ToInt();
}

// ---------------------------------------------------------------------------
// Orders

void TDunmarConnection::NewOrder(TBaseMessage* order) { SendOrder(OrderKind::kNew, order); }

// Returns a string literal, which the caller must not free. The Chinese text is written as code
// page 950 bytes, so it doesn't depend on the encoding of the source.
const char* TDunmarConnection::NoOrderIDText() const {
  // "今日委託書號已用完。"
  return FChinese ? "\xA4\xB5\xA4\xE9\xA9\x65\xB0\x55\xAE\xD1\xB8\xB9\xA4\x77\xA5\xCE\xA7\xB9\xA1\x43"
                  : "No order ID left for today.";
}

void TDunmarConnection::CancelOrder(TBaseMessage* cancel) { SendOrder(OrderKind::kCancel, cancel); }

void TDunmarConnection::ReplaceOrder(TBaseMessage* replace) {
  WriteDebugLog(" TDunmarConnection::ReplaceOrder");
  SendOrder(OrderKind::kReplace, replace);
}

void TDunmarConnection::OrderStatusRequest(TBaseMessage* request) { SendOrder(OrderKind::kStatus, request); }

bool TDunmarConnection::AssignSendableNID(TBaseMessage* message, const char* operation) {
  // AssignNID reports failure only through the message, which then holds a NID of 0, so the result
  // has to be read back from there.
  AssignNID(message);
  if (message->GetNID() != 0) return true;
  // A NID of 0 answers nothing: every confirm of such an order would be dropped.
  WriteDebugLog(" %s: no order ID left for the day, nothing sent.", operation);
  return false;
}

void TDunmarConnection::SendOrder(OrderKind kind, TBaseMessage* message) {
  if (message == nullptr) return;
  // Indexed by the numeric value of OrderKind, as is kCodes in RenderExchangeOrderLocked; the
  // order here must follow the enum's.
  static const char* const kNames[] = {"NewOrder", "CancelOrder", "ReplaceOrder", "OrderStatusRequest"};
  const char* name = kNames[static_cast<int>(kind)];
  const int market = message->GetMarket();
  const int session = message->GetIntDefault("336", 0);
  const bool status = kind == OrderKind::kStatus;
  // The tag's spelling depends on the kind: new orders and status requests carry "SRC", cancels
  // and replaces "Src". Tag names must be kept exactly, or a ready-made record would be missed and
  // the order rendered from its fields.
  const AnsiString src = SafeStr(message->GetStringDefault(kind == OrderKind::kNew || status ? "SRC" : "Src", ""));
  const AnsiString data = SafeStr(message->GetStringDefault("DATA", ""));

  // Fetched before a NID is drawn, so a market and session with no layout uses up no order ID.
  // Markets 4 and 5 go on without a slot because their body needs no layout, but a status request
  // always needs one.
  TRenderData* slot = GetNewOrderRender(market, session);
  if (slot == nullptr && (status || !IsPATSMarket(market))) {
    if (kind == OrderKind::kNew) WriteDebugLog(" NewOrderRender == NULL");
    if (status) WriteDebugLog(" OrderStatusRequestRender == NULL");
    return;
  }
  // Only a new order's client hears of it; the others keep the debug line.
  if (!AssignSendableNID(message, name)) {
    if (kind == OrderKind::kNew) throw Exception(NoOrderIDText());
    return;
  }
  const int32_t nid = message->GetNID();
  // A ready-made record is published as the client supplied it: no rendering, price or width
  // check, and no pending-new report. A text of 14 characters or fewer is ignored and the record
  // is built from the message's fields.
  if (src.Length() >= kMinRecordLength) {
    SendOrderData(market, data, src.c_str(), nid);
    return;
  }

  // Runs after the ready-made branch, because such a record doesn't use the message's prices, and
  // before rendering, where the prices would be converted. The message keeps the NID it was given
  // even though nothing is sent.
  if (const char* field = NonFinitePrice(message, IsPATSMarket(market))) {
    WriteDebugLog(" %s[%d]: [%s] is not a number, nothing sent.", name, nid, field);
    return;
  }

  AnsiString record;
  if (IsPATSMarket(market)) {
    if (!RenderPATSOrder(kind, message, record)) return;
  } else {
    // Held from clearing the slot to rendering it. A second order on the same slot in between
    // would mix the fields of two orders in one record. The finished text is a separate string, so
    // publishing needs no lock.
    PLockObject guard(FRenderLock);
    if (!RenderExchangeOrderLocked(kind, session, market, message, slot, record)) return;
  }

  if (status) {
    WriteDebugLog(" OrderStatusRequest[%s]", SafeStr(record));
    if (!record.IsEmpty()) SendOrderData(market, data, record.c_str(), nid);
    return;
  }
  WriteDebugLog(" %s[%d][%s]", name, nid, SafeStr(record));
  // The order of the tests matters: the send comes first, and the report follows only when the
  // publish succeeded. Cancels, replaces and orders of markets 4 and 5 produce no local report.
  if (SendOrderRecord(message, record, data) && kind == OrderKind::kNew && !IsPATSMarket(market)) {
    ReportPendingNew(message);
  }
}

bool TDunmarConnection::RenderPATSOrder(OrderKind kind, TBaseMessage* message, AnsiString& record) {
  if (const char* field = UnsafePATSField(message)) {
    WriteDebugLog(" PATS order: field [%s] holds a separator, nothing sent.", field);
    return false;
  }
  NameValueMessage body("|\n");
  // This code follows the member that was called, while "oty" in RenderPATSFields follows the
  // message's own type. The two agree only when the client passes a message of the matching type.
  body.Set("cmd", kind == OrderKind::kNew ? "0" : kind == OrderKind::kCancel ? "1" : "2");
  body.Set("exh", TextOf(message, "ExC", "0"));
  // A cancel leaves the stop price out. A new order or a replace without tag 99 sends 0.
  if (kind != OrderKind::kCancel) body.SetDouble("spx", message->GetDoubleDefault("99", 0.0));
  if (kind == OrderKind::kNew) {
    body.SetInt("pxb", message->GetIntDefault("PxB", 1));
    // 1 adds "C" and 2 adds "P"; with another value or no tag 865 the body has no "cp" entry at
    // all, not an empty one.
    const int eventType = message->GetIntDefault("865", 0);
    if (eventType == 1) body.Set("cp", "C");
    if (eventType == 2) body.Set("cp", "P");
  }
  RenderPATSFields(message, body);
  record = body.ToString();
  return true;
}

bool TDunmarConnection::RenderExchangeOrderLocked(OrderKind kind, int session, int market, TBaseMessage* message,
                                                  TRenderData* slot, AnsiString& record) {
  // Must come first: it clears the slot, so a function code or routing field set earlier would be
  // lost.
  RenderCommonFields(session, market, message, slot);
  const int functionCode = OrderFieldsOf(market, session, *slot).FunctionCode;
  const bool stock = market == 2 || market == 3;
  if (!stock) {
    // By OrderKind: new 1, cancel 3, replace 2, status 5. Cancel and replace are not in numeric
    // order.
    static const int kCodes[] = {1, 3, 2, 5};
    slot->SetIntValueAt(functionCode, kCodes[static_cast<int>(kind)]);
  } else {
    // Sessions 0 to 2 put the side into the code of a new order, 1 for side 1 and 2 otherwise,
    // which moves cancel to 4 and status to 5. Later sessions use 1 for new, 2 for cancel and 4
    // for status. Replace is 3 in both, so a code can only be read together with its session.
    const bool early = session >= 0 && session <= 2;
    int code = 0;
    switch (kind) {
      case OrderKind::kNew: code = early ? (message->GetSide() == 1 ? 1 : 2) : 1; break;
      case OrderKind::kCancel: code = early ? 4 : 2; break;
      case OrderKind::kReplace: code = 3; break;
      case OrderKind::kStatus: code = early ? 5 : 4; break;
    }
    slot->SetIntValueAt(functionCode, code);
    // Replaces carry the routing of sessions 0 and 2 in every session but 1.
    const bool routing = kind == OrderKind::kReplace || early;
    // Session 1 has its own pair of routing fields, for replaces as well. New orders, cancels and
    // status requests outside sessions 0 to 2 set neither pair, and those fields stay as Clear
    // left them.
    if (routing && session == 1) {
      SetText(*slot, "TradeKind", TextOf(message, "20003", "2"));
      SetText(*slot, "ObjectBroker", TextOf(message, "20004", "0000"));
    } else if (routing) {
      SetText(*slot, "ExchangeCode", TextOf(message, "20002", "0"));
      SetText(*slot, "TSEOrderType", TextOf(message, "20001", "0"));
    }
    slot->SetIntValue("STK-SEQ-NO", message->GetIntDefault("EO", 0));
    SetText(*slot, "KEEP", TextOf(message, "EN", ""));
  }
  // Has to follow the last field and precede Render: it compares the stored values with the
  // layout, and by raising it keeps an unfit record from being rendered or sent.
  CheckRecordFits("Order", message->GetNID(), *slot, SafeStr(message->GetAccount()));
  record = slot->Render();
  return true;
}

void TDunmarConnection::RenderCommonFields(int session, int market, TBaseMessage* message, TRenderData* slot) {
  if (message == nullptr || slot == nullptr) return;
  AnsiString symbol = TrimmedSymbol(message);
  const AnsiString maturity = SafeStr(message->GetMaturityMonthYear());
  // Done before the decimals are looked up, so lookup and record use the same converted symbol.
  // With UseNewFuturesSymbol set, the client's symbol is taken as it stands; other markets are
  // never converted.
  if (market == 0 && !UseNewFuturesSymbol) symbol = FSymbolUtility.ToExchangeSymbol(symbol, maturity);
  const int decimals = GetPriceDecimals(market, session, symbol);
  const int orderType = message->GetOrderType();

  const TOrderFields fields = OrderFieldsOf(market, session, *slot);
  // The slot still holds the previous order. Clearing it keeps fields that this order doesn't set
  // from carrying over.
  slot->Clear();
  slot->SetIntValueAt(fields.MessageTime, MessageTimeOf(Now()));
  const AnsiString broker = SafeStr(message->GetBrokerID());
  // The connection's broker ID for the market stands in only when the message has none; an ID from
  // the client takes precedence.
  SetWholeAt(*slot, fields.BrokerID, broker.IsEmpty() ? GetBrokerID(market) : broker);
  slot->SetIntValueAt(fields.Account, IntOrDefault(SafeStr(message->GetAccount()), 0));
  SetTextAt(*slot, fields.AccountFlag, SafeStr(message->GetAccountFlag()));
  slot->SetIntValueAt(fields.MaturityMonthYear, IntOrDefault(maturity, 0));
  SetWholeAt(*slot, fields.Symbol, symbol);
  slot->SetIntValueAt(fields.StrikePrice, ScaleUp(message->GetStrikePrice(), decimals));
  slot->SetValueAt(fields.Side, SideCode(message->GetSide()));
  // "M" exists for markets 0 and 1 only; elsewhere order type 1 is sent as "L".
  slot->SetValueAt(fields.OrderType, (market == 0 || market == 1) && orderType == 1 ? "M" : "L");
  SetWholeAt(*slot, fields.OrderID, SafeStr(message->GetOrderID()));
  slot->SetIntValueAt(fields.Qty, message->GetOrderQty());
  SetTextAt(*slot, fields.ClearMemberID, ClearMemberID);
  slot->SetValueAt(fields.OpenOffsetFlag, OpenOffsetCode(message->GetPositionEffect()));
  // Order type 1 stores 0 and never reads the message's price, which is why NonFinitePrice can
  // skip that price on this route.
  slot->SetIntValueAt(fields.Price, orderType == 1 ? 0 : ScaleUp(message->GetPrice(), decimals));
  slot->SetValueAt(fields.TimeInForce, TimeInForceCode(message->GetTimeInForce()));
}

void TDunmarConnection::RenderPATSFields(TBaseMessage* message, NameValueMessage& body) {
  if (message == nullptr) return;
  body.Set("oid", SafeStr(message->GetOrderID()));
  body.Set("fcm", SafeStr(message->GetBrokerID()));
  body.Set("acc", SafeStr(message->GetAccount()));
  const int type = message->GetMessageType();
  const char* oty = "LMT";
  // For message types 2 and 3 "oty" names the action and the order type isn't sent. For other
  // messages it is the order type, and an unlisted one becomes "LMT".
  if (type == 2) {
    oty = "CXL";
  } else if (type == 3) {
    oty = "UPD";
  } else {
    switch (message->GetOrderType()) {
      case 1: oty = "MKT"; break;
      case 3: oty = "STP"; break;
      case 4: oty = "SWL"; break;
      default: break;
    }
  }
  body.Set("oty", oty);
  AnsiString symbol = SafeStr(message->GetSymbol());
  while (symbol.Length() > 0 && symbol.LastChar() == ' ') symbol.SetLength(symbol.Length() - 1);
  body.Set("sym", symbol);
  body.Set("mmy", SafeStr(message->GetMaturityMonthYear()));
  body.SetInt("qty", message->GetOrderQty());
  body.SetDouble("px", message->GetPrice());
  body.Set("bs", message->GetSide() == 1 ? "B" : "S");
  body.Set("ct", message->GetMarket() == 4 ? "0" : "1");
  body.SetDouble("stkpx", message->GetStrikePrice());
  // One reading serves both "dt" and "rct", so date and time can't fall on different sides of
  // midnight. Unlike MessageTimeOf, the hour isn't shifted.
  const PDateTime now = Now();
  AnsiString text;
  text.Format("%04d/%02d/%02d", now.Year(), now.Month(), now.Day());
  body.Set("dt", text);
  text.Format("%02d:%02d:%02d.%03d", now.Hour(), now.Minute(), now.Second(), now.Millisecond());
  body.Set("rct", text);
  body.Set("cd", "S001");
}

bool TDunmarConnection::SendOrderRecord(TBaseMessage* message, const AnsiString& record, const AnsiString& data) {
  if (message == nullptr || record.IsEmpty()) return false;
  // Only a publish result of 1 counts as sent; SendOrder bases the pending-new report on this.
  return SendOrderData(message->GetMarket(), data, record.c_str(), message->GetNID()) == 1;
}

int TDunmarConnection::SendOrderData(int market, const AnsiString& data, const char* record, int32_t nid) {
  // The common gate of every send: logged on, allowed to send orders, and a record of at least 15
  // characters. Failing it gives 0 with no exception and no debug line, so a caller that needs to
  // know must test the result.
  if (!FLoggedOn || !FSendsOrders || record == nullptr || std::strlen(record) < kMinRecordLength) return 0;
  const char* subject = BusSubjects::OrderSubjectOfMarket(market);
  if (subject == nullptr || FTransport == nullptr) return 0;
  // Joined, not formatted: Format cuts its output at 12287 characters.
  AnsiString object;
  // The bus object is the user ID alone, or the user ID, a comma and DATA: user "U1" with DATA
  // "X,Y" gives "U1,X,Y". The first comma is therefore the divider as long as the user ID has
  // none. The joined text is capped at the longest length an AnsiString takes.
  if (data.IsEmpty()) {
    object = FUserID;
  } else {
    std::string joined = SafeStr(FUserID);
    joined += ',';
    joined += SafeStr(data);
    object = AnsiString(joined.c_str(), static_cast<int>(std::min<size_t>(joined.size(), AnsiString::kMaxLength)));
  }
  MTree tree;
  tree.PutString("ORDER", record);
  tree.PutInt("NID", nid);
  tree.PutString("ID", SafeStr(FUserID));
  return FTransport->Publish(subject, object, tree) == 1 ? 1 : 0;
}

void TDunmarConnection::ReportPendingNew(TBaseMessage* order) {
  if (order == nullptr) return;
  auto report = std::make_unique<TExecutionReportMessage>();
  report->SetAccount(SafeStr(order->GetAccount()));
  // Set only when the order names a broker. The default that RenderCommonFields puts in the record
  // is not reported here.
  if (const char* broker = order->GetBrokerID()) report->SetBrokerID(broker);
  report->SetSymbol(SafeStr(order->GetSymbol()));
  report->SetMarket(order->GetMarket());
  report->SetNID(order->GetNID());
  report->SetOrderID(SafeStr(order->GetOrderID()));
  report->SetPositionEffect(order->GetPositionEffect());
  report->SetOrderStatus(1);
  report->SetExecType(1);
  // "%02d%02d%02d%03d" cut to 8 characters.
  const PDateTime now = Now();
  // Sized for four numbers of the greatest length plus the terminator, so the digits are written
  // in full before the cut. 09:05:07.123 becomes "090507123" and then "09050712", which keeps
  // hundredths of a second.
  char time[4 * kMaxDecimalChars + 1];
  char* end = PutDecimal(time, now.Hour(), 2);
  end = PutDecimal(end, now.Minute(), 2);
  end = PutDecimal(end, now.Second(), 2);
  end = PutDecimal(end, now.Millisecond(), 3);
  *(end - time > 8 ? time + 8 : end) = '\0';
  report->SetTransactTime(time);
  report->SetString("20001", TextOf(order, "20001", "0"));
  // The report belongs to this function and is destroyed on return, so the pointer is valid only
  // during the delivery.
  DeliverExecutionReport(report.get(), false);
}

void TDunmarConnection::SetExchangeError(int cxlRejResponseTo, const AnsiString& code, const AnsiString& extra,
                                         TExecutionReportMessage* report) {
  if (report == nullptr) return;
  report->SetOrderStatus(11);
  report->SetExecType(11);
  report->SetCxlRejResponseTo(cxlRejResponseTo);
  AnsiString text;
  AnsiString found;
  // The code is looked up as text but compared as a number below. With no table, an empty code or
  // an unknown one, the text falls back to the bare code, so the report always gets some text.
  if (FErrorTable != nullptr && !code.IsEmpty() && FErrorTable->GetValue("Dunmar", code.c_str(), found) == 1) {
    // Code 97 is the one whose table text is completed with the extra text: "Rejected" and "limit"
    // give "Rejected(limit)". For other codes the extra text is dropped.
    if (code.ToInt() == 97) {
      text.Format("%s(%s)", SafeStr(found), SafeStr(extra));
    } else {
      text = found;
    }
  } else {
    text.Format("Exchange error code:%s", SafeStr(code));
  }
  report->SetText(SafeStr(text));
}

// ---------------------------------------------------------------------------
// Quotes

void TDunmarConnection::Quote(TBaseMessage* quote) { SendQuote(quote, false); }

void TDunmarConnection::QuoteCancel(TBaseMessage* quoteCancel) { SendQuote(quoteCancel, true); }

void TDunmarConnection::SendQuote(TBaseMessage* quote, bool cancel) {
  if (quote == nullptr) return;
  const AnsiString account = SafeStr(quote->GetAccount());
  const AnsiString symbol = TrimmedSymbol(quote);
  // A quote without tag 117 gets "00000" as its ID; a cancel without it gets an empty one, so no
  // made-up ID is put in the record.
  const AnsiString quoteID = TextOf(quote, "117", cancel ? "" : "00000");
  const AnsiString broker = SafeStr(quote->GetBrokerID());
  const AnsiString data = SafeStr(quote->GetStringDefault("DATA", ""));
  const int market = quote->GetMarket();
  const int decimals = GetPriceDecimals(market, 0, symbol);
  if (!AssignSendableNID(quote, cancel ? "QuoteCancel" : "Quote")) return;
  const double bid = quote->GetDoubleDefault("132", 0.0);
  const double ask = quote->GetDoubleDefault("133", 0.0);
  // A missing price counts as 0 and passes. When both prices are bad, the debug line names the
  // bid.
  if (!std::isfinite(bid) || !std::isfinite(ask)) {
    WriteDebugLog(" Quote[%d]: [%s] is not a number, nothing sent.", quote->GetNID(),
                  std::isfinite(bid) ? "AskPrice" : "BidPrice");
    return;
  }

  AnsiString record;
  {
    PLockObject guard(FRenderLock);
    // Quotes and cancels of every market share this one slot, so the lock also keeps a quote and a
    // cancel from overwriting each other.
    TRenderData& slot = FQuoteRender.Render;
    slot.Clear();
    slot.SetIntValue("FunctionCode", cancel ? 3 : 1);
    slot.SetIntValue("MessageTime", MessageTimeOf(Now()));
    SetWhole(slot, "BrokerID", broker.IsEmpty() ? GetBrokerID(market) : broker);
    SetWhole(slot, "Account", account);
    SetText(slot, "AccountFlag", SafeStr(quote->GetAccountFlag()));
    SetWhole(slot, "OrderID", quoteID);
    SetWhole(slot, "Symbol", symbol);
    slot.SetIntValue("BidPrice", ScaleUp(bid, decimals));
    // A cancel sets neither quantity; both keep the state that Clear gave them. The prices are
    // written in either case.
    if (!cancel) slot.SetIntValue("BidQty", quote->GetIntDefault("134", 0));
    slot.SetIntValue("AskPrice", ScaleUp(ask, decimals));
    if (cancel) {
      slot.SetValue("TimeInForce", "R");
      SetText(slot, "ClearMemberID", ClearMemberID);
    } else {
      slot.SetIntValue("AskQty", quote->GetIntDefault("135", 0));
      SetText(slot, "ClearMemberID", ClearMemberID);
      slot.SetValue("TimeInForce", quote->GetTimeInForce() == 1 ? "R" : "Q");
    }
    CheckRecordFits("Quote", quote->GetNID(), slot, account);
    record = slot.Render();
  }
  // The result is ignored: a quote that could not be published raises nothing and produces no
  // report.
  SendOrderRecord(quote, record, data);
}

void TDunmarConnection::QuoteRequest(TBaseMessage* quoteRequest) {
  if (quoteRequest == nullptr) return;
  const int market = quoteRequest->GetMarket();
  if (!AssignSendableNID(quoteRequest, "QuoteRequest")) return;
  AnsiString record;
  {
    PLockObject guard(FRenderLock);
    TRenderData& slot = FQuoteRequestRender.Render;
    slot.Clear();
    // Uses the connection's broker ID for the market even if the message carries one, unlike
    // orders and quotes.
    SetWhole(slot, "BrokerID", GetBrokerID(market));
    // The symbol goes in without TrimmedSymbol, but SetWhole drops the trailing blanks itself.
    SetWhole(slot, "Symbol", SafeStr(quoteRequest->GetSymbol()));
    CheckRecordFits("QuoteRequest", quoteRequest->GetNID(), slot, AnsiString());
    record = slot.Render();
  }
  // Sent with empty DATA, so the bus object is the user ID alone. An empty record is stopped by
  // the length test in SendOrderData.
  SendOrderData(market, AnsiString(), SafeStr(record), quoteRequest->GetNID());
}

}  // namespace UFC
