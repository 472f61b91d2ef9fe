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
#include <type_traits>
#include <utility>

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

// Runs a member's body; an allocation failure inside it becomes E_OUTOFMEMORY.
template <class F>
HRESULT GuardAllocation(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// A put's argument as the message stores it: enums as their int32_t, numbers as they are.
template <class T>
auto InValue(T value) {
  if constexpr (std::is_enum_v<T>) {
    return static_cast<int32_t>(value);
  } else {
    return value;
  }
}

}  // namespace TradeNote_tlb

// The members of one property, each over the embedded message's Get<Name>/Set<Name>
// and inside the family's Guard (out of memory, and for market data any exception).
// The interface fixes slot order and dispids; these only supply the bodies.
#define TRADENOTE_GET_STRING(Name)                                                    \
  HRESULT get_##Name(BSTR* Value) override {                                          \
    return this->Guard([&] { return OutString(this->message_.Get##Name(), Value); }); \
  }
#define TRADENOTE_PUT_STRING(Name)                        \
  HRESULT put_##Name(BSTR Value) override {               \
    return this->Guard([&] {                              \
      this->message_.Set##Name(InString(Value).c_str());  \
      return S_OK;                                        \
    });                                                   \
  }
#define TRADENOTE_GET_VALUE(Name, Type)                                                      \
  HRESULT get_##Name(Type* Value) override {                                                 \
    return this->Guard([&] { return OutValue<Type>(this->message_.Get##Name(), Value); }); \
  }
#define TRADENOTE_PUT_VALUE(Name, Type)             \
  HRESULT put_##Name(Type Value) override {         \
    return this->Guard([&] {                        \
      this->message_.Set##Name(InValue(Value));     \
      return S_OK;                                  \
    });                                             \
  }
#define TRADENOTE_STRING(Name) TRADENOTE_GET_STRING(Name) TRADENOTE_PUT_STRING(Name)
#define TRADENOTE_VALUE(Name, Type) TRADENOTE_GET_VALUE(Name, Type) TRADENOTE_PUT_VALUE(Name, Type)
// Read-only members of a repeating group, by position.
#define TRADENOTE_GET_STRING_AT(Name)                                                      \
  HRESULT get_##Name(int32_t Index, BSTR* Value) override {                                \
    return this->Guard([&] { return OutString(this->message_.Get##Name(Index), Value); }); \
  }
#define TRADENOTE_GET_VALUE_AT(Name, Type)                                                        \
  HRESULT get_##Name(int32_t Index, Type* Value) override {                                       \
    return this->Guard([&] { return OutValue<Type>(this->message_.Get##Name(Index), Value); }); \
  }

// Groups of properties that several order interfaces carry alike.
// The terms of an order: new, replace and cancel notes and execution reports.
#define TRADENOTE_ORDER_TERMS                   \
  TRADENOTE_VALUE(OrderType, OrderTypeEnum)     \
  TRADENOTE_VALUE(Side, SideEnum)               \
  TRADENOTE_VALUE(TimeInForce, TimeInForceEnum) \
  TRADENOTE_VALUE(EventType, EventTypeEnum)
// The exchange routing fields of a new, replace or cancel note; Data is write-only there.
#define TRADENOTE_TSE_ROUTING             \
  TRADENOTE_STRING(TSETradeKind)          \
  TRADENOTE_STRING(TSEObjectBroker)       \
  TRADENOTE_STRING(TSEExchangeCode)       \
  TRADENOTE_STRING(TSEOrderType)          \
  TRADENOTE_PUT_STRING(Data)              \
  TRADENOTE_VALUE(TSEStockSeqNo, int32_t) \
  TRADENOTE_STRING(BrokerID)

namespace TradeNote_tlb {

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
  TRADENOTE_STRING(Account)
  TRADENOTE_STRING(AE)
  TRADENOTE_STRING(ClOrdID)
  TRADENOTE_STRING(Symbol)
  HRESULT get_Market(MarketEnum* Value) override { return OutValue<MarketEnum>(this->message_.GetMarket(), Value); }
  TRADENOTE_PUT_VALUE(Market, MarketEnum)
  HRESULT get_MessageType(MessageTypeEnum* Value) override {
    return OutValue<MessageTypeEnum>(this->message_.GetMessageType(), Value);
  }
  TRADENOTE_PUT_VALUE(MessageType, MessageTypeEnum)
  HRESULT get_NID(int32_t* Value) override {
    const TBaseMessage& message = this->message_;  // through the virtual operation
    return OutValue<int32_t>(message.GetNID(), Value);
  }
  TRADENOTE_PUT_VALUE(NID, int32_t)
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
    return GuardAllocation(std::forward<F>(f));
  }
};

template <class Itf, class Msg, const platform::InterfaceDesc* Desc, const platform::CLSID* Clsid>
class TMDMessageImpl : public TMessageImplCommon<Itf, Msg, Desc, TMDBaseMessage> {
 public:
  TRADENOTE_GET_STRING(Market)

 protected:
  // Out of memory as in the order family (no room to build error information
  // anyway); any other exception becomes error information.
  template <class F>
  static HRESULT Guard(F&& f) {
    try {
      return GuardAllocation(std::forward<F>(f));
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
