// Logon, logoff, the account lock and the logon reply of the connection core.
#include <memory>
#include <utility>

#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"
#include "foundation/log/EscapeControl.h"
#include "foundation/tree/MTree.h"
#include "foundation/system/Startup.h"
#include "foundation/system/TimeUtil.h"
#include "foundation/threads/PLockObject.h"
#include "messages/TMdMessage.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/TMdListener.h"
#include "orderconn/TMdTransport.h"
#include "platform/core/MemoryFile.h"

namespace UFC {

namespace {

constexpr int kLogonReply = 10002;
constexpr int kRecoverFinished = 10004;
constexpr int kAccountLock = 10005;
constexpr int kAccountLength = 7;
constexpr int kMaxPriceDecimals = 15;
constexpr const char* kFuturesSection = "FuturesProducts";
constexpr const char* kOptionsSection = "OptionProducts";

}  // namespace

AnsiString TDunmarConnection::TextOrNull(const char* text) {
  return text != nullptr && text[0] != '\0' ? AnsiString(text) : AnsiString("NULL");
}

AnsiString TDunmarConnection::AccountText(const char* account) {
  AnsiString text(SafeStr(account));
  if (text.Length() > kAccountLength) text.SetLength(kAccountLength);
  if (text.Length() < kAccountLength) text.Resize(kAccountLength, '0');
  return text;
}

void TDunmarConnection::StopLogonThread() {
  if (FLogonThread == nullptr) return;
  FLogonThread->StopAndJoin();
  FLogonThread.reset();
}

void TDunmarConnection::Logon(int32_t version, const char* id, const char* password, const char* account,
                              int connectionType) {
  const AnsiString idText = TextOrNull(id);
  AnsiString passwordText = TextOrNull(password);
  const AnsiString accountText = AccountText(account);
  AnsiString sessionKey;
  sessionKey.Format("%s@%s.%d", SafeStr(idText), LocalHostName, static_cast<int>(TickCount()));

  FDeferredLogoff.Cancel();  // a refused logon's disconnect must not end this one
  Logoff();
  FSessionKey = sessionKey;
  FUserID = idText;
  FReceivesExecutions = connectionType != 0;
  FSendsOrders = connectionType != 1;
  FListeners[kAdminListener] = std::make_unique<TMdListener>(FTransport.get(), this, BusSubjects::kAdmin, FSessionKey);
  WriteDebugLog(" User:[%s] create logon thread.", SafeStr(FUserID));

  LogonThread::Params params;
  params.transport = FTransport.get();
  params.handOver = &FLogonHandOver;
  params.generation = FLogonHandOver.Begin();
  params.version = version;
  params.subject = BusSubjects::kAdmin;
  params.sessionKey = FSessionKey;
  params.id = idText;
  params.password = std::move(passwordText);  // the thread's copy is the only one, and it wipes it
  params.account = accountText;
  params.connectPollMs = FTimings.connectPollMs;
  params.logonDelayMs = FTimings.logonDelayMs;
  params.replyTimeoutMs = FTimings.replyTimeoutMs;
  FLogonThread = std::make_unique<LogonThread>(std::move(params));
  FLogonThread->Start();
}

void TDunmarConnection::Logoff() {
  ++FSessionEpoch;
  StopLogonThread();
  FLoggedOn = false;
  FUserID = AnsiString();
  Administrator = 0;
  FSequences.CloseOrderSequences();
  // Every subscription that exists goes, whatever the connection type says:
  // none may keep delivering after the session.
  for (int slot = 0; slot < kListenerSlots; ++slot) DropListener(slot);
}

void TDunmarConnection::LockThisAE(bool lock) {
  if (!FLoggedOn) return;
  TMdMessage command;
  command.SetInt("CMD", kAccountLock);
  command.SetString("ID", SafeStr(FUserID));
  command.SetInt("LOCK", lock ? 1 : 0);
  FTransport->Publish(BusSubjects::kAdmin, FSessionKey, &command);
}

void TDunmarConnection::SubscribeExecutions(const char* object) {
  for (int i = 0; i < BusSubjects::kMarketGroups; ++i)
    FListeners[kConfirmListeners + i] =
        std::make_unique<TMdListener>(FTransport.get(), this, BusSubjects::kConfirm[i], SafeStr(object));
  for (int i = 0; i < BusSubjects::kMarketGroups; ++i)
    FListeners[kFillListeners + i] =
        std::make_unique<TMdListener>(FTransport.get(), this, BusSubjects::kFill[i], SafeStr(object));
  FListeners[kNewsListener] = std::make_unique<TMdListener>(FTransport.get(), this, BusSubjects::kNewsResponse, FUserID);
}

void TDunmarConnection::ReceiveAdminMessage(MTree* tree) {
  TMdMessage message;
  message.SetTree(tree);
  switch (message.GetIntDefault("CMD", 0)) {
    case kLogonReply:
      HandleLogonReply(tree);
      break;
    case kRecoverFinished:
      if (FEventListener != nullptr) FEventListener->OnRecoverFinished(message.GetIntDefault("COUNT", 0));
      break;
    default:
      break;
  }
}

void TDunmarConnection::HandleLogonReply(MTree* tree) {
  FLogonHandOver.Answer();
  TMdMessage message;
  message.SetTree(tree);
  AnsiString replyText(message.GetStringDefault("MSG", ""));
  FConnectionID = message.GetIntDefault("CID", 0);
  bool accepted = false;
  if (FConnectionID >= 1) {
    Administrator = message.GetIntDefault("ADMIN", 0);
    FLoggedOn = true;
    accepted = true;
    AnsiString recoveryKey;
    recoveryKey.Format("%s%d", SafeStr(FUserID), FConnectionID);
    if (!AcceptLogon(tree, recoveryKey)) {
      replyText.Format("User %s already logon.", SafeStr(FUserID));
      accepted = false;
      FLoggedOn = false;
      FConnectionID = 0;
    }
  }
  const int32_t connectionID = FConnectionID;
  // The client may destroy this connection from its handler, or log off,
  // disconnect or log on again there: the refusal's disconnect is then not
  // this connection's to make.
  const std::weak_ptr<int> alive = FAlive;
  const uint64_t session = FSessionEpoch;
  if (FEventListener != nullptr) FEventListener->OnLogonReply(SafeStr(replyText), accepted, connectionID);
  if (alive.expired() || session != FSessionEpoch) return;
  if (connectionID >= 1) return;
  if (!FDeferredLogoff.Schedule(FTimings.logoffDelayMs, [this] { Disconnect(); })) {
    // Without its window the delay cannot be kept; the refusal's disconnect still must be.
    WriteDebugLog(" Disconnect of a refused logon cannot be deferred: disconnecting now.");
    Disconnect();
  }
}

bool TDunmarConnection::AcceptLogon(MTree* tree, const AnsiString& recoveryKey) {
  try {
    // A second accepted reply replaces the session's subscriptions instead of
    // leaving the first set behind.
    DropListener(kRecoverListener);
    DropExecutionListeners();
    FListeners[kRecoverListener] =
        std::make_unique<TMdListener>(FTransport.get(), this, BusSubjects::kRecover, recoveryKey);
    if (FReceivesExecutions) SubscribeExecutions(Administrator != 0 ? "all" : SafeStr(FUserID));
    WriteDebugLog(" %s logon,CID:[%d] Admin:[%s] Key:[%s]", SafeStr(FUserID), FConnectionID,
                  Administrator != 0 ? "true" : "false", SafeStr(recoveryKey));
    AnsiString prefix;
    prefix.Format("%s.%s", SafeStr(FApplicationName), SafeStr(FUserID));
    FSequences.CloseOrderSequences();
    FSequences.OpenOrderSequences(prefix, FConnectionID, 1);
    LoadPriceDecimalLocators(tree);
    return true;
  } catch (const Exception& e) {
    WriteDebugLog("Exception[%s]", e.what());
    return false;
  }
}

std::unique_ptr<UiniFile> TDunmarConnection::LoadPriceDecimalTable(MTree* tree, const char* key) {
  const void* bytes = nullptr;
  int size = 0;
  if (tree == nullptr || tree->GetValue(key, bytes, size) != 1 || bytes == nullptr || size < 1) return nullptr;
  // Read from memory: a file under "Temp" would be shared by every process
  // started in the same folder.
  platform::MemoryFile file(bytes, static_cast<std::size_t>(size));
  if (!file.IsOpen()) return nullptr;
  try {
    return std::make_unique<UiniFile>(file.Path(), 0);
  } catch (const Exception&) {
    return nullptr;
  }
}

void TDunmarConnection::LoadPriceDecimalLocators(MTree* tree) {
  // Read before the lock; the tables they replace are freed after it.
  std::unique_ptr<UiniFile> futures = LoadPriceDecimalTable(tree, "FUT");
  if (futures == nullptr) WriteDebugLog(" *** Open Futures price decimal locator file failed. ***");
  std::unique_ptr<UiniFile> options = LoadPriceDecimalTable(tree, "OPT");
  if (options == nullptr) WriteDebugLog(" *** Open Options price decimal locator file failed. ***");
  PLockObject guard(FRenderLock);
  if (futures != nullptr) FFutPriceDecimals.swap(futures);
  if (options != nullptr) FOptPriceDecimals.swap(options);
}

namespace {

// The decimals of a product from a table, its value read as an integer; -1
// when the table or the key is missing (the INI reader keeps no empty
// value) or the value is not from 0 to 15.
int LookUpDecimals(const UiniFile* table, const char* section, const AnsiString& symbol) {
  if (table == nullptr || symbol.IsEmpty()) return -1;
  const Section* found = table->FindSection(section);
  if (found == nullptr) return -1;
  // The value in place: no copies of the key or the value for every order.
  const AnsiString* value = found->Values().Get(symbol.Length() > 3 ? symbol.SubString(0, 3) : symbol);
  if (value == nullptr) return -1;
  const int decimals = value->ToInt();
  if (decimals < 0 || decimals > kMaxPriceDecimals) return -1;  // no price has such decimals
  return decimals;
}

}  // namespace

int TDunmarConnection::LookUpDecimalsOf(const std::unique_ptr<UiniFile>& table, const char* section,
                                        const AnsiString& symbol) {
  PLockObject guard(FRenderLock);
  return LookUpDecimals(table.get(), section, symbol);
}

int TDunmarConnection::GetPriceDecimals(int market, int session, const AnsiString& symbol) {
  if (market == 0) {
    const int decimals = LookUpDecimalsOf(FFutPriceDecimals, kFuturesSection, symbol);
    if (decimals >= 0) return decimals;
    WriteDebugLog(" *** Can not find price decimal locator for Futures Symbol:%s. ***",
                  EscapeForDebugLog(symbol).c_str());
    return 2;
  }
  if (market == 1) {
    const int decimals = LookUpDecimalsOf(FOptPriceDecimals, kOptionsSection, symbol);
    if (decimals >= 0) return decimals;
    WriteDebugLog(" *** Can not find price decimal locator for Options Symbol:%s. ***",
                  EscapeForDebugLog(symbol).c_str());
    return 3;
  }
  return session == 4 ? 4 : 2;
}

}  // namespace UFC
