#pragma once
// The automation class QuoteCancelMessage over an embedded TQuoteCancelMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TQuoteCancelMessage.h"

namespace TradeNote_tlb {

class TQuoteCancelMessageImpl : public TOrderMessageImpl<IQuoteCancelMessage, TQuoteCancelMessage, &kIQuoteCancelMessageDesc, &CLSID_QuoteCancelMessage> {
 public:
  TRADENOTE_STRING(QuoteID)
  TRADENOTE_VALUE(BidPrice, double)
  TRADENOTE_VALUE(AskPrice, double)
  TRADENOTE_PUT_STRING(Data)
};

}  // namespace TradeNote_tlb
