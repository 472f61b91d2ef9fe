#include "orderconn/Kestrin/TDunmarConnectionImpl.h"

#include "foundation/log/Log.h"
#include "foundation/system/Startup.h"
#include "messages/TBaseMessage.h"
#include "messages/TNewsMessage.h"
#include "messages/TradeNote/BstrText.h"
#include "orderconn/Kestrin/KestrinVersion.h"
#include "orderconn/records/OrderconnResources.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComString.h"
#include "platform/com/ErrorInfo.h"
#include "platform/core/CodePage.h"
#include "platform/core/Tick.h"

#include <cstdio>
#include <exception>

using namespace platform;
using TradeNote_tlb::InString;
using TradeNote_tlb::OutString;

namespace Kestrin_tlb {

namespace {

constexpr const char* kResourceType = "INI";

// Holds the object for the length of an event: a sink may release it meanwhile.
class SelfReference {
 public:
  explicit SelfReference(IUnknown* self) : self_(self) { self_->AddRef(); }
  ~SelfReference() { self_->Release(); }
  SelfReference(const SelfReference&) = delete;
  SelfReference& operator=(const SelfReference&) = delete;

 private:
  IUnknown* self_;
};

// The message inside a TradeNote object, reached through Instance: a VARIANT
// of VT_BYREF alone with the embedded message's address. Anything else, and
// a null object, is no message.
template <class M, class I>
M* MessageOf(I* object) {
  if (object == nullptr) return nullptr;
  VARIANT v;
  VariantInit(&v);
  if (FAILED(object->get_Instance(&v))) return nullptr;
  // VT_BYREF alone: the object lends its message; there is nothing to clear.
  if (v.vt == VT_BYREF) return static_cast<M*>(v.byref);
  VariantClear(&v);  // any other answer is no message, but still the caller's to free
  return nullptr;
}

// A TradeNote object by class identifier, in any server context and, when that
// is refused as an invalid argument, in-process or local only.
template <class I>
I* CreateTradeNoteObject(REFCLSID clsid) {
  void* p = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, I::iid, &p);
  if (hr == E_INVALIDARG) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, I::iid, &p);
  return SUCCEEDED(hr) ? static_cast<I*>(p) : nullptr;
}

// A TradeNote object lent the core's tree for one event. Whatever way the
// event ends, the object gets its own tree back before it is released: a sink
// may have kept it, and the core frees its tree once the callback returns.
class LentTree {
 public:
  LentTree(IUnknown* object, TMdMessage* shown, UFC::MTree* tree) : object_(object), shown_(shown) {
    if (shown_) shown_->SetTree(tree);
  }
  ~LentTree() {
    if (shown_) shown_->RestoreOwnTree();
    object_->Release();
  }
  LentTree(const LentTree&) = delete;
  LentTree& operator=(const LentTree&) = delete;

 private:
  IUnknown* object_;
  TMdMessage* shown_;
};

