/*
 * Exposes a new order's terms and routing as automation properties over the tagged values of the
 * embedded message.
 */
#pragma once
// The automation class NewTradeNote over an embedded TNewTradeNote.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TNewTradeNote.h"

namespace TradeNote_tlb {

class TNewTradeNoteImpl : public TOrderMessageImpl<INewTradeNote, TNewTradeNote, &kINewTradeNoteDesc, &CLSID_NewTradeNote> {
 public:
  // TNewTradeNote declares no setter for OrderID and nothing for AccountFlag, so these two
  // properties depend on its base message.
  TRADENOTE_STRING(MaturityMonthYear)
  TRADENOTE_ORDER_TERMS
  TRADENOTE_VALUE(OrderQty, int32_t)
  TRADENOTE_VALUE(Price, double)
  TRADENOTE_VALUE(StopPx, double)
  TRADENOTE_VALUE(StrikePrice, double)
  TRADENOTE_VALUE(PositionEffect, PositionEffectEnum)
  TRADENOTE_VALUE(TradingSessionID, TradingSessionIDEnum)
  TRADENOTE_TSE_ROUTING
  TRADENOTE_STRING(OrderID)
  TRADENOTE_STRING(AccountFlag)
  TRADENOTE_VALUE(PriceBase, PriceBaseEnum)
  TRADENOTE_STRING(ExchangeCode)
};

}  // namespace TradeNote_tlb
