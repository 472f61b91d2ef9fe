#pragma once
#include "messages/TBaseMessage.h"
#include "messages/TTseRouting.h"

// A cancel of a working order; stores message type 2. It has no position
// effect or quantity of its own: slots 5 and 8 answer the base constants.
class TCancelTradeNote : public TBaseMessage, public TTseRouting<TCancelTradeNote> {
 public:
  TCancelTradeNote();

  int32_t GetOrderType() const override { return GetIntDefault("40", 0); }
  int32_t GetSide() const override { return GetIntDefault("54", 0); }
  int32_t GetTimeInForce() const override { return GetIntDefault("59", 0); }
  const char* GetOrderID() const override { return GetStringDefault("37", "00000"); }
  const char* GetMaturityMonthYear() const override { return GetString("200"); }
  double GetPrice() const override { return GetDoubleDefault("44", 0.0); }
  double GetStrikePrice() const override { return GetDoubleDefault("202", 0.0); }

  void SetMaturityMonthYear(const char* v) { SetString("200", v); }
  void SetOrigClOrdID(const char* v) { SetString("41", v); }
  const char* GetOrigClOrdID() const { return GetString("41"); }
  void SetOrderType(int32_t v) { SetInt("40", v); }
  void SetSide(int32_t v) { SetInt("54", v); }
  void SetTimeInForce(int32_t v) { SetInt("59", v); }
  void SetEventType(int32_t v) { SetInt("865", v); }
  int32_t GetEventType() const { return GetIntDefault("865", 0); }
  void SetPrice(double v) { SetDouble("44", v); }
  void SetCancelNID(int32_t v) { SetInt("CNID", v); }
  int32_t GetCancelNID() const { return GetIntDefault("CNID", -1); }
  void SetStrikePrice(double v) { SetDouble("202", v); }
  // A ready exchange record supplied with the cancel (read under "Src", not "SRC").
  const char* GetSrc() const { return GetStringDefault("Src", ""); }
};
