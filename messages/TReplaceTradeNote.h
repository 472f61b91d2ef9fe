/*
 * Carries the new terms of an order together with the client ID of the order it changes. The terms
 * use the same tags, kinds and defaults as TNewTradeNote, so the base class's virtual getters read
 * both messages alike. TTseRouting contributes the routing fields by casting to the class given as
 * its argument and storing into this message's tree.
 */
#pragma once
#include "messages/TBaseMessage.h"
#include "messages/TTseRouting.h"

// A change to a working order; stores message type 3.
class TReplaceTradeNote : public TBaseMessage, public TTseRouting<TReplaceTradeNote> {
 public:
  TReplaceTradeNote();

  int32_t GetOrderType() const override { return GetIntDefault("40", 0); }
  int32_t GetSide() const override { return GetIntDefault("54", 0); }
  int32_t GetTimeInForce() const override { return GetIntDefault("59", 0); }
  int32_t GetPositionEffect() const override { return GetIntDefault("77", 0); }
  // Falls back to "00000", whereas the original client order ID below falls back to null.
  const char* GetOrderID() const override { return GetStringDefault("37", "00000"); }
  const char* GetMaturityMonthYear() const override { return GetString("200"); }
  // Zero also stands for a quantity that was never stored, so the result alone does not show
  // whether one was given.
  int32_t GetOrderQty() const override { return GetIntDefault("38", 0); }
  double GetPrice() const override { return GetDoubleDefault("44", 0.0); }
  double GetStrikePrice() const override { return GetDoubleDefault("202", 0.0); }

  void SetMaturityMonthYear(const char* v) { SetString("200", v); }
  // Passing null does not clear the field; SetString returns early and the earlier ID stays.
  void SetOrigClOrdID(const char* v) { SetString("41", v); }
  const char* GetOrigClOrdID() const { return GetString("41"); }
  void SetOrderType(int32_t v) { SetInt("40", v); }
  void SetSide(int32_t v) { SetInt("54", v); }
  void SetTimeInForce(int32_t v) { SetInt("59", v); }
  void SetEventType(int32_t v) { SetInt("865", v); }
  int32_t GetEventType() const { return GetIntDefault("865", 0); }
  void SetPositionEffect(int32_t v) { SetInt("77", v); }
  void SetOrderQty(int32_t v) { SetInt("38", v); }
  void SetPrice(double v) { SetDouble("44", v); }
  void SetStopPx(double v) { SetDouble("99", v); }
  // Only a double under "99" counts; an integer stored there reads as 0.0.
  double GetStopPx() const { return GetDoubleDefault("99", 0.0); }
  void SetStrikePrice(double v) { SetDouble("202", v); }
  // A ready exchange record supplied with the replace (read under "Src", not "SRC").
  const char* GetSrc() const { return GetStringDefault("Src", ""); }
};
