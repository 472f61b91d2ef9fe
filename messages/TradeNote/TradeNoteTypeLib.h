#pragma once
// The compiled-in description of the TradeNote type library: names, dispids and
// help strings of its interfaces, its coclasses and its enumerations.
#include "messages/TradeNote/TradeNote_tlb.h"
#include "platform/com/TypeDesc.h"

namespace TradeNote_tlb {

extern const platform::InterfaceDesc kIBaseMessageDesc;
extern const platform::InterfaceDesc kINewTradeNoteDesc;
extern const platform::InterfaceDesc kIReplaceTradeNoteDesc;
extern const platform::InterfaceDesc kICancelTradeNoteDesc;
extern const platform::InterfaceDesc kIQuoteMessageDesc;
extern const platform::InterfaceDesc kIQuoteCancelMessageDesc;
extern const platform::InterfaceDesc kIQuoteRequestMessageDesc;
extern const platform::InterfaceDesc kIExecutionReportMessageDesc;
extern const platform::InterfaceDesc kIOrderStatusRequestMessageDesc;
extern const platform::InterfaceDesc kIMDBaseMessageDesc;
extern const platform::InterfaceDesc kIMarketDataMessageDesc;
extern const platform::InterfaceDesc kIMDQuoteRequestMessageDesc;
extern const platform::InterfaceDesc kINewsMessageDesc;
extern const platform::InterfaceDesc kISecurityDefinitionRequestMessageDesc;
extern const platform::InterfaceDesc kISecurityDefinitionMessageDesc;
extern const platform::TypeLibDesc kTradeNoteTypeLib;

}  // namespace TradeNote_tlb
