/*
 * Looks each value up in the current tree at the moment of the call and caches nothing, so
 * attaching another tree changes the answers at once. Numbers fall back to zero and the two texts
 * to null when the key is absent or its node is of another kind. A returned text points into the
 * tree it was read from.
 */
#pragma once
#include "messages/TMDBaseMessage.h"

// A book and trade snapshot; read-only over a tree attached from outside.
class TMarketDataMessage : public TMDBaseMessage {
 public:
  // The depth goes into the key unchecked: depth 1 reads "BidPx1", and a level that is not stored
  // gives 0.0, just like a stored zero price.
  double GetBidPrice(int32_t depth) const { return GetIndexedDouble("BidPx%d", depth, 0.0); }
  int32_t GetBidSize(int32_t depth) const { return GetIndexedInt("BidSize%d", depth, 0); }
  double GetOfferPrice(int32_t depth) const { return GetIndexedDouble("OfferPx%d", depth, 0.0); }
  int32_t GetOfferSize(int32_t depth) const { return GetIndexedInt("OfferSize%d", depth, 0); }
  double GetTradePrice() const { return GetDoubleDefault("TradePx", 0.0); }
  // An integer widened to a double.
  double GetTradeSize() const { return GetIntDefault("TradeSize", 0); }
  double GetOpeningPrice() const { return GetDoubleDefault("OpeningPrice", 0.0); }
  double GetClosingPrice() const { return GetDoubleDefault("ClosingPrice", 0.0); }
  double GetSettlementPrice() const { return GetDoubleDefault("SettlementPrice", 0.0); }
  double GetTradingSessionHighPrice() const { return GetDoubleDefault("TradingSessionHighPrice", 0.0); }
  double GetTradingSessionLowPrice() const { return GetDoubleDefault("TradingSessionLowPrice", 0.0); }
  int32_t GetTradeVolume() const { return GetIntDefault("TradeVolume", 0); }
  int32_t GetOpenInterest() const { return GetIntDefault("OpenInterest", 0); }
  double GetReferencePrice() const { return GetDoubleDefault("RefPrice", 0.0); }
  // Reports the stored number only; the level getters above do not consult it.
  int32_t GetDepth() const { return GetIntDefault("Depth", 0); }
  double GetRiseLimitPrice() const { return GetDoubleDefault("RiseLimitPrice", 0.0); }
  double GetFallLimitPrice() const { return GetDoubleDefault("FallLimitPrice", 0.0); }
  // Read from an integer value; a double under the key is not seen.
  int32_t GetStrikePrice() const { return GetIntDefault("StrikePrice", 0); }
  // Null when absent, so test it before use as a C string.
  const char* GetSymbol() const { return GetString("Symbol"); }
  const char* GetSecurityID() const { return GetString("SecurityID"); }
  int32_t GetMaturityDate() const { return GetIntDefault("MaturityDate", 0); }
};
