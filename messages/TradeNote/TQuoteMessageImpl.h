/*
 * Exposes a two-sided quote, bid and ask with their quantities, by forwarding each property to the
 * embedded message inside the order family's Guard.
 */
#pragma once
// The automation class QuoteMessage over an embedded TQuoteMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TQuoteMessage.h"

namespace TradeNote_tlb {

class TQuoteMessageImpl : public TOrderMessageImpl<IQuoteMessage, TQuoteMessage, &kIQuoteMessageDesc, &CLSID_QuoteMessage> {
 public:
  // The enum is stored as int32_t and cast back on reading.
  TRADENOTE_VALUE(TimeInForce, TimeInForceEnum)
  TRADENOTE_VALUE(BidQty, int32_t)
  TRADENOTE_VALUE(AskQty, int32_t)
  TRADENOTE_VALUE(BidPrice, double)
  TRADENOTE_VALUE(AskPrice, double)
  TRADENOTE_PUT_STRING(Data)
  TRADENOTE_STRING(QuoteID)
};

}  // namespace TradeNote_tlb