// A password in the ANSI code page, its every copy wiped before its memory goes back.
class SecretText {
 public:
  explicit SecretText(BSTR value) {
    std::u16string_view text = BstrView(value);
    text_ = Utf16ToAnsiSecret(text.substr(0, text.find(u'\0')));  // the text ends at the first NUL
  }
  ~SecretText() { WipeString(text_); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

// The description is 8-bit text in the ANSI code page, as every text inside.
HRESULT Fail(const std::string& description) {
  const std::u16string text = AnsiToUtf16(description);
  SetErrorInfoText(IID_IDunmarConnection, kProgID, text.c_str());
  return DISP_E_EXCEPTION;
}

void LogFailure(const char* member, const char* what) {
  UFC::WriteDebugLog(" DunmarConnection::%s failed: %s", member, what);
}

}  // namespace

TDunmarConnectionImpl::TDunmarConnectionImpl() {
  eventPoint_ = &AddConnectionPoint(DIID_IDunmarConnectionEvents, kMaxSinks);
}

TDunmarConnectionImpl::~TDunmarConnectionImpl() { DropCore(); }

IUnknown* TDunmarConnectionImpl::InterfaceFor(REFIID riid) {
  if (riid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  return DualInterfaceFor(riid);
}

void TDunmarConnectionImpl::FinalRelease() {
  // The core first, then the sinks.
  DropCore();
  DisconnectAll();
}

void TDunmarConnectionImpl::DropCore() {
  if (holder_) DisposeCore(std::move(holder_));
  DisposeDeferredCores();
}

template <class F>
HRESULT TDunmarConnectionImpl::WithCore(const char* member, F&& f) {
  DisposeDeferredCores();
  UFC::TDunmarConnection* core = Core();
  if (core == nullptr) return S_OK;
  try {
    f(*core);
  } catch (const std::exception& e) {
    LogFailure(member, e.what());
  } catch (...) {
    LogFailure(member, "unknown exception");
  }
  return S_OK;
}

std::string TDunmarConnectionImpl::ApplicationNameFor(const std::string& appName) {
  if (appName.size() > 2) return appName;
  char name[128];
  std::snprintf(name, sizeof name, "MApp@%s.%d", UFC::LocalHostName, static_cast<int>(GetTickCount()));
  return name;
}

HRESULT TDunmarConnectionImpl::CreateCore(BSTR AppName, bool optionsForFutures) {
  try {
    const std::string name = ApplicationNameFor(InString(AppName));
    DropCore();
    auto holder = std::make_unique<TCoreHolder>(this);
    // The layouts and error tables are compiled into this library, beside the code.
    const ModuleHandle instance = KestrinModuleHandle();
    holder->core = std::make_unique<UFC::TDunmarConnection>(reinterpret_cast<HINSTANCE>(const_cast<void*>(instance)),
                                                            OrderconnResourceModule(), name.c_str(), &holder->relay, 1);
    UFC::TDunmarConnection& c = *holder->core;
    if (optionsForFutures)
      c.LoadFuturesLayouts(22001, 22002, 22003, 22004, 22005, 22010, kResourceType);
    else
      c.LoadFuturesLayouts(21001, 21002, 21003, 22004, 21004, 22010, kResourceType);
    c.LoadOptionsLayouts(22001, 22002, 22003, 22004, 22005, 22010, kResourceType);
    c.LoadTSELayouts(23001, 23002, 23003, 23004, 23005, 23006, 23007, kResourceType);
    c.LoadOTCLayouts(24001, 24002, 24003, 24004, 24005, 24006, 24007, kResourceType);
    c.LoadOptionsExtraLayouts(22006, 22007, 22008, 22009, kResourceType);
    c.LoadTSEExtraLayouts(23008, 23010, 23012, 23014, 23009, 23011, 23013, 23015, kResourceType);
    c.LoadOTCExtraLayouts(24008, 24010, 24012, 24009, 24011, 24013, kResourceType);
    holder_ = std::move(holder);
    return S_OK;
  } catch (const std::exception& e) {
    // The object keeps no core: a half-built one is gone with the holder.
    LogFailure("Create", e.what());
    return Fail(e.what());
  } catch (...) {
    LogFailure("Create", "unknown exception");
    return Fail("Create failed");
  }
}

HRESULT TDunmarConnectionImpl::Create(BSTR AppName) { return CreateCore(AppName, false); }
HRESULT TDunmarConnectionImpl::Create2(BSTR AppName) { return CreateCore(AppName, true); }

HRESULT TDunmarConnectionImpl::Destroy() {
  DropCore();
  return S_OK;
}

HRESULT TDunmarConnectionImpl::Connect(BSTR RemoteIP, int32_t RemotePort) {
  return WithCore("Connect", [&](auto& c) { c.Connect(InString(RemoteIP).c_str(), RemotePort); });
}

HRESULT TDunmarConnectionImpl::Disconnect() {
  return WithCore("Disconnect", [&](auto& c) { c.Disconnect(); });
}

HRESULT TDunmarConnectionImpl::Logon(BSTR ID, BSTR PASSWD, BSTR ACCOUNT, ConnectionTypeEnum Type) {
  return WithCore("Logon", [&](auto& c) {
    const SecretText password(PASSWD);
    c.Logon(ClientVersion(), InString(ID).c_str(), password.c_str(), InString(ACCOUNT).c_str(), Type);
  });
}

HRESULT TDunmarConnectionImpl::NewOrder(TradeNote_tlb::INewTradeNote* Msg) {
  DisposeDeferredCores();
  UFC::TDunmarConnection* core = Core();
  if (core == nullptr) return S_OK;
  try {
    TBaseMessage* order = MessageOf<TBaseMessage>(Msg);
    if (order == nullptr) return S_OK;
    const char* symbol = order->GetSymbol();
    if (symbol == nullptr || *symbol == '\0') return Fail("Missing field Symbol");
    core->NewOrder(order);
    return S_OK;
  } catch (const std::exception& e) {
    LogFailure("NewOrder", e.what());
    return Fail(e.what());
  } catch (...) {
    LogFailure("NewOrder", "unknown exception");
    return Fail("NewOrder failed");
  }
}

HRESULT TDunmarConnectionImpl::ReplaceOrder(TradeNote_tlb::IReplaceTradeNote* Msg) {
  return WithCore("ReplaceOrder", [&](auto& c) {
    if (TBaseMessage* m = MessageOf<TBaseMessage>(Msg)) c.ReplaceOrder(m);
  });
}

HRESULT TDunmarConnectionImpl::CancelOrder(TradeNote_tlb::ICancelTradeNote* Msg) {
  return WithCore("CancelOrder", [&](auto& c) {
    if (TBaseMessage* m = MessageOf<TBaseMessage>(Msg)) c.CancelOrder(m);
  });
}

HRESULT TDunmarConnectionImpl::Quote(TradeNote_tlb::IQuoteMessage* Msg) {
  return WithCore("Quote", [&](auto& c) {
    if (TBaseMessage* m = MessageOf<TBaseMessage>(Msg)) c.Quote(m);
  });
}

HRESULT TDunmarConnectionImpl::QuoteCancel(TradeNote_tlb::IQuoteCancelMessage* Msg) {
  return WithCore("QuoteCancel", [&](auto& c) {
    if (TBaseMessage* m = MessageOf<TBaseMessage>(Msg)) c.QuoteCancel(m);
  });
}

HRESULT TDunmarConnectionImpl::QuoteRequest(TradeNote_tlb::IQuoteRequestMessage* Msg) {
  return WithCore("QuoteRequest", [&](auto& c) {
    if (TBaseMessage* m = MessageOf<TBaseMessage>(Msg)) c.QuoteRequest(m);
  });
}

HRESULT TDunmarConnectionImpl::OrderStatusRequest(TradeNote_tlb::IOrderStatusRequestMessage* Msg) {
  return WithCore("OrderStatusRequest", [&](auto& c) {
    if (TBaseMessage* m = MessageOf<TBaseMessage>(Msg)) c.OrderStatusRequest(m);
  });
}

HRESULT TDunmarConnectionImpl::NewsRequest(TradeNote_tlb::INewsMessage* NewsReq) {
  return WithCore("NewsRequest", [&](auto& c) {
    // A news request is of the market-data family, reached through IMDBaseMessage's Instance.
    if (TNewsMessage* m = MessageOf<TNewsMessage>(NewsReq)) c.NewsRequest(m);
  });
}

HRESULT TDunmarConnectionImpl::Recover(BSTR BeginTime, RecoverTypeEnum Type, RecoverMarketEnum Market) {
  return WithCore("Recover", [&](auto& c) { c.Recover(InString(BeginTime).c_str(), Type, Market); });
}

HRESULT TDunmarConnectionImpl::Recover2(BSTR BeginTime, BSTR EndTime, RecoverTypeEnum Type, RecoverMarketEnum Market) {
  return WithCore("Recover2", [&](auto& c) {
    c.Recover2(InString(BeginTime).c_str(), InString(EndTime).c_str(), Type, Market);
  });
}

HRESULT TDunmarConnectionImpl::get_ClearMemberID(BSTR* Value) {
  return WithCore("ClearMemberID", [&](auto& c) { OutString(c.ClearMemberID.c_str(), Value); });
}

HRESULT TDunmarConnectionImpl::put_ClearMemberID(BSTR Value) {
  return WithCore("ClearMemberID", [&](auto& c) { c.ClearMemberID = InString(Value).c_str(); });
}

HRESULT TDunmarConnectionImpl::get_IsAdministrator(VARIANT_BOOL* Value) {
  // The reply's value as it is, cut to 16 bits; never turned into VARIANT_TRUE.
  return WithCore("IsAdministrator", [&](auto& c) {
    if (Value) *Value = static_cast<VARIANT_BOOL>(c.Administrator);
  });
}

HRESULT TDunmarConnectionImpl::SetLanguage(MessageLanguageEnum Lang) {
  return WithCore("SetLanguage", [&](auto& c) { c.SetLanguage(Lang); });
}

HRESULT TDunmarConnectionImpl::GenerateUniqueID(TradeNote_tlb::MarketEnum, TradeNote_tlb::MessageTypeEnum Type,
                                                int32_t* NID) {
  if (Core() == nullptr && NID != nullptr) *NID = 0;
  return WithCore("GenerateUniqueID", [&](auto& c) {
    if (NID) *NID = c.GenerateUniqueID(Type);
  });
}

HRESULT TDunmarConnectionImpl::GetBrokerID(TradeNote_tlb::MarketEnum Market, BSTR* BrokerID) {
  return WithCore("GetBrokerID", [&](auto& c) { OutString(c.GetBrokerID(Market).c_str(), BrokerID); });
}

HRESULT TDunmarConnectionImpl::SetBrokerID(TradeNote_tlb::MarketEnum Market, BSTR Value) {
  return WithCore("SetBrokerID", [&](auto& c) { c.SetBrokerID(Market, InString(Value).c_str()); });
}

HRESULT TDunmarConnectionImpl::get_BrokerID(BSTR* Value) { return GetBrokerID(TradeNote_tlb::mFutures, Value); }

HRESULT TDunmarConnectionImpl::put_BrokerID(BSTR Value) { return SetBrokerID(TradeNote_tlb::mFutures, Value); }

HRESULT TDunmarConnectionImpl::get_UseNewFuturesSymbol(VARIANT_BOOL* Value) {
  return WithCore("UseNewFuturesSymbol", [&](auto& c) {
    if (Value) *Value = c.UseNewFuturesSymbol ? 1 : 0;
  });
}

HRESULT TDunmarConnectionImpl::put_UseNewFuturesSymbol(VARIANT_BOOL Value) {
  return WithCore("UseNewFuturesSymbol", [&](auto& c) { c.UseNewFuturesSymbol = Value != 0; });
}

HRESULT TDunmarConnectionImpl::SetDebugLog(BSTR FileName) {
  DisposeDeferredCores();
  UFC::TDunmarConnection* core = Core();
  if (core == nullptr) return S_OK;
  // A file that cannot be the log (a link, FIFO or device among them) is
  // the caller's to hear of: otherwise it would log to nowhere unawares.
  try {
    std::string why;
    if (core->SetDebugLog(InString(FileName).c_str(), &why)) return S_OK;
    return Fail(why.empty() ? std::string("SetDebugLog failed") : why);
  } catch (const std::exception& e) {
    LogFailure("SetDebugLog", e.what());
    return Fail(e.what());
  }
}

HRESULT TDunmarConnectionImpl::put_SendFillZeroQty(VARIANT_BOOL Value) {
  return WithCore("SendFillZeroQty", [&](auto& c) { c.SendFillZeroQty = Value == VARIANT_TRUE; });
}

HRESULT TDunmarConnectionImpl::put_EnableFilledStatus(VARIANT_BOOL Value) {
  return WithCore("EnableFilledStatus", [&](auto& c) { c.EnableFilledStatus = Value == VARIANT_TRUE; });
}

HRESULT TDunmarConnectionImpl::LockThisAE(VARIANT_BOOL Locked) {
  return WithCore("LockThisAE", [&](auto& c) { c.LockThisAE(Locked == VARIANT_TRUE ? 1 : 0); });
}

// The core's callbacks. Each holds the object while its event runs; the relay
// that calls them catches what they raise.

void TDunmarConnectionImpl::OnConnected() {
  SelfReference keep(Self());
  Fire_OnConnected();
}

void TDunmarConnectionImpl::OnDisconnected() {
  SelfReference keep(Self());
  Fire_OnDisconnected();
}

void TDunmarConnectionImpl::OnLogonReply(const char* replyText, bool accepted, int connectionID) {
  SelfReference keep(Self());
  BSTR reply = nullptr;
  OutString(replyText, &reply);
  Fire_OnLogonReply(reply, accepted ? 1 : 0, connectionID);
  SysFreeString(reply);
}

void TDunmarConnectionImpl::OnExecutionReport(TBaseMessage* report, bool possibleDuplicate) {
  if (report == nullptr) return;
  SelfReference keep(Self());
  auto* object = CreateTradeNoteObject<TradeNote_tlb::IExecutionReportMessage>(TradeNote_tlb::CLSID_ExecutionReportMessage);
  if (object == nullptr) return;  // no TradeNote object, no event
  TBaseMessage* shown = MessageOf<TBaseMessage>(object);
  LentTree lent(object, shown, report->GetTree());
  if (shown != nullptr) Fire_OnExecutionReport(object, possibleDuplicate ? 1 : 0);
}

void TDunmarConnectionImpl::OnRecoverFinished(int count) {
  SelfReference keep(Self());
  Fire_OnRecoverFinished(count);
}

void TDunmarConnectionImpl::OnNews(TNewsMessage* news) {
  if (news == nullptr) return;
  SelfReference keep(Self());
  auto* object = CreateTradeNoteObject<TradeNote_tlb::INewsMessage>(TradeNote_tlb::CLSID_NewsMessage);
  if (object == nullptr) return;
  TNewsMessage* shown = MessageOf<TNewsMessage>(object);
  LentTree lent(object, shown, news->GetTree());
  if (shown != nullptr) Fire_OnNews(object);
}

}  // namespace Kestrin_tlb
