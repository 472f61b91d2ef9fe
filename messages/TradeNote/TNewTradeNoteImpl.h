#pragma once
// The automation class NewTradeNote over an embedded TNewTradeNote.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TNewTradeNote.h"

namespace TradeNote_tlb {

class TNewTradeNoteImpl : public TOrderMessageImpl<INewTradeNote, TNewTradeNote, &kINewTradeNoteDesc, &CLSID_NewTradeNote> {
 public:
  TRADENOTE_STRING(MaturityMonthYear)
  TRADENOTE_VALUE(OrderType, OrderTypeEnum)
  TRADENOTE_VALUE(Side, SideEnum)
  TRADENOTE_VALUE(TimeInForce, TimeInForceEnum)
  TRADENOTE_VALUE(EventType, EventTypeEnum)
  TRADENOTE_VALUE(OrderQty, int32_t)
  TRADENOTE_VALUE(Price, double)
  TRADENOTE_VALUE(StopPx, double)
  TRADENOTE_VALUE(StrikePrice, double)
  TRADENOTE_VALUE(PositionEffect, PositionEffectEnum)
  TRADENOTE_VALUE(TradingSessionID, TradingSessionIDEnum)
  TRADENOTE_STRING(TSETradeKind)
  TRADENOTE_STRING(TSEObjectBroker)
  TRADENOTE_STRING(TSEExchangeCode)
  TRADENOTE_STRING(TSEOrderType)
  TRADENOTE_PUT_STRING(Data)
  TRADENOTE_VALUE(TSEStockSeqNo, int32_t)
  TRADENOTE_STRING(BrokerID)
  TRADENOTE_STRING(OrderID)
  TRADENOTE_STRING(AccountFlag)
  TRADENOTE_VALUE(PriceBase, PriceBaseEnum)
  TRADENOTE_STRING(ExchangeCode)
};

}  // namespace TradeNote_tlb
