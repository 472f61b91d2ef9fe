#pragma once
// The simulator's trading side without the bus: decodes order records with
// the layouts the order connection renders them with, keeps a per-user order
// book, and builds the confirms, fills, replays and news answers to publish.
// Internally locked; safe to call from any thread.
#include "gateway/BusMessage.h"
#include "gateway/GatewayLayouts.h"
#include "gateway/OrderDirectives.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

// Markets by order subject: 0 "TO.DMX.FUT", 1 "TO.DMX.OPT", 2 "TO.TSE",
// 3 "TO.OTC", 4 "TO.PATS".
enum GatewayMarket { kFutures = 0, kOptions = 1, kTse = 2, kOtc = 3, kPats = 4 };

// An order as received and decoded.
struct ReceivedOrder {
  BusMessage message;   // as received ("ORDER", "NID", "ID")
  std::string user;     // the object before its first comma
  std::string data;     // the object after its first comma ("" without one)
  int market = -1;      // GatewayMarket, by subject
  int32_t nid = 0;
  int kind = 0;         // NID & 7: 1 new, 2 cancel, 3 replace, 4 quote, 5 quote cancel, 6 quote request, 7 status
  std::string record;   // "ORDER"
  int layout = 0;       // resource ID of the render layout it was decoded with (0: PATS body or none)
  int session = -1;     // TSE and OTC: the session its sub-system code names
  bool decoded = false;
  std::string error;    // why it could not be decoded
  RecordFields fields;  // the decoded fields in layout order (PATS: the body's pairs)
  std::string directives;  // what chose the answer (the DATA or the script's text)
  std::string answer;      // what was answered, e.g. "accepted 00, 1 fill" or "refused 91"

  // A decoded field's value as it stands in the record, empty when absent.
  std::string Field(std::string_view name) const;
};

// One message to publish, after `delay`.
struct GatewayAnswer {
  std::string subject;
  std::string object;
  std::vector<Field> fields;
  std::chrono::milliseconds delay{0};
  // Confirms and fills of markets 0-3 are kept for recovery.
  int market = -1;
  int type = -1;  // 0 confirm, 1 fill, -1 not a report
  std::string user;
};

// The standing of an order's user with the gateway.
enum class AccountState {
  kOpen,       // logged on, not locked
  kLocked,     // logged on, account locked: refused with "91"
  kNoSession,  // no live session: refused with "93", nothing executed
};

// Which kept reports a recovery replays.
struct RecoverQuery {
  std::string user;
  bool allUsers = false;  // an administrator's recovery
  int type = 2;           // 0 confirms, 1 fills, 2 both
  int market = 4;         // 0-3, or 4 for all
  int begin = 0;          // hhmmss, inclusive
  int end = 235959;
};

class GatewayTrading {
 public:
  // The book and the kept reports each hold at most their count and at most
  // maxBytes of names and values (the newest entry always), the oldest going
  // first, so that orders under huge user IDs cannot grow them without end.
  explicit GatewayTrading(size_t reportCapacity = 20000, size_t bookCapacity = 10000, size_t maxBytes = 64u << 20);

  static bool IsOrderSubject(std::string_view subject);
  static int MarketOfSubject(std::string_view subject);  // -1 when none
  static const char* MarketName(int market);             // "FUT", "OPT", "TSE", "OTC", "PATS"

  // Never raises; a record it cannot read gives decoded false and the reason.
  ReceivedOrder Decode(const BusMessage& message) const;
  // The answers, in publishing order, with the order book updated now. An
  // order of a user who is not open is refused in the layout of its reply
  // and changes nothing. Fills `order.answer`.
  std::vector<GatewayAnswer> Answer(ReceivedOrder& order, const OrderDirectives& directives, AccountState account);
  // The news items that answer a request on "NEWS.REQUEST".
  std::vector<GatewayAnswer> AnswerNews(const BusMessage& request) const;

  // Keeps a published report for recovery, stamped with the local time.
  void Remember(const GatewayAnswer& report);
  // The kept reports that match, oldest first, each with "MARKET" and "TYPE"
  // appended; subject and object are left to the caller.
  std::vector<GatewayAnswer> Replay(const RecoverQuery& query) const;

  // Leaves of an order in the book (-1 when unknown).
  int Leaves(const std::string& user, int market, const std::string& orderId) const;

 private:
  struct BookEntry {
    std::map<std::string, std::string> fields;  // of the new order
    std::string pbno;
    int layout = 0;
    int session = -1;
    int qty = 0;
    int leaves = 0;
    int cum = 0;
    size_t bytes = 0;  // of the key and the texts, as counted in bookBytes_
  };
  struct Kept {
    GatewayAnswer report;
    int hhmmss = 0;
    size_t bytes = 0;  // as counted in keptBytes_
  };
  struct Context;

  std::string NextOrderIdLocked();
  std::string NextPbnoLocked();
  int NextSeqLocked();
  int NextRecNoLocked();
  BookEntry* FindLocked(const std::string& user, int market, const std::string& orderId);
  void AddLocked(const std::string& user, int market, const std::string& orderId, BookEntry entry);

  void Confirm(Context& c, const std::string& status, const std::string& text, bool withText);
  void Fill(Context& c, int quantity);
  void ChangeFill(Context& c, const OrderDirectives::Change& change, int before, int after);
  void PatsConfirm(Context& c, const std::string& code, const std::string& text);
  void PatsFill(Context& c, int quantity);
  void AddReport(Context& c, bool fill, std::string record, const std::string& text, bool withText);

  const GatewayLayouts& layouts_;
  const size_t reportCapacity_;
  const size_t bookCapacity_;
  const size_t maxBytes_;

  mutable std::mutex mutex_;
  std::map<std::string, BookEntry> book_;  // by user, market and order ID
  std::deque<std::string> bookOrder_;      // keys, oldest first
  std::deque<Kept> kept_;
  size_t bookBytes_ = 0;
  size_t keptBytes_ = 0;
  int nextOrderId_ = 1;
  int nextPbno_ = 1;
  int nextSeq_ = 1;
  int nextRecNo_ = 1;
};

}  // namespace gateway
