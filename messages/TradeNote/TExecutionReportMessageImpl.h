/*
 * Exposes an execution report's fields to automation clients, mostly through the property macros
 * of TradeNoteImplBase.h. Two getters are written out by hand: one for its lower-case name, the
 * other because its text is reshaped on the way out. Both run their body inside Guard and return
 * what Guard returns, with OutString making the BSTR that the caller then owns.
 */
#pragma once
// The automation class ExecutionReportMessage over an embedded TExecutionReportMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TExecutionReportMessage.h"

namespace TradeNote_tlb {

class TExecutionReportMessageImpl : public TOrderMessageImpl<IExecutionReportMessage, TExecutionReportMessage, &kIExecutionReportMessageDesc, &CLSID_ExecutionReportMessage> {
 public:
  // Numbers use the interface's enum types where one exists, and plain int32_t or double
  // elsewhere.
  TRADENOTE_STRING(MaturityMonthYear)
  TRADENOTE_STRING(OrderID)
  TRADENOTE_STRING(OrigClOrdID)
  TRADENOTE_STRING(ExecID)
  TRADENOTE_STRING(Text)
  TRADENOTE_ORDER_TERMS
  TRADENOTE_VALUE(ExecTransType, ExecTransTypeEnum)
  TRADENOTE_VALUE(ExecType, ExecTypeEnum)
  TRADENOTE_VALUE(OrderStatus, OrderStatusEnum)
  TRADENOTE_VALUE(ExecRestatementReason, ExecRestatementReasonEnum)
  TRADENOTE_VALUE(OrdRejReason, OrdRejReasonEnum)
  TRADENOTE_VALUE(CxlRejResponseTo, CxlRejResponseToEnum)
  TRADENOTE_VALUE(OrderQty, int32_t)
  TRADENOTE_VALUE(CumQty, int32_t)
  TRADENOTE_VALUE(LeavesQty, int32_t)
  TRADENOTE_VALUE(Price, double)
  TRADENOTE_VALUE(LastPx, double)
  TRADENOTE_VALUE(StopPx, double)
  TRADENOTE_VALUE(StrikePrice, double)
  TRADENOTE_GET_VALUE(ConnectionID, int32_t)
  HRESULT get_src(BSTR* Value) override {
    // The lambda captures by reference, which is sound because Value and this object are used only
    // during the call. A null Value makes OutString answer E_POINTER.
    return Guard([&] {
      return OutString(message_.GetSrc(), Value);
    });
  }
  // The two legs are separate numbered properties, not one property with an index.
  TRADENOTE_GET_STRING(LegSymbol1)
  TRADENOTE_GET_VALUE(LegSide1, SideEnum)
  TRADENOTE_GET_VALUE(LegQty1, int32_t)
  TRADENOTE_GET_VALUE(LegPrice1, double)
  TRADENOTE_GET_STRING(LegSymbol2)
  TRADENOTE_GET_VALUE(LegSide2, SideEnum)
  TRADENOTE_GET_VALUE(LegQty2, int32_t)
  TRADENOTE_GET_VALUE(LegPrice2, double)
  HRESULT get_TransactTime(BSTR* Value) override {
    return Guard([&] {
      // The fitted string is a temporary that lives until the full expression ends, so c_str()
      // stays valid while OutString copies it. A report without a time yields "00000000" rather
      // than a null BSTR.
      return OutString(FitTransactTime(message_.GetTransactTime()).c_str(), Value);
    });
  }
  TRADENOTE_VALUE(TradingSessionID, TradingSessionIDEnum)
  TRADENOTE_GET_STRING(Data)
  TRADENOTE_GET_STRING(BrokerID)
  TRADENOTE_GET_STRING(LINBRN)
  TRADENOTE_VALUE(PositionEffect, PositionEffectEnum)
  TRADENOTE_VALUE(BeforeQty, int32_t)
  TRADENOTE_VALUE(LastQty, int32_t)
  TRADENOTE_VALUE(PriceBase, PriceBaseEnum)
  TRADENOTE_STRING(ExchangeCode)
  TRADENOTE_GET_VALUE(ReportSeq, int32_t)
};

}  // namespace TradeNote_tlb
