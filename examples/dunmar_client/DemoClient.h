#pragma once
// The sample client's session: one DunmarConnection driven by late binding,
// each step started by the event that ended the one before. Every call and
// every event is printed as one line; a password never is.
#include "platform/com/Dispatch.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace demo {

struct DemoOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string user;
  std::string password;  // never printed
  std::string account = "1234567";
  std::string futuresSymbol = "TXF";
  std::string optionsSymbol = "TXO";
  std::string maturity;  // YYYYMM; empty: next month
  std::chrono::seconds timeLimit{60};
  std::FILE* out = stdout;  // where the client's own lines go
};

// An execution report as the client saw it.
struct SeenReport {
  int32_t nid = 0;
  int32_t execType = 0;
  int32_t orderStatus = 0;
  int32_t orderQty = 0;
  int32_t cumQty = 0;
  int32_t leavesQty = 0;
  double price = 0;
  double lastPx = 0;
  int32_t lastQty = 0;
  std::string orderID;
  std::string text;
  bool possDup = false;
};

class DemoClient {
 public:
  explicit DemoClient(DemoOptions options);
  ~DemoClient();
  DemoClient(const DemoClient&) = delete;
  DemoClient& operator=(const DemoClient&) = delete;

  // Runs every step; 0 when every expected event arrived within the time limit.
  int Run();

  // From the event sink.
  void OnEvent(platform::DISPID dispid, platform::DISPPARAMS* params);
  // From the time limit's message.
  void OnTimeLimit();

 private:
  struct Step {
    const char* name;
    std::function<void()> start;
    std::function<bool()> done;
  };

  void BuildSteps();
  void Advance();
  void Finish(int code);

  // Late-bound calls, each printed.
  platform::HRESULT CallConnection(const char* member, std::vector<platform::VARIANT> args,
                                   const std::string& shown, platform::VARIANT* result = nullptr);
  platform::IDispatch* NewMessage(const char16_t* progId);
  int32_t SendOrder(const char* kind, platform::IDispatch* order, const std::string& shown);

  std::string NextMaturity() const;
  std::vector<SeenReport> ReportsOf(int32_t nid) const;
  bool HasReport(int32_t nid, int32_t orderStatus) const;

  DemoOptions options_;
  platform::IDispatch* connection_ = nullptr;
  platform::IUnknown* sink_ = nullptr;
  uint32_t cookie_ = 0;

  std::vector<Step> steps_;
  size_t current_ = 0;
  bool stepStarted_ = false;
  bool finished_ = false;
  bool advancing_ = false;
  int exitCode_ = 1;

  // What the events told.
  int connected_ = 0;
  int disconnected_ = 0;
  int logonReplies_ = 0;
  bool logonAccepted_ = false;
  int recoverFinished_ = 0;
  int32_t recoverCount_ = -1;
  int replayedReports_ = 0;
  int news_ = 0;
  std::vector<SeenReport> reports_;

  // Orders of the steps, by their network IDs.
  int32_t futuresNid_ = 0;
  int32_t optionsNid_ = 0;
  int32_t refusedNid_ = 0;
  int32_t lockedNid_ = 0;
  int32_t cancelNid_ = 0;
  bool recovering_ = false;  // between Recover and OnRecoverFinished
};

}  // namespace demo
