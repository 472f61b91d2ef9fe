/*
 * Holds what became of an order as keyed fields in the storage inherited through TBaseMessage. A
 * setter and its getter are tied only by using the same key, so a key must be changed on both
 * sides together. The virtual getters let code that knows only the base class read these stored
 * values in place of the base constants. The connection ID is not stored but cut out of the
 * network ID: 41 >> 3 gives 5, and 4137 gives 5 again because only nine bits are kept.
 */
#pragma once
#include "messages/TBaseMessage.h"

// An execution report; stores message type 8 (MessageTypeEnum has no name for it).
// The setters below the line are the fields only the order connection fills.
class TExecutionReportMessage : public TBaseMessage {
 public:
  // The type is an ordinary field, so a later SetMessageType would overwrite it.
  TExecutionReportMessage();

  // The connection ID carried in a network ID: bits 3 to 11, from 0 to 511.
  static int32_t ConnectionIDOfNID(int32_t nid) { return static_cast<int32_t>((static_cast<uint32_t>(nid) >> 3) & 0x1FF); }

  // An unset field answers 0 here and in the next two getters, while the base class answers 2, 1
  // and 1. A report that was never filled in therefore does not look like a limit buy order.
  int32_t GetOrderType() const override { return GetIntDefault("40", 0); }
  int32_t GetSide() const override { return GetIntDefault("54", 0); }
  int32_t GetTimeInForce() const override { return GetIntDefault("59", 0); }
  int32_t GetPositionEffect() const override { return GetIntDefault("77", 0); }
  const char* GetOrderID() const override { return GetStringDefault("37", "00000"); }
  // Passes no default, unlike the base class with its "000000".
  const char* GetMaturityMonthYear() const override { return GetString("200"); }
  int32_t GetOrderQty() const override { return GetIntDefault("38", 0); }
  double GetPrice() const override { return GetDoubleDefault("44", 0.0); }
  double GetStrikePrice() const override { return GetDoubleDefault("202", 0.0); }

  // The setters are not virtual: they write the keys that the overrides above read. The order ID,
  // account and symbol setters are inherited.
  void SetMaturityMonthYear(const char* v) { SetString("200", v); }
  void SetOrigClOrdID(const char* v) { SetString("41", v); }
  const char* GetOrigClOrdID() const { return GetString("41"); }
  void SetExecID(const char* v) { SetString("17", v); }
  const char* GetExecID() const { return GetString("17"); }
  void SetText(const char* v) { SetString("58", v); }
  const char* GetText() const { return GetString("58"); }
  void SetOrderType(int32_t v) { SetInt("40", v); }
  void SetSide(int32_t v) { SetInt("54", v); }
  void SetTimeInForce(int32_t v) { SetInt("59", v); }
  void SetPositionEffect(int32_t v) { SetInt("77", v); }
  void SetEventType(int32_t v) { SetInt("865", v); }
  int32_t GetEventType() const { return GetIntDefault("865", 0); }
  void SetExecTransType(int32_t v) { SetInt("20", v); }
  int32_t GetExecTransType() const { return GetIntDefault("20", 0); }
  void SetExecType(int32_t v) { SetInt("150", v); }
  int32_t GetExecType() const { return GetIntDefault("150", 0); }
  void SetOrderStatus(int32_t v) { SetInt("39", v); }
  int32_t GetOrderStatus() const { return GetIntDefault("39", 0); }
  void SetExecRestatementReason(int32_t v) { SetInt("378", v); }
  int32_t GetExecRestatementReason() const { return GetIntDefault("378", 0); }
  void SetOrdRejReason(int32_t v) { SetInt("103", v); }
  int32_t GetOrdRejReason() const { return GetIntDefault("103", 0); }
  void SetCxlRejResponseTo(int32_t v) { SetInt("434", v); }
  int32_t GetCxlRejResponseTo() const { return GetIntDefault("434", 0); }
  void SetOrderQty(int32_t v) { SetInt("38", v); }
  // The quantities are separate fields and none is worked out from another. Whoever fills a report
  // must set the total, cumulative, last and remaining quantities so that they agree.
  void SetCumQty(int32_t v) { SetInt("14", v); }
  int32_t GetCumQty() const { return GetIntDefault("14", 0); }
  void SetLastQty(int32_t v) { SetInt("32", v); }
  int32_t GetLastQty() const { return GetIntDefault("32", 0); }
  void SetLeavesQty(int32_t v) { SetInt("151", v); }
  int32_t GetLeavesQty() const { return GetIntDefault("151", 0); }
  void SetPrice(double v) { SetDouble("44", v); }
  void SetLastPx(double v) { SetDouble("31", v); }
  double GetLastPx() const { return GetDoubleDefault("31", 0.0); }
  void SetStopPx(double v) { SetDouble("99", v); }
  double GetStopPx() const { return GetDoubleDefault("99", 0.0); }
  void SetStrikePrice(double v) { SetDouble("202", v); }
  // Keys are spelled exactly: this is "SRC", while a cancel reads "Src".
  const char* GetSrc() const { return GetString("SRC"); }
  const char* GetLINBRN() const { return GetString("PBNO"); }
  // Leg fields add a colon and the leg number to the key, so "600:1" and "600:2" are two
  // independent entries.
  const char* GetLegSymbol1() const { return GetString("600:1"); }
  const char* GetLegSymbol2() const { return GetString("600:2"); }
  int32_t GetLegSide1() const { return GetIntDefault("624:1", 0); }
  int32_t GetLegSide2() const { return GetIntDefault("624:2", 0); }
  int32_t GetLegQty1() const { return GetIntDefault("685:1", 0); }
  int32_t GetLegQty2() const { return GetIntDefault("685:2", 0); }
  double GetLegPrice1() const { return GetDoubleDefault("566:1", 0.0); }
  double GetLegPrice2() const { return GetDoubleDefault("566:2", 0.0); }
  // An unset time reads as nine zeros, so a caller that cuts it by position still finds nine
  // characters.
  const char* GetTransactTime() const { return GetStringDefault("60", "000000000"); }
  void SetTradingSessionID(int32_t v) { SetInt("336", v); }
  int32_t GetTradingSessionID() const { return GetIntDefault("336", 0); }
  void SetBeforeQty(int32_t v) { SetInt("BFQTY", v); }
  int32_t GetBeforeQty() const { return GetIntDefault("BFQTY", 0); }
  void SetExchangeCode(const char* v) { SetString("ExC", v); }
  const char* GetExchangeCode() const { return GetStringDefault("ExC", "0"); }
  const char* GetData() const { return GetStringDefault("DATA", ""); }
  int32_t GetReportSeq() const { return GetIntDefault("SREQ", 0); }
  void SetPriceBase(int32_t v) { SetInt("PxB", v); }
  // An unset base reads as 1, where the other integer getters in this class fall back to 0.
  int32_t GetPriceBase() const { return GetIntDefault("PxB", 1); }
  // Reads "NID" directly, not through slot 1.
  int32_t GetConnectionID() const { return ConnectionIDOfNID(GetIntDefault("NID", 0)); }

