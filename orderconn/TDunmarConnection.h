#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/text/AnsiString.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/bus/MessageListener.h"
#include "foundation/threads/PCriticalSection.h"
#include "foundation/system/PDateTime.h"
#include "foundation/containers/PHashedSet.h"
#include "foundation/config/UiniFile.h"
#include "orderconn/BusSubjects.h"
#include "orderconn/ReportedKeys.h"
#include "orderconn/records/FuturesSymbolUtility.h"
#include "orderconn/IKestrinEventListener.h"
#include "orderconn/LayoutFields.h"
#include "orderconn/LogonThread.h"
#include "orderconn/records/NameValueMessage.h"
#include "orderconn/OrderSequences.h"
#include "orderconn/TDeferredCall.h"
#include "orderconn/records/TFixedFormat.h"
#include "orderconn/records/TParseData.h"
#include "orderconn/records/TRecord.h"
#include "orderconn/records/TRenderData.h"
#include "platform/core/Resources.h"
#include "platform/win/WinTypes.h"

class TBaseMessage;
class TExecutionReportMessage;
class TNewsMessage;

namespace UFC {

class MTree;
class TMdListener;
class TMdTransport;

// The waits of a session, in milliseconds. The defaults are the system's;
// tests shorten them.
struct TDunmarTimings {
  int connectedDelayMs = 330;   // acknowledgement to OnConnected, on the client's thread
  int connectPollMs = 30;       // the logon thread's test of the socket
  int logonDelayMs = 330;       // socket connected to logon command
  int replyTimeoutMs = 10000;   // logon command to reply
  int logoffDelayMs = 500;      // refused logon to disconnect
};

// A layout slot: the layout, the renderer or parser bound to it, and the
// fields the connection uses, looked up when the layout is loaded.
struct TRenderSlot {
  TFixedFormat Format;
  TRenderData Render;
  TOrderFields Fields;
};
struct TParseSlot {
  TFixedFormat Format;
  TParseData Parse;
  TConfirmFields Fields;
};

// Splits at the first comma: 1 with both parts; 0 with the whole text and
// an empty second part when there is none.
int SplitAtComma(const AnsiString& text, AnsiString& before, AnsiString& after);

// The session of one automation connection object with the order gateway.
// It owns the bus transport, its subscriptions, the layouts, the error-text
// and price-decimal tables and the day counters, and reports through
// IKestrinEventListener. Everything runs on the thread that created it (the
// bus client posts its callbacks there); the logon thread touches only the
// transport and the logon hand-over.
class TDunmarConnection : public MAppListener, public MessageListener {
 public:
  static constexpr int kMarkets = 4;  // markets with reported-keys sets: 0 to 3
  static constexpr int kSessions = 7;  // TradingSessionIDEnum 0 to 6
  static constexpr int kFillRecordTypes = 4;  // futures and options fill records "1" to "4"

  // Raises FileException for an application name that cannot name the bus
  // client's queue file ("/", ".."). Create and destroy on the same thread,
  // which must pump its messages.
  TDunmarConnection(HINSTANCE instance, platform::ModuleHandle resourceModule, const char* applicationName,
                    IKestrinEventListener* listener, int useWindow);
  TDunmarConnection(const TDunmarConnection&) = delete;
  TDunmarConnection& operator=(const TDunmarConnection&) = delete;
  virtual ~TDunmarConnection();

  // MAppListener, on the client's thread.
  void OnConnected() override;
  void OnStatus(int code) override;
  void OnDisconnected() override;
  // MessageListener: dispatch by subject.
  void OnMessage(const AnsiString& subject, const AnsiString& object, MTree* tree) override;

  // Layouts (resource IDs; type "INI").
  void LoadFuturesLayouts(int order, int confirm, int fill1, int fill2, int fill3, int fill4, const char* type);
  void LoadOptionsLayouts(int order, int confirm, int fill1, int fill2, int fill3, int fill4, const char* type);
  void LoadTSELayouts(int order0, int order1, int order2, int confirm0, int confirm1, int confirm2, int fill,
                      const char* type);
  void LoadOTCLayouts(int order0, int order1, int order2, int confirm0, int confirm1, int confirm2, int fill,
                      const char* type);
  // Sessions 3, 4, 5, 6: four render IDs, then four parse IDs.
  void LoadTSEExtraLayouts(int order3, int order4, int order5, int order6, int confirm3, int confirm4, int confirm5,
                           int confirm6, const char* type);
  // Sessions 4, 5, 6: three render IDs, then three parse IDs.
  void LoadOTCExtraLayouts(int order4, int order5, int order6, int confirm4, int confirm5, int confirm6,
                           const char* type);
  // Quote request, its reply, quote (and quote cancel), its reply.
  void LoadOptionsExtraLayouts(int quoteRequest, int quoteRequestReply, int quote, int quoteReply, const char* type);
  // The seven loaders with the built-in layouts, in the automation object's
  // order; optionsForFutures gives the futures group the options layouts.
  void LoadStandardLayouts(bool optionsForFutures);
  bool LoadLayout(int id, const char* type, TFixedFormat& layout);
  AnsiString ExtractResource(int id, const char* type);

