/*
 * Binds a bus transport, record layouts, ID counters and an event listener into one connection
 * core. The loaders fill render and parse slots from module resources, and new orders find their
 * slot by market and session. The transport is given this object and reports back through the
 * On... methods, where a message is routed by its subject to a receive handler. Teardown goes from
 * the deferred logoff through the logoff to the transport, so that no callback reaches a destroyed
 * object.
 */
#include "orderconn/TDunmarConnection.h"

#include <cstdio>

#include "foundation/io/Exception.h"
#include "foundation/io/FileException.h"
#include "foundation/log/Log.h"
#include "foundation/log/EscapeControl.h"
#include "foundation/tree/MTree.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/threads/PThread.h"
#include "messages/TBaseMessage.h"
#include "orderconn/DebugLogOwner.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/records/ResourceExtractor.h"
#include "orderconn/TMdListener.h"
#include "orderconn/TMdTransport.h"

namespace UFC {

TDunmarConnection::TDunmarConnection(HINSTANCE instance, platform::ModuleHandle resourceModule,
                                     const char* applicationName, IKestrinEventListener* listener, int useWindow)
    : FInstance(instance),
      FResourceModule(resourceModule),
      FApplicationName(SafeStr(applicationName)),
      FEventListener(listener) {
  // A name the day counters cannot be named from would only show as a logon
  // that the gateway accepted and this side refused.
  if (!OrderSequences::CanNameCounters(FApplicationName, 0)) {
    throw FileException(" Application name [" + EscapeControl(FApplicationName, 64) +
                        "] is too long to name its day counters.");
  }
  // Built only after the name has passed, since it receives this object as its callback target.
  FTransport = std::make_unique<TMdTransport>(instance, this, SafeStr(applicationName), useWindow);
  SetLanguage(0);
  EnableDebugLog(1);
}

TDunmarConnection::~TDunmarConnection() {
  // Cancelled first so that the deferred call cannot fire during teardown. Disconnect still uses
  // the transport, which is why the reset comes last.
  FDeferredLogoff.Cancel();
  Disconnect();
  FTransport.reset();  // stops the bus client and its pump: no callback after this
}

// ---- layouts ----------------------------------------------------------------

AnsiString TDunmarConnection::ExtractResource(int id, const char* type) {
  return ResourceExtractor(FResourceModule).ExtractResource(id, type);
}

bool TDunmarConnection::LoadLayout(int id, const char* type, TFixedFormat& layout) {
  return ResourceExtractor(FResourceModule).LoadLayout(id, type, layout);
}

namespace {

// The load result is not passed on: a caller learns nothing of a failed layout here. Fields is
// made last because it is built from the schema that the load has just filled in.
void LoadRender(TDunmarConnection& core, int id, const char* type, TRenderSlot& slot) {
  core.LoadLayout(id, type, slot.Format);
  slot.Render.SetFormat(&slot.Format);  // bound whether the load succeeded or not
  slot.Fields = TOrderFields(&slot.Format.Schema());
}

// Same order as LoadRender: load, bind, then build the fields from the new schema.
void LoadParse(TDunmarConnection& core, int id, const char* type, TParseSlot& slot) {
  core.LoadLayout(id, type, slot.Format);
  slot.Parse.SetFormat(&slot.Format);
  slot.Fields = TConfirmFields(&slot.Format.Schema());
}

}  // namespace

void TDunmarConnection::LoadRenderSlot(int id, const char* type, TRenderSlot& slot) {
  // Held for one slot at a time, so a renderer that takes the same lock sees a slot before or
  // after its reload, not halfway. During a bulk load some slots may already be new while others
  // are still old.
  PLockObject guard(FRenderLock);  // an order may be rendered on another thread meanwhile
  LoadRender(*this, id, type, slot);
}

void TDunmarConnection::LoadFuturesLayouts(int order, int confirm, int fill1, int fill2, int fill3, int fill4,
                                           const char* type) {
  LoadRenderSlot(order, type, FFutOrder);
  LoadParse(*this, confirm, type, FFutConfirm);
  // Argument order decides the slot: fill1 goes to FFutFill[0] and fill4 to FFutFill[3]. If
  // kFillRecordTypes grew past 4, the missing IDs would silently be 0.
  const int fills[kFillRecordTypes] = {fill1, fill2, fill3, fill4};
  for (int i = 0; i < kFillRecordTypes; ++i) LoadParse(*this, fills[i], type, FFutFill[i]);
}

void TDunmarConnection::LoadOptionsLayouts(int order, int confirm, int fill1, int fill2, int fill3, int fill4,
                                           const char* type) {
  LoadRenderSlot(order, type, FOptOrder);
  LoadParse(*this, confirm, type, FOptConfirm);
  // Same mapping as for futures: the position of the argument is the index in FOptFill.
  const int fills[kFillRecordTypes] = {fill1, fill2, fill3, fill4};
  for (int i = 0; i < kFillRecordTypes; ++i) LoadParse(*this, fills[i], type, FOptFill[i]);
}

void TDunmarConnection::LoadTSELayouts(int order0, int order1, int order2, int confirm0, int confirm1, int confirm2,
                                       int fill, const char* type) {
  // The number in an argument's name is the session it serves: order1 and confirm1 fill index 1.
  // Sessions from 3 on come from LoadTSEExtraLayouts.
  const int orders[3] = {order0, order1, order2};
  const int confirms[3] = {confirm0, confirm1, confirm2};
  for (int s = 0; s < 3; ++s) LoadRenderSlot(orders[s], type, FTSEOrder[s]);
  for (int s = 0; s < 3; ++s) LoadParse(*this, confirms[s], type, FTSEConfirm[s]);
  LoadParse(*this, fill, type, FTSEFill);
}

void TDunmarConnection::LoadOTCLayouts(int order0, int order1, int order2, int confirm0, int confirm1, int confirm2,
                                       int fill, const char* type) {
  // Covers sessions 0 to 2, as for TSE; the later ones come from LoadOTCExtraLayouts.
  const int orders[3] = {order0, order1, order2};
  const int confirms[3] = {confirm0, confirm1, confirm2};
  for (int s = 0; s < 3; ++s) LoadRenderSlot(orders[s], type, FOTCOrder[s]);
  for (int s = 0; s < 3; ++s) LoadParse(*this, confirms[s], type, FOTCConfirm[s]);
  LoadParse(*this, fill, type, FOTCFill);
}

void TDunmarConnection::LoadTSEExtraLayouts(int order3, int order4, int order5, int order6, int confirm3,
                                            int confirm4, int confirm5, int confirm6, const char* type) {
  const int orders[4] = {order3, order4, order5, order6};
  const int confirms[4] = {confirm3, confirm4, confirm5, confirm6};
  // The offset 3 continues after LoadTSELayouts: order3 lands in FTSEOrder[3] and order6 in
  // FTSEOrder[6].
  for (int i = 0; i < 4; ++i) LoadRenderSlot(orders[i], type, FTSEOrder[3 + i]);
  for (int i = 0; i < 4; ++i) LoadParse(*this, confirms[i], type, FTSEConfirm[3 + i]);
}

void TDunmarConnection::LoadOTCExtraLayouts(int order4, int order5, int order6, int confirm4, int confirm5,
                                            int confirm6, const char* type) {
  const int orders[3] = {order4, order5, order6};
  const int confirms[3] = {confirm4, confirm5, confirm6};
  // The offset is 4, not 3: OTC has no layout for session 3, and GetNewOrderSlot refuses that
  // session for market 3.
  for (int i = 0; i < 3; ++i) LoadRenderSlot(orders[i], type, FOTCOrder[4 + i]);
  for (int i = 0; i < 3; ++i) LoadParse(*this, confirms[i], type, FOTCConfirm[4 + i]);
}

void TDunmarConnection::LoadOptionsExtraLayouts(int quoteRequest, int quoteRequestReply, int quote, int quoteReply,
                                                const char* type) {
  // The arguments alternate between what is sent and its reply, so requests go to render slots and
  // replies to parse slots.
  LoadRenderSlot(quoteRequest, type, FQuoteRequestRender);
  LoadParse(*this, quoteRequestReply, type, FQuoteRequestReply);
  LoadRenderSlot(quote, type, FQuoteRender);
  LoadParse(*this, quoteReply, type, FQuoteReply);
}

void TDunmarConnection::LoadStandardLayouts(bool optionsForFutures) {
  const char* type = ResourceExtractor::kType;
  // With the flag set, futures use the same six resources as options. Without it they have their
  // own order, confirm, first and third fill layouts, but still share 22004 and 22010 with
  // options.
  if (optionsForFutures)
    LoadFuturesLayouts(22001, 22002, 22003, 22004, 22005, 22010, type);
  else
    LoadFuturesLayouts(21001, 21002, 21003, 22004, 21004, 22010, type);
  LoadOptionsLayouts(22001, 22002, 22003, 22004, 22005, 22010, type);
  LoadTSELayouts(23001, 23002, 23003, 23004, 23005, 23006, 23007, type);
  LoadOTCLayouts(24001, 24002, 24003, 24004, 24005, 24006, 24007, type);
  LoadOptionsExtraLayouts(22006, 22007, 22008, 22009, type);
  // Orders come first, then confirms, so the IDs interleave: session 3 uses 23008 with 23009, and
  // session 5 uses 23012 with 23013.
  LoadTSEExtraLayouts(23008, 23010, 23012, 23014, 23009, 23011, 23013, 23015, type);
  // Starts at session 4, which uses 24008 with 24009.
  LoadOTCExtraLayouts(24008, 24010, 24012, 24009, 24011, 24013, type);
}

// Markets 0 and 1 have one layout each and ignore the session. Markets 2 and 3 index by session,
// and a session out of range or an unknown market gives null, which callers must check.
TRenderSlot* TDunmarConnection::GetNewOrderSlot(int market, int session) {
  switch (market) {
    case 0:
      return &FFutOrder;
    case 1:
      return &FOptOrder;
    case 2:
      return session >= 0 && session < kSessions ? &FTSEOrder[session] : nullptr;
    case 3:
      return session >= 0 && session < kSessions && session != 3 ? &FOTCOrder[session] : nullptr;
    default:
      return nullptr;
  }
}

// The pointer leads into this object's own slot, so a caller that binds another format to it
// changes the slot itself. OrderFieldsOf allows for that.
TRenderData* TDunmarConnection::GetNewOrderRender(int market, int session) {
  TRenderSlot* slot = GetNewOrderSlot(market, session);
  return slot != nullptr ? &slot->Render : nullptr;
}

TOrderFields TDunmarConnection::OrderFieldsOf(int market, int session, const TRenderData& render) {
  const TRenderSlot* slot = GetNewOrderSlot(market, session);
  // A slot's renderer can be bound to another layout through GetNewOrderRender.
  if (slot != nullptr && &slot->Render == &render && render.Format() == &slot->Format) return slot->Fields;
  return TOrderFields(render.Format() != nullptr ? &render.Format()->Schema() : nullptr);
}

// ---- connection ---------------------------------------------------------------

void TDunmarConnection::ClearReportedKeys(int market) {
  // ReportedKeys does no locking of its own, so the lock of this market guards its set.
  PLockObject guard(FKeyLocks[market]);
  FReportedKeys[market].Clear();
}

int TDunmarConnection::Connect(const char* host, int port) {
  ClearReportedKeys(0);
  ClearReportedKeys(1);
  // Reset before the transport connects, so an ID drawn before a new connection ID is set carries
  // connection 0, not that of the last session.
  FConnectionID = 0;
  WriteDebugLog(" FTransport->Connect( %s, %d )", SafeStr(host), port);
  return FTransport->Connect(host, port);
}

void TDunmarConnection::Disconnect() {
  WriteDebugLog(" FTransport->Disconnect(  )");
  FDeferredLogoff.Cancel();  // this is the disconnect it would make
  // Comes before the transport's disconnect, while there may still be a connection to log off
  // from.
  Logoff();
  FTransport->Disconnect();
}

void TDunmarConnection::SetLanguage(int flag) {
  FChinese = flag != 0;
  // Dropped before loading, so that a failed load leaves no table rather than one in the previous
  // language. LoadIni gives null on failure, so users of the table must allow for that.
  FErrorTable.reset();
  FErrorTable = ResourceExtractor(FResourceModule).LoadIni(flag == 0 ? 25001 : 25002, ResourceExtractor::kType);
}

bool TDunmarConnection::SetDebugLog(const char* path, std::string* why) {
  // The debug switch is turned on only after the new file has been taken over; on failure it stays
  // as it was and the message goes to standard output.
  if (DebugLogOwner::Replace(path, why)) {
    EnableDebugLog(1);
    return true;
  }
  std::printf(" Open log file [%s] failed.\n", EscapeControl(path).c_str());
  std::fflush(stdout);
  return false;
}

void TDunmarConnection::DeliverExecutionReport(TBaseMessage* report, bool possibleDuplicate) {
  // Held during the callback, so reports reach the listener one at a time, whichever thread
  // delivers them. A slow listener holds up the next report.
  PLockObject guard(FListenerLock);
  if (FEventListener != nullptr) FEventListener->OnExecutionReport(report, possibleDuplicate);
}

AnsiString TDunmarConnection::GetBrokerID(int market) const {
  // Markets other than 2 and 3 read the futures ID, unknown ones included, whereas SetBrokerID
  // ignores an unknown market: setting market 7 changes nothing, yet reading it gives the futures
  // ID.
  return market == 2 || market == 3 ? FBrokerIDTSE : FBrokerIDFutures;
}

// One ID serves a whole group, so setting it for market 2 changes it for market 3 too, and setting
// it for market 0 changes it for 1, 4 and 5.
void TDunmarConnection::SetBrokerID(int market, const char* value) {
  switch (market) {
    case 2:
    case 3:
      FBrokerIDTSE = SafeStr(value);
      break;
    case 0:
    case 1:
    case 4:
    case 5:
      FBrokerIDFutures = SafeStr(value);
      break;
    default:
      break;
  }
}

void TDunmarConnection::OnConnected() {
  if (FEventListener == nullptr) return;
  // Blocks the calling thread for the configured delay before the listener hears of the
  // connection; without a listener there is no wait.
  SleepMs(FTimings.connectedDelayMs);
  FEventListener->OnConnected();
}

// The code is not looked at: whatever the status, the listener is told of a disconnect.
void TDunmarConnection::OnStatus(int /*code*/) {
  if (FEventListener != nullptr) FEventListener->OnDisconnected();
}

void TDunmarConnection::OnDisconnected() {
  if (FEventListener != nullptr) FEventListener->OnDisconnected();
}

void TDunmarConnection::OnMessage(const AnsiString& subject, const AnsiString& /*object*/, MTree* tree) {
  using B = BusSubjects;
  using Handler = void (TDunmarConnection::*)(MTree*);
  struct Route {
    const char* subject;
    Handler handler;
  };
  // Compared in this order; the object is not examined.
  static constexpr Route kRoutes[] = {
      {B::kAdmin, &TDunmarConnection::ReceiveAdminMessage},
      {B::kConfirmFutures, &TDunmarConnection::ReceiveFutConfirmMessage},
      {B::kConfirmOptions, &TDunmarConnection::ReceiveOptConfirmMessage},
      {B::kConfirmTSE, &TDunmarConnection::ReceiveTSEConfirmMessage},
      {B::kConfirmOTC, &TDunmarConnection::ReceiveOTCConfirmMessage},
      {B::kConfirmPATS, &TDunmarConnection::ReceivePATSConfirmMessage},
      {B::kFillFutures, &TDunmarConnection::ReceiveFutExecuteMessage},
      {B::kFillOptions, &TDunmarConnection::ReceiveOptExecuteMessage},
      {B::kFillTSE, &TDunmarConnection::ReceiveTSEExecuteMessage},
      {B::kFillOTC, &TDunmarConnection::ReceiveOTCExecuteMessage},
      {B::kFillPATS, &TDunmarConnection::ReceivePATSExecuteMessage},
      {B::kRecover, &TDunmarConnection::ReceiveRecoverMessage},
      {B::kNewsResponse, &TDunmarConnection::ReceiveNewsResponse},
  };
  // Without a listener nothing is handled, admin messages included.
  if (FEventListener == nullptr || tree == nullptr) return;
  // The first equal subject wins and its handler runs on the calling thread. A subject not in the
  // table is dropped without a log line.
  for (const Route& route : kRoutes) {
    if (subject == route.subject) {
      (this->*route.handler)(tree);
      return;
    }
  }
}

int TDunmarConnection::SubscriptionCount() const {
  int n = 0;
  // A dropped listener leaves an empty slot behind, so the slots in use are counted, not the size
  // of the container.
  for (const auto& listener : FListeners) n += listener != nullptr;
  return n;
}

bool TDunmarConnection::HasSubscription(const char* subject, const char* object) const {
  for (const auto& listener : FListeners)
    if (listener != nullptr && listener->Subject() == subject && listener->Object() == object) return true;
  return false;
}

// Destroys the listener but keeps its slot, so the fixed slot numbers of the others stay valid.
// Dropping an empty slot does nothing.
void TDunmarConnection::DropListener(int slot) { FListeners[slot].reset(); }

void TDunmarConnection::DropExecutionListeners() {
  // Group i owns one confirm slot and one fill slot, at the same offset from their two bases.
  // Slots outside these ranges and the news slot are left as they are.
  for (int i = 0; i < BusSubjects::kMarketGroups; ++i) {
    DropListener(kConfirmListeners + i);
    DropListener(kFillListeners + i);
  }
  DropListener(kNewsListener);
}

// ---- order IDs ------------------------------------------------------------------

int32_t TDunmarConnection::GenerateUniqueID(int type) { return FSequences.NextOrderNID(FConnectionID, type); }

void TDunmarConnection::AssignNID(TBaseMessage* message) {
  // A message that already has a NID keeps it, so calling this twice does not use up a second
  // number.
  if (message == nullptr || message->GetNID() != 0) return;
  // When the type is unknown or its counter has run out, the NID stays 0, which a caller can test
  // before sending.
  message->SetNID(FSequences.NextOrderNID(FConnectionID, message->GetMessageType()));
}

}  // namespace UFC
