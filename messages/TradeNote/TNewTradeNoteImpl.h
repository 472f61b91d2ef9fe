#pragma once
// The automation class NewTradeNote over an embedded TNewTradeNote.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TNewTradeNote.h"

namespace TradeNote_tlb {

class TNewTradeNoteImpl : public TOrderMessageImpl<INewTradeNote, TNewTradeNote, &kINewTradeNoteDesc, &CLSID_NewTradeNote> {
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
  HRESULT get_AccountFlag(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetAccountFlag(), Value);
    });
  }
  HRESULT put_AccountFlag(BSTR Value) override {
    return Guard([&] {
      message_.SetAccountFlag(InString(Value).c_str());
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
};

}  // namespace TradeNote_tlb
