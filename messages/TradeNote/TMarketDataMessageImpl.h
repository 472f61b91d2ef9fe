#pragma once
// The automation class MarketDataMessage over an embedded TMarketDataMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TMarketDataMessage.h"

namespace TradeNote_tlb {

class TMarketDataMessageImpl : public TMDMessageImpl<IMarketDataMessage, TMarketDataMessage, &kIMarketDataMessageDesc, &CLSID_MarketDataMessage> {
 public:
  HRESULT get_BidPrice(int32_t Depth, double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetBidPrice(Depth), Value);
    });
  }
  HRESULT get_BidSize(int32_t Depth, int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetBidSize(Depth), Value);
    });
  }
  HRESULT get_OfferPrice(int32_t Depth, double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetOfferPrice(Depth), Value);
    });
  }
  HRESULT get_OfferSize(int32_t Depth, int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetOfferSize(Depth), Value);
    });
  }
  HRESULT get_TradePrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetTradePrice(), Value);
    });
  }
  HRESULT get_TradeSize(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(static_cast<int32_t>(message_.GetTradeSize()), Value);
    });
  }
  HRESULT get_OpeningPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetOpeningPrice(), Value);
    });
  }
  HRESULT get_ClosingPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetClosingPrice(), Value);
    });
  }
  HRESULT get_SettlementPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetSettlementPrice(), Value);
    });
  }
  HRESULT get_TradingSessionHighPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetTradingSessionHighPrice(), Value);
    });
  }
  HRESULT get_TradingSessionLowPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetTradingSessionLowPrice(), Value);
    });
  }
  HRESULT get_TradeVolume(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetTradeVolume(), Value);
    });
  }
  HRESULT get_OpenInterest(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetOpenInterest(), Value);
    });
  }
  HRESULT get_Symbol(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetSymbol(), Value);
    });
  }
  HRESULT get_Depth(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetDepth(), Value);
    });
  }
  HRESULT get_SecurityID(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetSecurityID(), Value);
    });
  }
  HRESULT get_MaturityDate(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetMaturityDate(), Value);
    });
  }
  HRESULT get_ReferencePrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetReferencePrice(), Value);
    });
  }
  HRESULT get_RiseLimitPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetRiseLimitPrice(), Value);
    });
  }
  HRESULT get_FallLimitPrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetFallLimitPrice(), Value);
    });
  }
  HRESULT get_StrikePrice(double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetStrikePrice(), Value);
    });
  }
};

}  // namespace TradeNote_tlb
