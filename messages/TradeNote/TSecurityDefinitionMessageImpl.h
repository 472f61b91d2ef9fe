#pragma once
// The automation class SecurityDefinitionMessage over an embedded TSecurityDefinitionMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TSecurityDefinitionMessage.h"

namespace TradeNote_tlb {

class TSecurityDefinitionMessageImpl : public TMDMessageImpl<ISecurityDefinitionMessage, TSecurityDefinitionMessage, &kISecurityDefinitionMessageDesc, &CLSID_SecurityDefinitionMessage> {
 public:
  HRESULT get_SecurityID(int32_t Index, BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetSecurityID(Index), Value);
    });
  }
  HRESULT get_SecurityIDCount(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetSecurityIDCount(), Value);
    });
  }
  HRESULT get_Symbol(int32_t Index, BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetSymbol(Index), Value);
    });
  }
  HRESULT get_MaturityDate(int32_t Index, int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetMaturityDate(Index), Value);
    });
  }
  HRESULT get_ReferencePrice(int32_t Index, double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetReferencePrice(Index), Value);
    });
  }
  HRESULT get_RiseLimitPrice(int32_t Index, double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetRiseLimitPrice(Index), Value);
    });
  }
  HRESULT get_FallLimitPrice(int32_t Index, double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetFallLimitPrice(Index), Value);
    });
  }
  HRESULT get_StrikePrice(int32_t Index, double* Value) override {
    return Guard([&] {
      return OutValue<double>(message_.GetStrikePrice(Index), Value);
    });
  }
};

}  // namespace TradeNote_tlb
