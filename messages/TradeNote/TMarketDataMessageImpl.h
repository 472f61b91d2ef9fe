/*
 * Exposes a market-data snapshot to automation clients using only the GET macros, in keeping with
 * a message class that has no setters of its own.
 */
#pragma once
// The automation class MarketDataMessage over an embedded TMarketDataMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TMarketDataMessage.h"

namespace TradeNote_tlb {

// Two properties differ in type from the message's getters: TradeSize is a double there and an
// int32_t here, StrikePrice the reverse. Both start as 32-bit integers in the tree, which a double
// holds exactly, so neither conversion loses anything.
class TMarketDataMessageImpl : public TMDMessageImpl<IMarketDataMessage, TMarketDataMessage, &kIMarketDataMessageDesc, &CLSID_MarketDataMessage> {
 public:
  // The four book properties take a level, which the message appends to its key, as in "OfferPx2"
  // for the offer price at level 2.
  TRADENOTE_GET_VALUE_AT(BidPrice, double)
  TRADENOTE_GET_VALUE_AT(BidSize, int32_t)
  TRADENOTE_GET_VALUE_AT(OfferPrice, double)
  TRADENOTE_GET_VALUE_AT(OfferSize, int32_t)
  TRADENOTE_GET_VALUE(TradePrice, double)
  TRADENOTE_GET_VALUE(TradeSize, int32_t)
  TRADENOTE_GET_VALUE(OpeningPrice, double)
  TRADENOTE_GET_VALUE(ClosingPrice, double)
  TRADENOTE_GET_VALUE(SettlementPrice, double)
  TRADENOTE_GET_VALUE(TradingSessionHighPrice, double)
  TRADENOTE_GET_VALUE(TradingSessionLowPrice, double)
  TRADENOTE_GET_VALUE(TradeVolume, int32_t)
  TRADENOTE_GET_VALUE(OpenInterest, int32_t)
  TRADENOTE_GET_STRING(Symbol)
  TRADENOTE_GET_VALUE(Depth, int32_t)
  TRADENOTE_GET_STRING(SecurityID)
  TRADENOTE_GET_VALUE(MaturityDate, int32_t)
  TRADENOTE_GET_VALUE(ReferencePrice, double)
  TRADENOTE_GET_VALUE(RiseLimitPrice, double)
  TRADENOTE_GET_VALUE(FallLimitPrice, double)
  TRADENOTE_GET_VALUE(StrikePrice, double)
};

}  // namespace TradeNote_tlb
