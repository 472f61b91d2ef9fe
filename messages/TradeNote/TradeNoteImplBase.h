#pragma once
// What all fifteen TradeNote classes share: the single-threaded reference
// count, IDispatch from the compiled-in type library, the embedded message and
// the members of IBaseMessage and IMDBaseMessage. An allocation failure inside
// any member returns E_OUTOFMEMORY; a market-data member turns any other
// exception into error information and DISP_E_EXCEPTION.
#include "messages/TBaseMessage.h"
#include "messages/TMDBaseMessage.h"
#include "messages/TradeNote/BstrText.h"
#include "messages/TradeNote/TradeNoteModule.h"
#include "messages/TradeNote/TradeNoteTypeLib.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ErrorInfo.h"
#include "platform/core/CodePage.h"

#include <exception>
#include <new>

namespace TradeNote_tlb {

using platform::BSTR;
using platform::E_OUTOFMEMORY;
using platform::E_POINTER;
using platform::HRESULT;
using platform::IUnknown;
using platform::REFIID;
using platform::S_OK;

template <class T, class V>
HRESULT OutValue(V value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<T>(value);
  return S_OK;
}

// Shared by both families: COM identity, IDispatch, the embedded message and Instance.
template <class Itf, class Msg, const platform::InterfaceDesc* Desc, class MsgBase>
class TMessageImplCommon : public platform::ComObjectRootEx<platform::ComSingleThreadModel>,
                           public platform::DispatchImpl<Itf, Desc> {
 public:
  static platform::ComModule& GetModule() { return TradeNoteModule(); }
  IUnknown* InterfaceFor(REFIID riid) { return this->DualInterfaceFor(riid); }

  // VT_BYREF alone with the address of the embedded message (as its family's base
  // class). No reference is handed out: clearing the VARIANT frees nothing.
  HRESULT get_Instance(platform::VARIANT* Value) override {
    if (Value == nullptr) return E_POINTER;
    platform::VariantInit(Value);
    Value->vt = platform::VT_BYREF;
    Value->byref = static_cast<MsgBase*>(&message_);
    return S_OK;
  }

 protected:
  Msg message_;  // built and destroyed with the object; its address never changes
};

template <class Itf, class Msg, const platform::InterfaceDesc* Desc, const platform::CLSID* Clsid>
class TOrderMessageImpl : public TMessageImplCommon<Itf, Msg, Desc, TBaseMessage> {
 public:
  HRESULT get_Account(BSTR* Value) override {
    return Guard([&] { return OutString(this->message_.GetAccount(), Value); });
  }
  HRESULT put_Account(BSTR Value) override {
    return Guard([&] {
      this->message_.SetAccount(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_AE(BSTR* Value) override {
    return Guard([&] { return OutString(this->message_.GetAE(), Value); });
  }
  HRESULT put_AE(BSTR Value) override {
    return Guard([&] {
      this->message_.SetAE(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_ClOrdID(BSTR* Value) override {
    return Guard([&] { return OutString(this->message_.GetClOrdID(), Value); });
  }
  HRESULT put_ClOrdID(BSTR Value) override {
    return Guard([&] {
      this->message_.SetClOrdID(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_Symbol(BSTR* Value) override {
    return Guard([&] { return OutString(this->message_.GetSymbol(), Value); });
  }
  HRESULT put_Symbol(BSTR Value) override {
    return Guard([&] {
      this->message_.SetSymbol(InString(Value).c_str());
      return S_OK;
    });
  }
  HRESULT get_Market(MarketEnum* Value) override { return OutValue<MarketEnum>(this->message_.GetMarket(), Value); }
  HRESULT put_Market(MarketEnum Value) override {
    return Guard([&] {
      this->message_.SetMarket(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_MessageType(MessageTypeEnum* Value) override {
    return OutValue<MessageTypeEnum>(this->message_.GetMessageType(), Value);
  }
  HRESULT put_MessageType(MessageTypeEnum Value) override {
    return Guard([&] {
      this->message_.SetMessageType(static_cast<int32_t>(Value));
      return S_OK;
    });
  }
  HRESULT get_NID(int32_t* Value) override {
    const TBaseMessage& message = this->message_;  // through the virtual operation
    return OutValue<int32_t>(message.GetNID(), Value);
  }
  HRESULT put_NID(int32_t Value) override {
    return Guard([&] {
      this->message_.SetNID(Value);
      return S_OK;
    });
  }
  // Any tag as text, house keys included; always stored as a string value.
  HRESULT SetValue(BSTR Name, BSTR Value) override {
    return Guard([&] {
      this->message_.SetString(InString(Name).c_str(), InString(Value).c_str());
      return S_OK;
    });
  }
  // The text under the tag; empty when the tag is absent or holds a number.
  HRESULT GetValue(BSTR Name, BSTR* Value) override {
    return Guard([&] { return OutString(this->message_.GetString(InString(Name).c_str()), Value); });
  }

 protected:
  template <class F>
  static HRESULT Guard(F&& f) {
    try {
      return f();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
};

template <class Itf, class Msg, const platform::InterfaceDesc* Desc, const platform::CLSID* Clsid>
class TMDMessageImpl : public TMessageImplCommon<Itf, Msg, Desc, TMDBaseMessage> {
 public:
  HRESULT get_Market(BSTR* Value) override {
    return Guard([&] { return OutString(this->message_.GetMarket(), Value); });
  }

 protected:
  template <class F>
  static HRESULT Guard(F&& f) {
    try {
      return f();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;  // as in the order family: no room to build error information anyway
    } catch (const std::exception& e) {
      return Report(e.what());
    }
  }

  // Error information with the exception's text, the interface's IID and the class's ProgID.
  static HRESULT Report(const char* what) {
    platform::LPOLESTR progId = nullptr;
    platform::ProgIDFromCLSID(*Clsid, &progId);
    try {
      const std::u16string text = platform::AnsiToUtf16(what ? what : "");
      platform::SetErrorInfoText(Desc->iid, progId, text.c_str());
    } catch (const std::exception&) {
      // no room even for the error text: the result below still tells the failure
    }
    platform::CoTaskMemFree(progId);
    return platform::DISP_E_EXCEPTION;
  }
};

class TBaseMessageImpl
    : public TOrderMessageImpl<IBaseMessage, TBaseMessage, &kIBaseMessageDesc, &CLSID_BaseMessage> {};

class TMDBaseMessageImpl
    : public TMDMessageImpl<IMDBaseMessage, TMDBaseMessage, &kIMDBaseMessageDesc, &CLSID_MDBaseMessage> {};

}  // namespace TradeNote_tlb
