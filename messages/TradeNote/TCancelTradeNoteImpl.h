/*
 * Joins the ICancelTradeNote interface to the message by template arguments, and lists the exposed
 * properties with macros from TradeNoteImplBase.h.
 */
#pragma once
// The automation class CancelTradeNote over an embedded TCancelTradeNote.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TCancelTradeNote.h"

namespace TradeNote_tlb {

// The description and class ID are passed as addresses, so both must be objects with static
// storage.
class TCancelTradeNoteImpl : public TOrderMessageImpl<ICancelTradeNote, TCancelTradeNote, &kICancelTradeNoteDesc, &CLSID_CancelTradeNote> {
 public:
  // A text the message reports as null or empty leaves OutString as a null BSTR with S_OK.
  TRADENOTE_STRING(MaturityMonthYear)
  TRADENOTE_STRING(OrderID)
  TRADENOTE_STRING(OrigClOrdID)
  TRADENOTE_ORDER_TERMS
  TRADENOTE_VALUE(StrikePrice, double)
  TRADENOTE_VALUE(Price, double)
  TRADENOTE_VALUE(CancelNID, int32_t)
  TRADENOTE_TSE_ROUTING
  TRADENOTE_VALUE(TradingSessionID, TradingSessionIDEnum)
  TRADENOTE_STRING(ExchangeCode)
};

}  // namespace TradeNote_tlb
