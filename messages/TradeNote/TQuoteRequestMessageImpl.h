#pragma once
// The automation class QuoteRequestMessage over an embedded TQuoteRequestMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TQuoteRequestMessage.h"

namespace TradeNote_tlb {

class TQuoteRequestMessageImpl : public TOrderMessageImpl<IQuoteRequestMessage, TQuoteRequestMessage, &kIQuoteRequestMessageDesc, &CLSID_QuoteRequestMessage> {
 public:
};

}  // namespace TradeNote_tlb
