#pragma once
// The automation class CancelTradeNote over an embedded TCancelTradeNote.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TCancelTradeNote.h"

namespace TradeNote_tlb {

class TCancelTradeNoteImpl : public TOrderMessageImpl<ICancelTradeNote, TCancelTradeNote, &kICancelTradeNoteDesc, &CLSID_CancelTradeNote> {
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
  HRESULT get_CancelNID(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetCancelNID(), Value);
    });
  }
  HRESULT put_CancelNID(int32_t Value) override {
    return Guard([&] {
      message_.SetCancelNID(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_TSETradeKind(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetTSETradeKind(), Value);
    });
  }
  HRESULT put_TSETradeKind(BSTR Value) override {
    return Guard([&] {
      message_.SetTSETradeKind(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_TSEObjectBroker(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetTSEObjectBroker(), Value);
    });
  }
  HRESULT put_TSEObjectBroker(BSTR Value) override {
    return Guard([&] {
      message_.SetTSEObjectBroker(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_TSEExchangeCode(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetTSEExchangeCode(), Value);
    });
  }
  HRESULT put_TSEExchangeCode(BSTR Value) override {
    return Guard([&] {
      message_.SetTSEExchangeCode(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_TSEOrderType(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetTSEOrderType(), Value);
    });
  }
  HRESULT put_TSEOrderType(BSTR Value) override {
    return Guard([&] {
      message_.SetTSEOrderType(InString(Value).c_str());
      return S_OK;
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
  HRESULT put_Data(BSTR Value) override {
    return Guard([&] {
      message_.SetData(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_TSEStockSeqNo(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetTSEStockSeqNo(), Value);
    });
  }
  HRESULT put_TSEStockSeqNo(int32_t Value) override {
    return Guard([&] {
      message_.SetTSEStockSeqNo(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_BrokerID(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetBrokerID(), Value);
    });
  }
  HRESULT put_BrokerID(BSTR Value) override {
    return Guard([&] {
      message_.SetBrokerID(InString(Value).c_str());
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
};

}  // namespace TradeNote_tlb
