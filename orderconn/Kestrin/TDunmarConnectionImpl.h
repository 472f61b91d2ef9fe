#pragma once
// DunmarConnection, Kestrin's automation object: the dual interface
// IDunmarConnection over one connection core, the event interface through a
// connection point of eight sinks, and the core's listener that turns its
// callbacks into events. Everything runs on the client's thread.
#include "orderconn/IKestrinEventListener.h"
#include "orderconn/Kestrin/KestrinModule.h"
#include "orderconn/Kestrin/KestrinTypeLib.h"
#include "orderconn/Kestrin/TCoreHolder.h"
#include "orderconn/Kestrin/TEvents_DunmarConnection.h"
#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"

#include <memory>
#include <string>

namespace Kestrin_tlb {

inline constexpr const char16_t* kProgID = u"Kestrin.DunmarConnection";

class TDunmarConnectionImpl : public platform::ComObjectRootEx<platform::ComMultiThreadModel>,
                              public platform::ConnectionPointContainerImpl,
                              public TEvents_DunmarConnection<TDunmarConnectionImpl>,
                              public platform::DispatchImpl<IDunmarConnection, &kIDunmarConnectionDesc>,
                              public UFC::IKestrinEventListener {
 public:
  // At most eight sinks, as ATL's CComUnkArray<8>.
  static constexpr size_t kMaxSinks = 8;

  TDunmarConnectionImpl();
  ~TDunmarConnectionImpl() override;

  static platform::ComModule& GetModule() { return KestrinModule(); }
  platform::IUnknown* InterfaceFor(platform::REFIID riid);
  void FinalRelease();

  // IDunmarConnection
  HRESULT Create(BSTR AppName) override;
  HRESULT Destroy() override;
  HRESULT Connect(BSTR RemoteIP, int32_t RemotePort) override;
  HRESULT Disconnect() override;
  HRESULT Logon(BSTR ID, BSTR PASSWD, BSTR ACCOUNT, ConnectionTypeEnum Type) override;
  HRESULT NewOrder(TradeNote_tlb::INewTradeNote* Msg) override;
  HRESULT ReplaceOrder(TradeNote_tlb::IReplaceTradeNote* Msg) override;
  HRESULT CancelOrder(TradeNote_tlb::ICancelTradeNote* Msg) override;
  HRESULT Quote(TradeNote_tlb::IQuoteMessage* Msg) override;
  HRESULT QuoteCancel(TradeNote_tlb::IQuoteCancelMessage* Msg) override;
  HRESULT QuoteRequest(TradeNote_tlb::IQuoteRequestMessage* Msg) override;
  HRESULT Recover(BSTR BeginTime, RecoverTypeEnum Type, RecoverMarketEnum Market) override;
  HRESULT get_ClearMemberID(BSTR* Value) override;
  HRESULT put_ClearMemberID(BSTR Value) override;
  HRESULT get_IsAdministrator(VARIANT_BOOL* Value) override;
  HRESULT SetLanguage(MessageLanguageEnum Lang) override;
  HRESULT GenerateUniqueID(TradeNote_tlb::MarketEnum Market, TradeNote_tlb::MessageTypeEnum Type,
                           int32_t* NID) override;
  HRESULT GetBrokerID(TradeNote_tlb::MarketEnum Market, BSTR* BrokerID) override;
  HRESULT SetBrokerID(TradeNote_tlb::MarketEnum Market, BSTR Value) override;
  HRESULT Create2(BSTR AppName) override;
  HRESULT get_BrokerID(BSTR* Value) override;
  HRESULT put_BrokerID(BSTR Value) override;
  HRESULT get_UseNewFuturesSymbol(VARIANT_BOOL* Value) override;
  HRESULT put_UseNewFuturesSymbol(VARIANT_BOOL Value) override;
  HRESULT SetDebugLog(BSTR FileName) override;
  HRESULT OrderStatusRequest(TradeNote_tlb::IOrderStatusRequestMessage* Msg) override;
  HRESULT Recover2(BSTR BeginTime, BSTR EndTime, RecoverTypeEnum Type, RecoverMarketEnum Market) override;
  HRESULT put_SendFillZeroQty(VARIANT_BOOL Value) override;
  HRESULT NewsRequest(TradeNote_tlb::INewsMessage* NewsReq) override;
  HRESULT LockThisAE(VARIANT_BOOL Locked) override;
  HRESULT put_EnableFilledStatus(VARIANT_BOOL Value) override;

  // IKestrinEventListener: the core's callbacks, fired as events.
  void OnConnected() override;
  void OnDisconnected() override;
  void OnLogonReply(const char* replyText, bool accepted, int connectionID) override;
  void OnExecutionReport(TBaseMessage* report, bool possibleDuplicate) override;
  void OnRecoverFinished(int count) override;
  void OnNews(TNewsMessage* news) override;

  // The application name that Create gives the core for AppName.
  static std::string ApplicationNameFor(const std::string& appName);
  // The core; null before Create and after Destroy.
  UFC::TDunmarConnection* Core() const { return holder_ ? holder_->core.get() : nullptr; }

 private:
  HRESULT CreateCore(BSTR AppName, bool optionsForFutures);
  void DropCore();
  // Runs f with the core; without one does nothing. A failure is logged, never raised.
  template <class F>
  HRESULT WithCore(const char* member, F&& f);
  platform::IUnknown* Self() { return static_cast<IDunmarConnection*>(this); }

  std::unique_ptr<TCoreHolder> holder_;  // the core, null until Create
};

}  // namespace Kestrin_tlb