  // ---- fields the order connection fills in the reports it builds ----
  void SetSrc(const char* v) { SetString("SRC", v); }
  // The key is "PBNO", not the name of the method; search for the key when tracing this value.
  void SetLINBRN(const char* v) { SetString("PBNO", v); }
  // Several setters from here on have no getter in this class, so their values can only be read
  // back by key.
  void SetPVC(const char* v) { SetString("PVC", v); }
  void SetStatusCode(const char* v) { SetString("STATUSCODE", v); }
  void SetPHost(const char* v) { SetString("PHOST", v); }
  void SetRecNo(const char* v) { SetString("RECNO", v); }
  void SetCM(const char* v) { SetString("CM", v); }
  void SetTransactTime(const char* v) { SetString("60", v); }
  void SetSendingTime(const char* v) { SetString("52", v); }
  // The counterpart of "BFQTY". Neither is derived from the other or from the filled quantity.
  void SetAfterQty(int32_t v) { SetInt("AFQTY", v); }
  void SetPriceDecimals(int32_t v) { SetInt("PxD", v); }
  // Setting leg fields does not change this count, so it must be set along with them.
  void SetNoLegs(int32_t v) { SetInt("555", v); }
  void SetLegSymbol1(const char* v) { SetString("600:1", v); }
  void SetLegSymbol2(const char* v) { SetString("600:2", v); }
  void SetLegSide1(int32_t v) { SetInt("624:1", v); }
  void SetLegSide2(int32_t v) { SetInt("624:2", v); }
  void SetLegQty1(int32_t v) { SetInt("685:1", v); }
  void SetLegQty2(int32_t v) { SetInt("685:2", v); }
  void SetLegPrice1(double v) { SetDouble("566:1", v); }
  void SetLegPrice2(double v) { SetDouble("566:2", v); }
  void SetTmpExt(const char* v) { SetString("TMPEx", v); }
  void SetReportSeq(int32_t v) { SetInt("SREQ", v); }
  void SetField15T(int32_t v) { SetInt("15T", v); }
  void SetTmpStatusCode(int32_t v) { SetInt("TMPSC", v); }
  // An integer under its own key, separate from the text that SetBrokerID stores under "BROKERID".
  void SetTmpBrokerID(int32_t v) { SetInt("TMPBkID", v); }
  void SetField6S(double v) { SetDouble("6:S", v); }
  void SetUID(int32_t v) { SetInt("UID", v); }
  void SetFieldT38(int32_t v) { SetInt("T38", v); }
};
