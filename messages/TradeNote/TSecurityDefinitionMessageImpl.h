/*
 * Gives read-only access to a list of securities, with each field fetched by position from the
 * embedded message.
 */
#pragma once
// The automation class SecurityDefinitionMessage over an embedded TSecurityDefinitionMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TSecurityDefinitionMessage.h"

namespace TradeNote_tlb {

class TSecurityDefinitionMessageImpl : public TMDMessageImpl<ISecurityDefinitionMessage, TSecurityDefinitionMessage, &kISecurityDefinitionMessageDesc, &CLSID_SecurityDefinitionMessage> {
 public:
  // Index goes to the message as given; a std::exception thrown there, other than bad_alloc,
  // returns DISP_E_EXCEPTION with error information.
  TRADENOTE_GET_STRING_AT(SecurityID)
  TRADENOTE_GET_VALUE(SecurityIDCount, int32_t)
  TRADENOTE_GET_STRING_AT(Symbol)
  TRADENOTE_GET_VALUE_AT(MaturityDate, int32_t)
  TRADENOTE_GET_VALUE_AT(ReferencePrice, double)
  TRADENOTE_GET_VALUE_AT(RiseLimitPrice, double)
  TRADENOTE_GET_VALUE_AT(FallLimitPrice, double)
  TRADENOTE_GET_VALUE_AT(StrikePrice, double)
};

}  // namespace TradeNote_tlb
