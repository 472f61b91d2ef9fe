#pragma once
// The automation class MDQuoteRequestMessage over an embedded TMDQuoteRequestMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TMDQuoteRequestMessage.h"

namespace TradeNote_tlb {

class TMDQuoteRequestMessageImpl : public TMDMessageImpl<IMDQuoteRequestMessage, TMDQuoteRequestMessage, &kIMDQuoteRequestMessageDesc, &CLSID_MDQuoteRequestMessage> {
 public:
  HRESULT get_Symbol(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetSymbol(), Value);
    });
  }
  HRESULT get_SecurityID(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetSecurityID(), Value);
    });
  }
};

}  // namespace TradeNote_tlb
