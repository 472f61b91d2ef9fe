#pragma once
#include "messages/TBaseMessage.h"

// The cancel of a quote; stores message type 5 and overrides no slot.
class TQuoteCancelMessage : public TBaseMessage {
 public:
  TQuoteCancelMessage();

  void SetQuoteID(const char* v) { SetString("117", v); }
  const char* GetQuoteID() const { return GetString("117"); }
  void SetBidPrice(double v) { SetDouble("132", v); }
  double GetBidPrice() const { return GetDoubleDefault("132", 0.0); }
  void SetAskPrice(double v) { SetDouble("133", v); }
  double GetAskPrice() const { return GetDoubleDefault("133", 0.0); }
  void SetData(const char* v) { SetString("DATA", v); }
};
