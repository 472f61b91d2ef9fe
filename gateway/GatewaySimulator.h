#pragma once
// The order-gateway simulator: a plain bus client of the broker that takes
// logons, account locks and recoveries on "OG.ADMIN", orders on the order
// subjects and news requests, and answers them as the gateway would.
//
// Tests run it in-process; `qxgateway` runs it as a program. Every member is
// safe to call from any thread. Script callbacks run on the simulator's own
// threads, with no lock of the simulator held; they must not block for long.
//
// Answers always go under the object of the request (the session key for
// admin replies, the user for reports), never under "all". Orders, quotes,
// requests and news of a user without a live session are not executed;
// account locks and recoveries are taken only from a live session of the
// user they name. Passwords are never logged; the journal keeps the commands
// as received, for tests.
#include "gateway/BusMessage.h"
#include "gateway/GatewayTrading.h"
#include "gateway/GatewayUsers.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gateway {

// One logon reply (CMD 10002) to send. Built with Accept or Refuse, adjusted
// with the setters.
struct LogonReply {
  bool accept = true;
  // Accept: nullopt draws a fresh connection ID (>= 1, unique among live
  // sessions, never a multiple of 512). Refuse: nullopt sends CID 0.
  std::optional<int32_t> cid;
  bool omitCid = false;          // no "CID" field at all
  std::optional<int32_t> admin;  // accept: nullopt takes the users file's flag (0 for unknown users)
  bool sendTables = true;        // "FUT" and "OPT" (accepted replies only)
  std::optional<std::string> futTable;  // nullopt: the built-in sample table
  std::optional<std::string> optTable;
  int tableNodeType = 17;                  // node type of FUT/OPT: 17 bytes, or 3 text
  std::optional<std::string> text;         // "MSG"; nullopt: the default text
  std::chrono::milliseconds delay{0};      // counted from the logon command's arrival

  static LogonReply Accept(std::optional<int32_t> cid = std::nullopt) {
    LogonReply r;
    r.cid = cid;
    return r;
  }
  static LogonReply Refuse(std::string text, int32_t cid = 0) {
    LogonReply r;
    r.accept = false;
    r.cid = cid;
    r.text = std::move(text);
    return r;
  }
  LogonReply& After(std::chrono::milliseconds d) {
    delay = d;
    return *this;
  }
  LogonReply& Admin(int32_t flag) {
    admin = flag;
    return *this;
  }
  LogonReply& Text(std::string t) {
    text = std::move(t);
    return *this;
  }
  LogonReply& NoTables() {
    sendTables = false;
    return *this;
  }
  LogonReply& Tables(std::string fut, std::string opt) {
    futTable = std::move(fut);
    optTable = std::move(opt);
    return *this;
  }
};

// The replies to one logon, each sent after its own delay. Empty: no reply
// at all. Two entries: a second reply (for example a late accept after a
// refusal).
using LogonPlan = std::vector<LogonReply>;

// A session the simulator accepted, by its session key.
struct GatewaySession {
  std::string key;
  std::string user;
  int32_t cid = 0;
  int32_t admin = 0;
};

struct GatewayOptions {
  int port = 12345;            // the broker's port on loopback
  std::string host = "127.0.0.1";
  std::vector<GatewayUser> users;
  // Log lines (without time stamp or line end); none when empty. Lines name
  // commands, users and codes, never a password.
  std::function<void(const std::string&)> log;
  size_t journalCapacity = 10000;  // per journal; the oldest entries go first
  size_t journalBytes = 64u << 20;  // per journal, by the sizes of names and values; the oldest go first
  // Live sessions. A user's logon beyond its bound ends that user's oldest
  // session; beyond the total, a user without a session is refused.
  size_t maxSessionsPerUser = 64;
  size_t maxSessions = 4096;
  // Bytes of a session key (the real ones are "ID@host.tick"); a logon under
  // a longer key is refused, so that sessions cannot hold a megabyte each.
  size_t maxSessionKey = 1024;
  size_t reportCapacity = 20000;   // reports kept for recovery; the oldest go first
  size_t bookCapacity = 10000;     // orders in the book (all users); the oldest go first
  size_t tradingBytes = 64u << 20;  // the book's and the kept reports' bytes, each; the oldest go first
};

