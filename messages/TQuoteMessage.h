#pragma once
#include "messages/TBaseMessage.h"

// A two-sided quote; stores message type 4. Only its time in force is read
// through the virtual operations; the other slots answer the base constants.
class TQuoteMessage : public TBaseMessage {
 public:
  TQuoteMessage();

  int32_t GetTimeInForce() const override { return GetIntDefault("59", 0); }

  void SetTimeInForce(int32_t v) { SetInt("59", v); }
  void SetBidQty(int32_t v) { SetInt("134", v); }
  int32_t GetBidQty() const { return GetIntDefault("134", 0); }
  void SetAskQty(int32_t v) { SetInt("135", v); }
  int32_t GetAskQty() const { return GetIntDefault("135", 0); }
  void SetBidPrice(double v) { SetDouble("132", v); }
  double GetBidPrice() const { return GetDoubleDefault("132", 0.0); }
  void SetAskPrice(double v) { SetDouble("133", v); }
  double GetAskPrice() const { return GetDoubleDefault("133", 0.0); }
  void SetQuoteID(const char* v) { SetString("117", v); }
  const char* GetQuoteID() const { return GetStringDefault("117", "00000"); }
  void SetData(const char* v) { SetString("DATA", v); }
};
