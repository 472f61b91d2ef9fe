#pragma once
// The automation class ExecutionReportMessage over an embedded TExecutionReportMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TExecutionReportMessage.h"

namespace TradeNote_tlb {

class TExecutionReportMessageImpl : public TOrderMessageImpl<IExecutionReportMessage, TExecutionReportMessage, &kIExecutionReportMessageDesc, &CLSID_ExecutionReportMessage> {
 public:
  HRESULT get_MaturityMonthYear(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetMaturityMonthYear(), Value);
    });
  }
  HRESULT put_MaturityMonthYear(BSTR Value) override {
    return Guard([&] {
      message_.SetMaturityMonthYear(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_OrderID(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetOrderID(), Value);
    });
  }
  HRESULT put_OrderID(BSTR Value) override {
    return Guard([&] {
      message_.SetOrderID(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_OrigClOrdID(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetOrigClOrdID(), Value);
    });
  }
  HRESULT put_OrigClOrdID(BSTR Value) override {
    return Guard([&] {
      message_.SetOrigClOrdID(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_ExecID(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetExecID(), Value);
    });
  }
  HRESULT put_ExecID(BSTR Value) override {
    return Guard([&] {
      message_.SetExecID(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_Text(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetText(), Value);
    });
  }
  HRESULT put_Text(BSTR Value) override {
    return Guard([&] {
      message_.SetText(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_OrderType(OrderTypeEnum* Value) override {
    return Guard([&] {
      return OutValue<OrderTypeEnum>(message_.GetOrderType(), Value);
    });
  }
  HRESULT put_OrderType(OrderTypeEnum Value) override {
    return Guard([&] {
      message_.SetOrderType(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_Side(SideEnum* Value) override {
    return Guard([&] {
      return OutValue<SideEnum>(message_.GetSide(), Value);
    });
  }
  HRESULT put_Side(SideEnum Value) override {
    return Guard([&] {
      message_.SetSide(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_TimeInForce(TimeInForceEnum* Value) override {
    return Guard([&] {
      return OutValue<TimeInForceEnum>(message_.GetTimeInForce(), Value);
    });
  }
  HRESULT put_TimeInForce(TimeInForceEnum Value) override {
    return Guard([&] {
      message_.SetTimeInForce(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_EventType(EventTypeEnum* Value) override {
    return Guard([&] {
      return OutValue<EventTypeEnum>(message_.GetEventType(), Value);
    });
  }
  HRESULT put_EventType(EventTypeEnum Value) override {
    return Guard([&] {
      message_.SetEventType(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_ExecTransType(ExecTransTypeEnum* Value) override {
    return Guard([&] {
      return OutValue<ExecTransTypeEnum>(message_.GetExecTransType(), Value);
    });
  }
  HRESULT put_ExecTransType(ExecTransTypeEnum Value) override {
    return Guard([&] {
      message_.SetExecTransType(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_ExecType(ExecTypeEnum* Value) override {
    return Guard([&] {
      return OutValue<ExecTypeEnum>(message_.GetExecType(), Value);
    });
  }
  HRESULT put_ExecType(ExecTypeEnum Value) override {
    return Guard([&] {
      message_.SetExecType(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_OrderStatus(OrderStatusEnum* Value) override {
    return Guard([&] {
      return OutValue<OrderStatusEnum>(message_.GetOrderStatus(), Value);
    });
  }
  HRESULT put_OrderStatus(OrderStatusEnum Value) override {
    return Guard([&] {
      message_.SetOrderStatus(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_ExecRestatementReason(ExecRestatementReasonEnum* Value) override {
    return Guard([&] {
      return OutValue<ExecRestatementReasonEnum>(message_.GetExecRestatementReason(), Value);
    });
  }
  HRESULT put_ExecRestatementReason(ExecRestatementReasonEnum Value) override {
    return Guard([&] {
      message_.SetExecRestatementReason(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_OrdRejReason(OrdRejReasonEnum* Value) override {
    return Guard([&] {
      return OutValue<OrdRejReasonEnum>(message_.GetOrdRejReason(), Value);
    });
  }
  HRESULT put_OrdRejReason(OrdRejReasonEnum Value) override {
    return Guard([&] {
      message_.SetOrdRejReason(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_CxlRejResponseTo(CxlRejResponseToEnum* Value) override {
    return Guard([&] {
      return OutValue<CxlRejResponseToEnum>(message_.GetCxlRejResponseTo(), Value);
    });
  }
  HRESULT put_CxlRejResponseTo(CxlRejResponseToEnum Value) override {
    return Guard([&] {
      message_.SetCxlRejResponseTo(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_OrderQty(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetOrderQty(), Value);
    });
  }
  HRESULT put_OrderQty(int32_t Value) override {
    return Guard([&] {
      message_.SetOrderQty(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_CumQty(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetCumQty(), Value);
    });
  }
  HRESULT put_CumQty(int32_t Value) override {
    return Guard([&] {
      message_.SetCumQty(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_LeavesQty(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetLeavesQty(), Value);
    });
  }
  HRESULT put_LeavesQty(int32_t Value) override {
    return Guard([&] {
      message_.SetLeavesQty(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_Price(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetPrice(), Value);
    });
  }
  HRESULT put_Price(double Value) override {
    return Guard([&] {
      message_.SetPrice(Value);
      return S_OK;
    });
  }
  HRESULT get_LastPx(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetLastPx(), Value);
    });
  }
  HRESULT put_LastPx(double Value) override {
    return Guard([&] {
      message_.SetLastPx(Value);
      return S_OK;
    });
  }
  HRESULT get_StopPx(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetStopPx(), Value);
    });
  }
  HRESULT put_StopPx(double Value) override {
    return Guard([&] {
      message_.SetStopPx(Value);
      return S_OK;
    });
  }
  HRESULT get_StrikePrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetStrikePrice(), Value);
    });
  }
  HRESULT put_StrikePrice(double Value) override {
    return Guard([&] {
      message_.SetStrikePrice(Value);
      return S_OK;
    });
  }
  HRESULT get_ConnectionID(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetConnectionID(), Value);
    });
  }
  HRESULT get_src(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetSrc(), Value);
    });
  }
  HRESULT get_LegSymbol1(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetLegSymbol1(), Value);
    });
  }
  HRESULT get_LegSide1(SideEnum* Value) override {
    return Guard([&] {
      return OutValue<SideEnum>(message_.GetLegSide1(), Value);
    });
  }
  HRESULT get_LegQty1(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetLegQty1(), Value);
    });
  }
  HRESULT get_LegPrice1(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetLegPrice1(), Value);
    });
  }
  HRESULT get_LegSymbol2(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetLegSymbol2(), Value);
    });
  }
  HRESULT get_LegSide2(SideEnum* Value) override {
    return Guard([&] {
      return OutValue<SideEnum>(message_.GetLegSide2(), Value);
    });
  }
  HRESULT get_LegQty2(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetLegQty2(), Value);
    });
  }
  HRESULT get_LegPrice2(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetLegPrice2(), Value);
    });
  }
  HRESULT get_TransactTime(BSTR* Value) override {
    return Guard([&] {
      return OutString(FitTransactTime(message_.GetTransactTime()).c_str(), Value);
    });
  }
  HRESULT get_TradingSessionID(TradingSessionIDEnum* Value) override {
    return Guard([&] {
      return OutValue<TradingSessionIDEnum>(message_.GetTradingSessionID(), Value);
    });
  }
  HRESULT put_TradingSessionID(TradingSessionIDEnum Value) override {
    return Guard([&] {
      message_.SetTradingSessionID(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_Data(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetData(), Value);
    });
  }
  HRESULT get_BrokerID(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetBrokerID(), Value);
    });
  }
  HRESULT get_LINBRN(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetLINBRN(), Value);
    });
  }
  HRESULT get_PositionEffect(PositionEffectEnum* Value) override {
    return Guard([&] {
      return OutValue<PositionEffectEnum>(message_.GetPositionEffect(), Value);
    });
  }
  HRESULT put_PositionEffect(PositionEffectEnum Value) override {
    return Guard([&] {
      message_.SetPositionEffect(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_BeforeQty(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetBeforeQty(), Value);
    });
  }
  HRESULT put_BeforeQty(int32_t Value) override {
    return Guard([&] {
      message_.SetBeforeQty(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_LastQty(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetLastQty(), Value);
    });
  }
  HRESULT put_LastQty(int32_t Value) override {
    return Guard([&] {
      message_.SetLastQty(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_PriceBase(PriceBaseEnum* Value) override {
    return Guard([&] {
      return OutValue<PriceBaseEnum>(message_.GetPriceBase(), Value);
    });
  }
  HRESULT put_PriceBase(PriceBaseEnum Value) override {
    return Guard([&] {
      message_.SetPriceBase(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_ExchangeCode(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetExchangeCode(), Value);
    });
  }
  HRESULT put_ExchangeCode(BSTR Value) override {
    return Guard([&] {
      message_.SetExchangeCode(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_ReportSeq(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetReportSeq(), Value);
    });
  }
};

}  // namespace TradeNote_tlb
