#pragma once
// The automation class SecurityDefinitionRequestMessage over an embedded TSecurityDefinitionRequestMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TSecurityDefinitionRequestMessage.h"

namespace TradeNote_tlb {

class TSecurityDefinitionRequestMessageImpl : public TMDMessageImpl<ISecurityDefinitionRequestMessage, TSecurityDefinitionRequestMessage, &kISecurityDefinitionRequestMessageDesc, &CLSID_SecurityDefinitionRequestMessage> {
 public:
  HRESULT put_RequestMarket(BSTR Value) override {
    return Guard([&] {
      message_.SetRequestMarket(InString(Value).c_str());
      return S_OK;
    });
  }
};

}  // namespace TradeNote_tlb
