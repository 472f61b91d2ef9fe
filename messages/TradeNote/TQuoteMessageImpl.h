#pragma once
// The automation class QuoteMessage over an embedded TQuoteMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TQuoteMessage.h"

namespace TradeNote_tlb {

class TQuoteMessageImpl : public TOrderMessageImpl<IQuoteMessage, TQuoteMessage, &kIQuoteMessageDesc, &CLSID_QuoteMessage> {
 public:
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
  HRESULT get_BidQty(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetBidQty(), Value);
    });
  }
  HRESULT put_BidQty(int32_t Value) override {
    return Guard([&] {
      message_.SetBidQty(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_AskQty(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetAskQty(), Value);
    });
  }
  HRESULT put_AskQty(int32_t Value) override {
    return Guard([&] {
      message_.SetAskQty(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_BidPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetBidPrice(), Value);
    });
  }
  HRESULT put_BidPrice(double Value) override {
    return Guard([&] {
      message_.SetBidPrice(Value);
      return S_OK;
    });
  }
  HRESULT get_AskPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetAskPrice(), Value);
    });
  }
  HRESULT put_AskPrice(double Value) override {
    return Guard([&] {
      message_.SetAskPrice(Value);
      return S_OK;
    });
  }
  HRESULT put_Data(BSTR Value) override {
    return Guard([&] {
      message_.SetData(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_QuoteID(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetQuoteID(), Value);
    });
  }
  HRESULT put_QuoteID(BSTR Value) override {
    return Guard([&] {
      message_.SetQuoteID(InString(Value).c_str());
      return S_OK;
    });
  }
};

}  // namespace TradeNote_tlb
