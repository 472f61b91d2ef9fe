// Recovery of past execution reports, and news.
#include <cstdint>
#include <memory>

#include "foundation/log/Log.h"
#include "foundation/log/EscapeControl.h"
#include "foundation/tree/MTree.h"
#include "messages/TNewsMessage.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/TMdTransport.h"

namespace UFC {

// Asks for reports from beginTime on, with no upper limit: withEnd is false, so no ENDTIME node is
// added and the null passed for endTime is never read.
void TDunmarConnection::Recover(const char* beginTime, int type, int market) {
  PublishRecover(beginTime, nullptr, false, type, market);
}

// Sends an ENDTIME node whatever endTime holds, because withEnd decides this and not a null test
// on the pointer.
void TDunmarConnection::Recover2(const char* beginTime, const char* endTime, int type, int market) {
  PublishRecover(beginTime, endTime, true, type, market);
}

// Before logon or without a transport the request is dropped silently, and callers get no result
// to test. TYPE and MARKET are sent as given, without a range check.
void TDunmarConnection::PublishRecover(const char* beginTime, const char* endTime, bool withEnd, int type,
                                       int market) {
  if (!FLoggedOn || FTransport == nullptr) return;
  MTree command;
  command.AddInt("CMD", 10003);
  command.Add(new MNode("BEGINTIME", SafeStr(beginTime)));
  if (withEnd) command.Add(new MNode("ENDTIME", SafeStr(endTime)));
  command.AddInt("TYPE", type);
  command.AddInt("MARKET", market);
  command.AddInt("CID", FConnectionID);
  command.Add(new MNode("ID", SafeStr(FUserID)));
  command.AddInt("ADMIN", Administrator);
  FTransport->Publish(BusSubjects::kAdmin, FSessionKey, command);
}

void TDunmarConnection::ReceiveRecoverMessage(MTree* tree) {
  if (tree == nullptr) return;
  int market = 0;
  int type = 0;
  // Both nodes must be present, because 0 has a meaning for each: market 0 is futures and type 0
  // is a confirm. A missing node can't be read as 0.
  if (!tree->GetInt("MARKET", market) || !tree->GetInt("TYPE", type)) return;
  if (market < 0 || market > 3) return;
  // The recovery object (user ID followed by the connection ID) does not
  // tell "A1" + 12 from "A11" + 2: only an administrator takes another
  // user's reports.
  if (Administrator == 0) {
    AnsiString key;
    AnsiString user;
    AnsiString data;
    tree->GetString("KEY", key);
    SplitAtComma(key, user, data);
    AnsiString ckey;
    AnsiString ckeyUser;
    // CKEY counts only when it holds a comma, the same rule ApplyKey uses. Both users must match,
    // because some handlers take the AE from CKEY and others from KEY. For user A1, KEY "A1,7"
    // with CKEY "B2,7" is dropped.
    const bool viaCKey = tree->GetString("CKEY", ckey) && SplitAtComma(ckey, ckeyUser, data) == 1;
    if (user != FUserID || (viaCKey && ckeyUser != FUserID)) {
      WriteDebugLog(" RECOVER: report of [%s] is not this user's, dropped.", EscapeForDebugLog(user).c_str());
      return;
    }
  }
  // Type 0 is a confirm and any other value is handled as a fill.
  const bool confirm = type == 0;
  switch (market) {
    case 0: confirm ? ReceiveFutConfirmMessage(tree) : ReceiveFutExecuteMessage(tree); break;
    case 1: confirm ? ReceiveOptConfirmMessage(tree) : ReceiveOptExecuteMessage(tree); break;
    case 2: confirm ? ReceiveTSEConfirmMessage(tree) : ReceiveTSEExecuteMessage(tree); break;
    case 3: confirm ? ReceiveOTCConfirmMessage(tree) : ReceiveOTCExecuteMessage(tree); break;
    default: break;
  }
}

void TDunmarConnection::NewsRequest(TNewsMessage* request) {
  if (request == nullptr || FTransport == nullptr) return;
  // An ID of 0 means none was given yet. The new number is stored in the caller's request as well
  // as sent as UID, so the caller can match it with the UID of a response.
  if (request->GetID() == 0) request->SetID(FSequences.NextNewsID(FConnectionID));
  MTree tree;
  if (const char* text = request->GetText()) tree.Add(new MNode("DATA", text));
  tree.AddInt("UID", request->GetID());
  if (const char* headline = request->GetHeadline()) tree.Add(new MNode("FUNC", headline));
  FTransport->Publish(BusSubjects::kNewsRequest, FUserID, tree);
}

void TDunmarConnection::ReceiveNewsResponse(MTree* tree) {
  if (tree == nullptr) return;
  AnsiString data;
  AnsiString func;
  int uid = 0;
  // Text, headline and ID are required, whereas COUNT and INDEX below are optional: their results
  // are not tested, and both start at 1.
  if (!tree->GetString("DATA", data) || !tree->GetString("FUNC", func) || !tree->GetInt("UID", uid)) return;
  int count = 1;
  int index = 1;
  tree->GetInt("COUNT", count);
  tree->GetInt("INDEX", index);
  auto news = std::make_unique<TNewsMessage>();
  news->SetHeadline(SafeStr(func));
  news->SetText(SafeStr(data));
  news->SetID(uid);
  news->SetMsgCount(count);
  news->SetMsgNum(index);
  // The listener borrows the message. It is destroyed when this method returns, so a listener that
  // needs it later must take a copy.
  if (FEventListener != nullptr) FEventListener->OnNews(news.get());
}

}  // namespace UFC