  int Connect(const char* host, int port);
  void Disconnect();
  // 0 English, any other value Chinese.
  void SetLanguage(int flag);
  // False when the file cannot be used as the log, with the reason in why.
  bool SetDebugLog(const char* path, std::string* why = nullptr);
  // Under the listener lock, released also when the listener raises.
  void DeliverExecutionReport(TBaseMessage* report, bool possibleDuplicate);
  AnsiString GetBrokerID(int market) const;
  void SetBrokerID(int market, const char* value);
  // The render slot of a (market, session) pair; null when it has none.
  TRenderData* GetNewOrderRender(int market, int session);

  // Logon and account.
  void Logon(int32_t version, const char* id, const char* password, const char* account, int connectionType);
  void Logoff();
  void LockThisAE(bool lock);
  void ReceiveAdminMessage(MTree* tree);
  void SubscribeExecutions(const char* object);
  int GetPriceDecimals(int market, int session, const AnsiString& symbol);
  void LoadPriceDecimalLocators(MTree* tree);
  // The logon texts: "NULL" for an empty ID or password; the account cut or
  // filled with "0" to exactly 7 characters.
  static AnsiString TextOrNull(const char* text);
  static AnsiString AccountText(const char* account);

  // Order IDs.
  int32_t GenerateUniqueID(int type);
  void AssignNID(TBaseMessage* message);

  // Sending orders. An order (or quote, or quote request) whose order ID,
  // broker ID, symbol or account the record cannot carry whole, or whose
  // number does not fit its field, is refused: nothing is sent and
  // Exception is raised with the reason. So is a new order when no order ID
  // is left for the day (the counter run out or unusable), with the text in
  // the language of SetLanguage (code page 950 for Chinese); the other
  // sending members keep a debug line for it.
  void NewOrder(TBaseMessage* order);
  void CancelOrder(TBaseMessage* cancel);
  void ReplaceOrder(TBaseMessage* replace);
  void OrderStatusRequest(TBaseMessage* request);
  int SendOrderData(int market, const AnsiString& data, const char* record, int32_t nid);
  bool SendOrderRecord(TBaseMessage* message, const AnsiString& record, const AnsiString& data);
  void RenderCommonFields(int session, int market, TBaseMessage* message, TRenderData* render);
  void RenderPATSFields(TBaseMessage* message, NameValueMessage& body);
  static bool IsPATSMarket(int market) { return market == 4 || market == 5; }
  void ReportPendingNew(TBaseMessage* order);
  void SetExchangeError(int cxlRejResponseTo, const AnsiString& code, const AnsiString& extra,
                        TExecutionReportMessage* report);
  static int IntOrDefault(const AnsiString& text, int defaultValue);
  static int CurrentMessageTime();

  // Quotes.
  void Quote(TBaseMessage* quote);
  void QuoteCancel(TBaseMessage* quoteCancel);
  void QuoteRequest(TBaseMessage* quoteRequest);

  // Recovery and news.
  void Recover(const char* beginTime, int type, int market);
  void Recover2(const char* beginTime, const char* endTime, int type, int market);
  void ReceiveRecoverMessage(MTree* tree);
  // News is of the market-data family (no virtual table): never a TBaseMessage.
  void NewsRequest(TNewsMessage* request);
  void ReceiveNewsResponse(MTree* tree);

  // Confirms.
  void ReceiveFutConfirmMessage(MTree* tree);
  void ReceiveOptConfirmMessage(MTree* tree);
  void ReceiveTSEConfirmMessage(MTree* tree);
  void ReceiveOTCConfirmMessage(MTree* tree);
  void ReceivePATSConfirmMessage(MTree* tree);
  std::unique_ptr<TRecord> ParseConfirmRecord(int market, int messageType, const AnsiString& record);
  static int SessionOfSubSystem(const AnsiString& record);
  void FillAcceptedConfirm(int messageType, int market, int session, TRecord* record, TExecutionReportMessage* report,
                           int& priceDecimals);
  void FillRejectedConfirm(int messageType, int market, int session, TRecord* record, const AnsiString& statusCode,
                           const AnsiString& text, TExecutionReportMessage* report, int& priceDecimals);
  void ApplyTmpExtension(const AnsiString& extension, TExecutionReportMessage* report, int priceDecimals);
  bool IsDuplicate(int market, const AnsiString& execID);

