/*
 * Keeps an order's terms as tagged values in the message tree rather than in data members. The
 * overrides let code that holds only the base class read the terms, while the setters are plain
 * calls on this class. Both sides of a field must use the same tag and the same kind, since a
 * getter ignores a node of another kind: an integer stored under "44" would make GetPrice answer
 * 0.0. TTseRouting adds the routing fields by casting itself to the class named as its argument,
 * which must therefore be this one.
 */
#pragma once
#include "messages/TBaseMessage.h"
#include "messages/TTseRouting.h"

// A new order; stores message type 1.
class TNewTradeNote : public TBaseMessage, public TTseRouting<TNewTradeNote> {
 public:
  TNewTradeNote();

  int32_t GetOrderType() const override { return GetIntDefault("40", 0); }
  int32_t GetSide() const override { return GetIntDefault("54", 0); }
  int32_t GetTimeInForce() const override { return GetIntDefault("59", 0); }
  int32_t GetPositionEffect() const override { return GetIntDefault("77", 0); }
  // "00000" stands in only when no text is stored; a stored empty text comes back empty.
  const char* GetOrderID() const override { return GetStringDefault("37", "00000"); }
  const char* GetMaturityMonthYear() const override { return GetString("200"); }
  int32_t GetOrderQty() const override { return GetIntDefault("38", 0); }
  double GetPrice() const override { return GetDoubleDefault("44", 0.0); }
  double GetStrikePrice() const override { return GetDoubleDefault("202", 0.0); }

  void SetMaturityMonthYear(const char* v) { SetString("200", v); }
  void SetOrderType(int32_t v) { SetInt("40", v); }
  void SetSide(int32_t v) { SetInt("54", v); }
  void SetTimeInForce(int32_t v) { SetInt("59", v); }
  void SetEventType(int32_t v) { SetInt("865", v); }
  int32_t GetEventType() const { return GetIntDefault("865", 0); }
  void SetPositionEffect(int32_t v) { SetInt("77", v); }
  void SetOrderQty(int32_t v) { SetInt("38", v); }
  void SetPrice(double v) { SetDouble("44", v); }
  void SetStopPx(double v) { SetDouble("99", v); }
  double GetStopPx() const { return GetDoubleDefault("99", 0.0); }
  void SetStrikePrice(double v) { SetDouble("202", v); }
  void SetPriceBase(int32_t v) { SetInt("PxB", v); }
  // Defaults to 1 instead of 0 when nothing was stored.
  int32_t GetPriceBase() const { return GetIntDefault("PxB", 1); }
};
