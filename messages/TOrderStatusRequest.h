/*
 * Holds the order's ID, side, price and routing details as tagged values, with three of them also
 * readable through the base class. It does not use TTseRouting but spells its routing fields out
 * with the same tags and defaults, so a change to a tag there has to be repeated here. Text
 * setters ignore null, which leaves an earlier value in place.
 */
#pragma once
#include "messages/TBaseMessage.h"

// A request for an order's status; stores message type 7, which the order
// connection relies on for the low bits of its order ID.
class TOrderStatusRequest : public TBaseMessage {
 public:
  TOrderStatusRequest();

  int32_t GetSide() const override { return GetIntDefault("54", 0); }
  // An order ID that was never stored reads as "00000", so a caller cannot tell it from a stored
  // "00000".
  const char* GetOrderID() const override { return GetStringDefault("37", "00000"); }
  double GetPrice() const override { return GetDoubleDefault("44", 0.0); }

  void SetPrice(double v) { SetDouble("44", v); }
  void SetSide(int32_t v) { SetInt("54", v); }
  void SetTSEOrderType(const char* v) { SetString("20001", v); }
  const char* GetTSEOrderType() const { return GetStringDefault("20001", "0"); }
  void SetTSEExchangeCode(const char* v) { SetString("20002", v); }
  const char* GetTSEExchangeCode() const { return GetStringDefault("20002", "0"); }
  void SetTSETradeKind(const char* v) { SetString("20003", v); }
  // The default is "2" here, while the order type and exchange code fall back to "0".
  const char* GetTSETradeKind() const { return GetStringDefault("20003", "2"); }
  void SetTSEObjectBroker(const char* v) { SetString("20004", v); }
  const char* GetTSEObjectBroker() const { return GetStringDefault("20004", "0000"); }
  void SetTSEKeep(const char* v) { SetString("EN", v); }
  const char* GetTSEKeep() const { return GetStringDefault("EN", ""); }
  void SetTSEStockSeqNo(int32_t v) { SetInt("EO", v); }
  int32_t GetTSEStockSeqNo() const { return GetIntDefault("EO", 0); }
  void SetTradingSessionID(int32_t v) { SetInt("336", v); }
  int32_t GetTradingSessionID() const { return GetIntDefault("336", 0); }
  void SetData(const char* v) { SetString("DATA", v); }
  // Gives the empty text rather than null when nothing is stored.
  const char* GetData() const { return GetStringDefault("DATA", ""); }
};
