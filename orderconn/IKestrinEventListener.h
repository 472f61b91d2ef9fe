#pragma once
#include <cstdint>

class TBaseMessage;
class TNewsMessage;

namespace UFC {

// How the connection core reports to the automation object. The slot order
// is fixed. Reports and news belong to the core and live only during the call;
// the listener copies what it keeps.
class IKestrinEventListener {
 public:
  virtual ~IKestrinEventListener() = default;                                    // slot 0
  virtual void OnConnected() = 0;                                                // slot 1
  virtual void OnDisconnected() = 0;                                             // slot 2
  virtual void OnLogonReply(const char* replyText, bool accepted, int connectionID) = 0;  // slot 3
  // Always called under the core's listener lock.
  virtual void OnExecutionReport(TBaseMessage* report, bool possibleDuplicate) = 0;  // slot 4
  virtual void OnRecoverFinished(int count) = 0;                                 // slot 5
  // News is of the market-data family, which has no virtual table: it must
  // not travel as a TBaseMessage.
  virtual void OnNews(TNewsMessage* news) {}                                     // slot 6
};

}  // namespace UFC
