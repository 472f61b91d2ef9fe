#pragma once
// The automation class MDQuoteRequestMessage over an embedded TMDQuoteRequestMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TMDQuoteRequestMessage.h"

namespace TradeNote_tlb {

class TMDQuoteRequestMessageImpl : public TMDMessageImpl<IMDQuoteRequestMessage, TMDQuoteRequestMessage, &kIMDQuoteRequestMessageDesc, &CLSID_MDQuoteRequestMessage> {
 public:
  TRADENOTE_GET_STRING(Symbol)
  TRADENOTE_GET_STRING(SecurityID)
};

}  // namespace TradeNote_tlb
