#pragma once
// The automation class SecurityDefinitionRequestMessage over an embedded TSecurityDefinitionRequestMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TSecurityDefinitionRequestMessage.h"

namespace TradeNote_tlb {

class TSecurityDefinitionRequestMessageImpl : public TMDMessageImpl<ISecurityDefinitionRequestMessage, TSecurityDefinitionRequestMessage, &kISecurityDefinitionRequestMessageDesc, &CLSID_SecurityDefinitionRequestMessage> {
 public:
  TRADENOTE_PUT_STRING(RequestMarket)
};

}  // namespace TradeNote_tlb