  // Fills.
  void ReceiveFutExecuteMessage(MTree* tree);
  void ReceiveOptExecuteMessage(MTree* tree);
  void ReceiveTSEExecuteMessage(MTree* tree);
  void ReceiveOTCExecuteMessage(MTree* tree);
  void ReceivePATSExecuteMessage(MTree* tree);
  std::unique_ptr<TRecord> ParseExecutionRecord(int market, const AnsiString& record);
  void FillReportHeader(int market, int session, TRecord* record, TExecutionReportMessage* report,
                        int& priceDecimals);
  void FillExecutionFields(TRecord* record, TExecutionReportMessage* report, int priceDecimals);
  void FillLegFields(TRecord* record, TExecutionReportMessage* report, int priceDecimals);
  void FillStatusFields(TRecord* record, TExecutionReportMessage* report);

  // Session state, for the automation object and tests.
  const AnsiString& UserID() const { return FUserID; }
  const AnsiString& SessionKey() const { return FSessionKey; }
  const AnsiString& ApplicationName() const { return FApplicationName; }
  int32_t ConnectionID() const { return FConnectionID; }
  bool IsLoggedOn() const { return FLoggedOn; }
  int32_t IsAdministrator() const { return Administrator; }
  bool ReceivesExecutions() const { return FReceivesExecutions; }
  bool SendsOrders() const { return FSendsOrders; }
  TMdTransport* Transport() const { return FTransport.get(); }
  OrderSequences& Sequences() { return FSequences; }
  // The current error-text table (null when none could be read).
  const UiniFile* ErrorTable() const { return FErrorTable.get(); }
  // Takes effect from the next Logon or acknowledgement.
  void SetTimings(const TDunmarTimings& timings) { FTimings = timings; }
  const TDunmarTimings& Timings() const { return FTimings; }
  // The subscriptions held now (tests and diagnostics).
  int SubscriptionCount() const;
  bool HasSubscription(const char* subject, const char* object) const;

  // Read and written directly by the automation object.
  AnsiString ClearMemberID{"F999"};
  int32_t Administrator = 0;
  bool UseNewFuturesSymbol = false;
  bool SendFillZeroQty = false;
  bool EnableFilledStatus = false;

 private:
  enum ListenerSlot {
    kAdminListener = 0,
    kRecoverListener = 1,
    kConfirmListeners = 2,  // five, by market group
    kFillListeners = 7,     // five, by market group
    kNewsListener = 12,
    kListenerSlots = 13,
  };

  void DropListener(int slot);
  void DropExecutionListeners();
  void StopLogonThread();
  void HandleLogonReply(MTree* tree);
  bool AcceptLogon(MTree* tree, const AnsiString& recoveryKey);
  std::unique_ptr<UiniFile> LoadPriceDecimalTable(MTree* tree, const char* key);
  // A product's decimals from one of the two tables, under the render lock; -1 when it has none.
  int LookUpDecimalsOf(const std::unique_ptr<UiniFile>& table, const char* section, const AnsiString& symbol);
  void ClearReportedKeys(int market);

  HINSTANCE FInstance;
  platform::ModuleHandle FResourceModule;
  AnsiString FApplicationName;
  AnsiString FUserID;
  AnsiString FSessionKey;
  AnsiString FBrokerIDTSE{"7000"};
  AnsiString FBrokerIDFutures{"F999000"};
  int32_t FConnectionID = 0;
  bool FLoggedOn = false;
  bool FReceivesExecutions = true;
  bool FSendsOrders = true;
  TDunmarTimings FTimings;

  // The logon reply's hand-over to the logon thread (generation-tagged).
  TLogonHandOver FLogonHandOver;
  PCriticalSection FListenerLock;  // held while a report is handed to the listener
  FuturesSymbolUtility FSymbolUtility;
  ReportedKeys FReportedKeys[kMarkets];  // each guarded by its key lock
  PCriticalSection FKeyLocks[kMarkets];
  PCriticalSection FRenderLock;  // every use of a render slot, and of the price-decimal tables
  IKestrinEventListener* FEventListener;  // not owned

