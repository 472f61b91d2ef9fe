#pragma once
// The identifiers of the TradeNote type library that a server library exports
// as constants (TradeNote itself, and Kestrin, which compiles them in too).
#include "messages/TradeNote/TradeNote_tlb.h"

#define TRADENOTE_TLB_IDS(X)                                                                          \
  X(LIBID_TradeNote)                                                                                  \
  X(CLSID_BaseMessage) X(CLSID_NewTradeNote) X(CLSID_ReplaceTradeNote) X(CLSID_CancelTradeNote)       \
  X(CLSID_QuoteMessage) X(CLSID_QuoteCancelMessage) X(CLSID_QuoteRequestMessage)                      \
  X(CLSID_ExecutionReportMessage) X(CLSID_OrderStatusRequestMessage) X(CLSID_MDBaseMessage)           \
  X(CLSID_MarketDataMessage) X(CLSID_MDQuoteRequestMessage) X(CLSID_NewsMessage)                      \
  X(CLSID_SecurityDefinitionRequestMessage) X(CLSID_SecurityDefinitionMessage)                        \
  X(IID_IBaseMessage) X(IID_INewTradeNote) X(IID_IReplaceTradeNote) X(IID_ICancelTradeNote)           \
  X(IID_IQuoteMessage) X(IID_IQuoteCancelMessage) X(IID_IQuoteRequestMessage)                         \
  X(IID_IExecutionReportMessage) X(IID_IOrderStatusRequestMessage) X(IID_IMDBaseMessage)              \
  X(IID_IMarketDataMessage) X(IID_IMDQuoteRequestMessage) X(IID_INewsMessage)                         \
  X(IID_ISecurityDefinitionRequestMessage) X(IID_ISecurityDefinitionMessage)

// The address of each: odr-using the constants emits them in the library.
#define TRADENOTE_TLB_ID_ADDRESS(name) &::TradeNote_tlb::name,
