/*
 * Fixes the binary contract between a client and the connection object. Calls go in through the
 * virtual functions of IDunmarConnection, and events come back through IDispatch::Invoke under the
 * dispids at the end. A client calls Create or Create2 first: until then, and after Destroy, the
 * other methods find no core, do nothing and return S_OK.
 */
#pragma once
// Bindings of the Kestrin type library: its GUIDs, enumerations, the dual
// interface IDunmarConnection in vtable slot order and the event dispinterface.
// Message arguments are TradeNote's interfaces, whose bindings Kestrin compiles.
#include "messages/TradeNote/TradeNote_tlb.h"

#include <cstdint>

namespace Kestrin_tlb {

using platform::BSTR;
using platform::CLSID;
using platform::GUID;
using platform::HRESULT;
using platform::IDispatch;
using platform::IID;
using platform::MakeGuid;
using platform::VARIANT_BOOL;

QX_TLB_EXPORT inline constexpr GUID LIBID_Kestrin = MakeGuid("{46091260-130A-4199-B111-117EB8DFEEFC}");
QX_TLB_EXPORT inline constexpr IID IID_IDunmarConnection = MakeGuid("{E491C857-AF5A-492B-BE8B-58A6BB54F7B4}");
QX_TLB_EXPORT inline constexpr IID DIID_IDunmarConnectionEvents = MakeGuid("{3FCFCED6-0BD8-4519-9D20-24B518F1B04D}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_DunmarConnection = MakeGuid("{9CDD273C-C3F9-4150-9079-2B732C9EFA7B}");

// The fixed 32-bit underlying type sets the argument's size in the vtable call; Recover and
// Recover2 hand the value on unchanged.
enum RecoverTypeEnum : int32_t {
  rtConfirm = 0,
  rtFilled = 1,
  rtAll = 2,
};
enum RecoverMarketEnum : int32_t {
  rmFutures = 0,
  rmOption = 1,
  rmTSE = 2,
  rmOTC = 3,
  rmAll = 4,
};
enum MessageLanguageEnum : int32_t {
  mlEnglish = 0,
  mlChinese = 1,
};
enum ConnectionTypeEnum : int32_t {
  ctSendOrder = 0,
  ctRecvExecution = 1,
  ctBoth = 2,
};

// The automation flags travel as 16-bit VARIANT_BOOLs: VARIANT_TRUE is -1.
struct IDunmarConnection : IDispatch {
  // Lets templates ask for I::iid, so an interface type and its identifier cannot be mismatched.
  static constexpr const IID& iid = IID_IDunmarConnection;
  // Replaces any earlier core. A name of two characters or fewer gives way to a generated one.
  virtual HRESULT Create(BSTR AppName) = 0;
  virtual HRESULT Destroy() = 0;
  virtual HRESULT Connect(BSTR RemoteIP, int32_t RemotePort) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT Logon(BSTR ID, BSTR PASSWD, BSTR ACCOUNT, ConnectionTypeEnum Type) = 0;
  // An order with an empty symbol fails with DISP_E_EXCEPTION; a null message is ignored with
  // S_OK.
  virtual HRESULT NewOrder(TradeNote_tlb::INewTradeNote* Msg) = 0;
  virtual HRESULT ReplaceOrder(TradeNote_tlb::IReplaceTradeNote* Msg) = 0;
  virtual HRESULT CancelOrder(TradeNote_tlb::ICancelTradeNote* Msg) = 0;
  virtual HRESULT Quote(TradeNote_tlb::IQuoteMessage* Msg) = 0;
  virtual HRESULT QuoteCancel(TradeNote_tlb::IQuoteCancelMessage* Msg) = 0;
  virtual HRESULT QuoteRequest(TradeNote_tlb::IQuoteRequestMessage* Msg) = 0;
  virtual HRESULT Recover(BSTR BeginTime, RecoverTypeEnum Type, RecoverMarketEnum Market) = 0;
  virtual HRESULT get_ClearMemberID(BSTR* Value) = 0;
  virtual HRESULT put_ClearMemberID(BSTR Value) = 0;
  // Test the result for nonzero, not against VARIANT_TRUE.
  virtual HRESULT get_IsAdministrator(VARIANT_BOOL* Value) = 0;
  virtual HRESULT SetLanguage(MessageLanguageEnum Lang) = 0;
  // The implementation ignores Market, and stores 0 in NID when there is no core.
  virtual HRESULT GenerateUniqueID(TradeNote_tlb::MarketEnum Market, TradeNote_tlb::MessageTypeEnum Type,
                                   int32_t* NID) = 0;
  virtual HRESULT GetBrokerID(TradeNote_tlb::MarketEnum Market, BSTR* BrokerID) = 0;
  virtual HRESULT SetBrokerID(TradeNote_tlb::MarketEnum Market, BSTR Value) = 0;
  // Create with the options layouts used for futures too. It keeps this slot because moving a
  // method shifts the slots after it and breaks compiled clients.
  virtual HRESULT Create2(BSTR AppName) = 0;
  virtual HRESULT get_BrokerID(BSTR* Value) = 0;
  virtual HRESULT put_BrokerID(BSTR Value) = 0;
  virtual HRESULT get_UseNewFuturesSymbol(VARIANT_BOOL* Value) = 0;
  // Any nonzero value turns this on, and the getter answers 1.
  virtual HRESULT put_UseNewFuturesSymbol(VARIANT_BOOL Value) = 0;
  virtual HRESULT SetDebugLog(BSTR FileName) = 0;
  virtual HRESULT OrderStatusRequest(TradeNote_tlb::IOrderStatusRequestMessage* Msg) = 0;
  virtual HRESULT Recover2(BSTR BeginTime, BSTR EndTime, RecoverTypeEnum Type, RecoverMarketEnum Market) = 0;
  // Only VARIANT_TRUE (-1) counts as true here and in the two other flag methods below; 1 is taken
  // as false.
  virtual HRESULT put_SendFillZeroQty(VARIANT_BOOL Value) = 0;
  virtual HRESULT NewsRequest(TradeNote_tlb::INewsMessage* NewsReq) = 0;
  virtual HRESULT LockThisAE(VARIANT_BOOL Locked) = 0;
  virtual HRESULT put_EnableFilledStatus(VARIANT_BOOL Value) = 0;

 protected:
  // Protected, so nobody can delete through the interface, and not virtual, since a virtual
  // destructor would add to the vtable.
  ~IDunmarConnection() = default;
};

// The event interface is a pure dispinterface: sinks receive it through
// IDispatch::Invoke with these dispids.
struct IDunmarConnectionEvents : IDispatch {
  static constexpr const IID& iid = DIID_IDunmarConnectionEvents;

 protected:
  ~IDunmarConnectionEvents() = default;
};

// Sinks recognise an event by its number alone, so these values must stay as they are.
inline constexpr platform::DISPID DISPID_OnConnected = 1;
inline constexpr platform::DISPID DISPID_OnDisconnected = 2;
inline constexpr platform::DISPID DISPID_OnLogonReply = 3;
inline constexpr platform::DISPID DISPID_OnExecutionReport = 4;
inline constexpr platform::DISPID DISPID_OnRecoverFinished = 5;
inline constexpr platform::DISPID DISPID_OnNews = 201;

}  // namespace Kestrin_tlb