class GatewaySimulator {
 public:
  explicit GatewaySimulator(GatewayOptions options);
  ~GatewaySimulator();  // Stop
  GatewaySimulator(const GatewaySimulator&) = delete;
  GatewaySimulator& operator=(const GatewaySimulator&) = delete;

  // Starts the pump, connects to the broker and subscribes; true once the
  // broker acknowledged within the time. It keeps reconnecting after a lost
  // connection until Stop.
  bool Start(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Ends the pump, the timer and the connection; idempotent.
  void Stop();
  bool IsConnected() const;
  // True once the broker has acknowledged `n` connections in all (the
  // subscriptions are sent with the acknowledgement).
  bool WaitConnected(int n, std::chrono::milliseconds limit) const;

  // ---- users and sessions ----
  void SetUser(const GatewayUser& user);  // adds or replaces by ID
  void RemoveUser(const std::string& id);
  std::vector<GatewaySession> Sessions() const;
  // The account lock (CMD 10005) of a user.
  bool IsLocked(const std::string& user) const;
  void SetLocked(const std::string& user, bool locked);

  // ---- logon scripting ----
  // The next logon (of any user) follows this plan instead of the password
  // check; plans queue up and are used in order.
  void QueueLogonPlan(LogonPlan plan);
  // Called for every logon without a queued plan, with the command as
  // received; nullopt falls back to the password check. Empty clears it.
  void SetLogonHandler(std::function<std::optional<LogonPlan>(const BusMessage& command)> handler);

  // ---- journals ----
  // Commands received on "OG.ADMIN" (10001, 10003, 10005 and any other) and
  // news requests ("NEWS.REQUEST"), fields in order, with their arrival time.
  // A command is journalled once its effects are in place (a lock recorded)
  // and before its answers are published.
  std::vector<BusMessage> Commands() const;
  size_t CommandCount() const;  // ever received, including those fallen out
  bool WaitCommands(size_t n, std::chrono::milliseconds limit) const;
  // Everything the simulator published (replies, reports, news), in order;
  // each is journalled just before it goes to the broker.
  std::vector<BusMessage> Published() const;
  size_t PublishedCount() const;
  bool WaitPublished(size_t n, std::chrono::milliseconds limit) const;
  bool WaitPublishedMatching(const std::function<bool(const BusMessage&)>& match,
                             std::chrono::milliseconds limit) const;
  void ClearJournals();

  // ---- orders ----
  // Every order received on "TO.DMX.FUT", "TO.DMX.OPT", "TO.TSE", "TO.OTC"
  // and "TO.PATS", decoded, with what was answered; journalled before the
  // answers are published.
  std::vector<ReceivedOrder> Orders() const;
  size_t OrderCount() const;
  bool WaitOrders(size_t n, std::chrono::milliseconds limit) const;
  // Chooses the answer of an order whose DATA is empty (quote requests and
  // clients that set none): returns directives in the DATA grammar
  // (OrderDirectives.h), "" for the default answer. Empty clears it.
  void SetOrderHandler(std::function<std::string(const ReceivedOrder&)> handler);
  // What is left of an order in the book (-1 when unknown); market as in GatewayMarket.
  int Leaves(const std::string& user, int market, const std::string& orderId) const;

  // Publishes a message of the test's making as the gateway (for paths the
  // answers do not take, such as a 10004 without COUNT or a confirm without
  // KEY); journalled with the published ones. False when not sent.
  bool Inject(const std::string& subject, const std::string& object, std::vector<Field> fields);

  // The built-in sample price-decimal tables (futures, options) as INI text.
  static std::string SampleFuturesTable();
  static std::string SampleOptionsTable();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace gateway
