#pragma once
// The automation class NewsMessage over an embedded TNewsMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TNewsMessage.h"

namespace TradeNote_tlb {

class TNewsMessageImpl : public TMDMessageImpl<INewsMessage, TNewsMessage, &kINewsMessageDesc, &CLSID_NewsMessage> {
 public:
  HRESULT get_ID(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetID(), Value);
    });
  }
  HRESULT put_ID(int32_t Value) override {
    return Guard([&] {
      message_.SetID(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_Headline(BSTR* Value) override {
    return Guard([&] {
      return OutString(message_.GetHeadline(), Value);
    });
  }
  HRESULT put_Headline(BSTR Value) override {
    return Guard([&] {
      message_.SetHeadline(InString(Value).c_str());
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
  HRESULT get_MsgCount(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetMsgCount(), Value);
    });
  }
  HRESULT get_MsgNum(int32_t* Value) override {
    return Guard([&] {
      return OutValue<int32_t>(message_.GetMsgNum(), Value);
    });
  }
};

}  // namespace TradeNote_tlb
