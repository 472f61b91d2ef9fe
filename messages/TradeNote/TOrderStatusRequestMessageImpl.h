/*
 * Exposes the status request to automation clients, under a name that differs from the embedded
 * message class.
 */
#pragma once
// The automation class OrderStatusRequestMessage over an embedded TOrderStatusRequest.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TOrderStatusRequest.h"

namespace TradeNote_tlb {

class TOrderStatusRequestMessageImpl : public TOrderMessageImpl<IOrderStatusRequestMessage, TOrderStatusRequest, &kIOrderStatusRequestMessageDesc, &CLSID_OrderStatusRequestMessage> {
 public:
  // An order ID never stored reads as "00000", while Data never stored is empty text and so
  // becomes a null BSTR.
  TRADENOTE_STRING(OrderID)
  TRADENOTE_VALUE(Price, double)
  TRADENOTE_VALUE(Side, SideEnum)
  TRADENOTE_STRING(Data)
  TRADENOTE_VALUE(TradingSessionID, TradingSessionIDEnum)
  TRADENOTE_STRING(TSEExchangeCode)
  TRADENOTE_STRING(TSEKeep)
  TRADENOTE_STRING(TSEObjectBroker)
  TRADENOTE_STRING(TSEOrderType)
  TRADENOTE_VALUE(TSEStockSeqNo, int32_t)
  TRADENOTE_STRING(TSETradeKind)
  TRADENOTE_STRING(BrokerID)
};

}  // namespace TradeNote_tlb