  // Render and parse slots.
  TRenderSlot FFutOrder;
  TParseSlot FFutConfirm;
  TParseSlot FFutFill[kFillRecordTypes];  // record types "1" to "4"
  TRenderSlot FOptOrder;
  TParseSlot FOptConfirm;
  TParseSlot FOptFill[kFillRecordTypes];
  TRenderSlot FTSEOrder[kSessions];  // by session
  TParseSlot FTSEConfirm[kSessions];
  TParseSlot FTSEFill;
  TRenderSlot FOTCOrder[kSessions];  // session 3 stays empty
  TParseSlot FOTCConfirm[kSessions];
  TParseSlot FOTCFill;
  TRenderSlot FQuoteRequestRender;  // 22006
  TParseSlot FQuoteRequestReply;    // 22007
  TRenderSlot FQuoteRender;         // 22008, quotes and quote cancels
  TParseSlot FQuoteReply;           // 22009

  std::unique_ptr<UiniFile> FErrorTable;
  bool FChinese = false;  // the language of SetLanguage
  // Replaced by a logon reply on the thread that pumps the bus while orders
  // and quotes are priced on the client's threads: both under the render lock.
  std::unique_ptr<UiniFile> FFutPriceDecimals;
  std::unique_ptr<UiniFile> FOptPriceDecimals;

  OrderSequences FSequences;

  // Declared after everything the threads and callbacks below use, so that
  // they go first; the destructor stops them explicitly all the same.
  std::unique_ptr<TMdTransport> FTransport;
  std::unique_ptr<TMdListener> FListeners[kListenerSlots];
  std::unique_ptr<LogonThread> FLogonThread;
  TDeferredCall FDeferredLogoff;  // the disconnect after a refused logon
  // Expires with this object: a caller of the listener learns whether the
  // client destroyed the connection from inside the call.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  uint64_t FSessionEpoch = 0;  // counts Logoff calls (also those inside Logon and Disconnect)

  // ---- orders, quotes, recovery, news and reports ----------------------------
 public:
  // The local time that records and reports are stamped with; an empty clock
  // restores the system's. Tests fix it.
  void SetClock(std::function<PDateTime()> clock);
  // MessageTime of a local time: ((hour + 8) mod 24) x 10000 + minute x 100 + second.
  static int MessageTimeOf(const PDateTime& time);

 private:
  enum class OrderKind { kNew = 0, kCancel = 1, kReplace = 2, kStatus = 3 };

  PDateTime Now() const;
  // AssignNID, and false (with a debug line) when no order ID could be drawn.
  bool AssignSendableNID(TBaseMessage* message, const char* operation);
  void SendOrder(OrderKind kind, TBaseMessage* message);
  // "No order ID left for today." in the language of SetLanguage.
  const char* NoOrderIDText() const;
  bool RenderPATSOrder(OrderKind kind, TBaseMessage* message, AnsiString& record);
  // Under the render lock. Raises Exception, naming the field, for an
  // identifying text, account or number that the record cannot carry whole.
  bool RenderExchangeOrderLocked(OrderKind kind, int session, int market, TBaseMessage* message,
                                 TRenderData* slot, AnsiString& record);
  // Loads a render slot under the render lock.
  void LoadRenderSlot(int id, const char* type, TRenderSlot& slot);
  TRenderSlot* GetNewOrderSlot(int market, int session);
  // The order fields of a renderer: its slot's, looked up at the layout's
  // load, or looked up now for a renderer of no slot of market and session
  // or bound to a layout other than its slot's.
  TOrderFields OrderFieldsOf(int market, int session, const TRenderData& render);
  void SendQuote(TBaseMessage* quote, bool cancel);
  void PublishRecover(const char* beginTime, const char* endTime, bool withEnd, int type, int market);
  TParseSlot* ConfirmSlot(int market, int messageType, int session);
  TParseSlot* ExecutionSlot(int market, const AnsiString& record);
  void ApplySymbol(int market, int session, const TRecord& record, TExecutionReportMessage& report,
                   int& priceDecimals);
  // The same from the values of the record's Symbol and MaturityMonthYear
  // (null where it has none).
  void ApplySymbol(int market, int session, const AnsiString* symbol, const AnsiString* maturity,
                   TExecutionReportMessage& report, int& priceDecimals);
  // The confirm fields of a parsed confirm: its slot's, looked up at the
  // layout's load, or looked up now for a record of another layout.
  TConfirmFields ConfirmFieldsOf(int market, int messageType, int session, const TRecord& record);
  void ApplyExtensionOrSequence(MTree& tree, TExecutionReportMessage& report, int priceDecimals);
  void ReceiveDerivativeConfirm(int market, MTree* tree);
  void ReceiveStockConfirm(int market, MTree* tree);
  void ReceiveDerivativeFill(int market, MTree* tree);
  void ReceiveStockFill(int market, MTree* tree);

  std::function<PDateTime()> FClock;  // empty: the local time
};

}  // namespace UFC
