/*
 * Exposes an order change to automation clients, with each property forwarding to the embedded
 * message under the order family's Guard.
 */
#pragma once
// The automation class ReplaceTradeNote over an embedded TReplaceTradeNote.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TReplaceTradeNote.h"

namespace TradeNote_tlb {

class TReplaceTradeNoteImpl : public TOrderMessageImpl<IReplaceTradeNote, TReplaceTradeNote, &kIReplaceTradeNoteDesc, &CLSID_ReplaceTradeNote> {
 public:
  // Account, Symbol and the other common properties come from TOrderMessageImpl; Data, inside
  // TRADENOTE_TSE_ROUTING, can be written but not read.
  TRADENOTE_STRING(MaturityMonthYear)
  TRADENOTE_STRING(OrderID)
  TRADENOTE_STRING(OrigClOrdID)
  TRADENOTE_ORDER_TERMS
  TRADENOTE_VALUE(PositionEffect, PositionEffectEnum)
  TRADENOTE_VALUE(OrderQty, int32_t)
  TRADENOTE_VALUE(Price, double)
  TRADENOTE_VALUE(StopPx, double)
  TRADENOTE_VALUE(StrikePrice, double)
  TRADENOTE_TSE_ROUTING
  TRADENOTE_VALUE(TradingSessionID, TradingSessionIDEnum)
  TRADENOTE_STRING(ExchangeCode)
};

}  // namespace TradeNote_tlb
