#pragma once
// The automation class QuoteCancelMessage over an embedded TQuoteCancelMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TQuoteCancelMessage.h"

namespace TradeNote_tlb {

class TQuoteCancelMessageImpl : public TOrderMessageImpl<IQuoteCancelMessage, TQuoteCancelMessage, &kIQuoteCancelMessageDesc, &CLSID_QuoteCancelMessage> {
 public:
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
};

}  // namespace TradeNote_tlb
