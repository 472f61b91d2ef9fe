/*
 * Decodes orders taken from the bus, keeps a book of what is left of them, and builds the confirm
 * and fill messages that answer them. Decode turns a message into a ReceivedOrder; Answer then
 * picks a refusal, a change to a booked order or a new order, and collects the reports in a
 * Context that Confirm, Fill and ChangeFill extend. Nothing is published here: the answers go back
 * to the caller with their delay. Remember stores reports, and Replay returns them by user, type,
 * market and time. Book, kept reports and running numbers share mutex_, which Confirm, Fill and
 * ChangeFill lock for themselves, so call them without holding it.
 */
#include "gateway/GatewayTrading.h"

#include "foundation/text/AnsiString.h"
#include "orderconn/records/NameValueMessage.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gateway {

namespace {

constexpr const char* kPatsSeparator = "|\n";
constexpr const char* kPvc = "01";
constexpr const char* kHost = "qxgateway";

// Render layouts of TSE and OTC orders by session, and the confirm layouts
// that answer them (0: none).
constexpr int kTseRender[7] = {23001, 23002, 23003, 23008, 23010, 23012, 23014};
// Parallel to kTseRender: the index is the session Decode found, so an order in layout 23008
// (index 3) is confirmed in 23009. Change both tables together.
constexpr int kTseConfirm[7] = {23004, 23005, 23006, 23009, 23011, 23013, 23015};
// The 0 keeps the later sessions at the same index as in the TSE tables; Decode skips it when
// matching.
constexpr int kOtcRender[7] = {24001, 24002, 24003, 0, 24008, 24010, 24012};
constexpr int kOtcConfirm[7] = {24004, 24005, 24006, 0, 24009, 24011, 24013};

// Base 10 is explicit, so zero-padded fields such as "0010" read as 10 and not as octal. Text
// without a leading number gives 0.
int ToInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// Strips the end only; leading blanks stay part of the value.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// One moment of local time; hhmmss is packed in decimal, so 13:05:09 is 130509 and times of one
// day compare as plain integers.
struct LocalTime {
  int hhmmss = 0;
  int hundredths = 0;
  int millis = 0;
};

// All parts come from a single clock reading, so the milliseconds belong to the second they are
// sent with.
LocalTime Now() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  struct tm local {};
  localtime_r(&seconds, &local);
  LocalTime t;
  t.hhmmss = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
  t.millis = static_cast<int>(ms);
  t.hundredths = t.millis / 10;
  return t;
}

// Pads with zeros and, when the number is too long, keeps its last digits: 42 in width 5 gives
// "00042", 123456 gives "23456". Callers rely on the fixed width to keep later fields at their
// offsets.
std::string Digits(long long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, value);
  std::string s(buf);
  return s.size() > static_cast<size_t>(width) ? s.substr(s.size() - static_cast<size_t>(width)) : s;
}

std::string DefaultRefusalText(const std::string& code) {
  if (code == "05") return "No such order";
  if (code == "91") return "Account Executive locked";
  if (code == "93") return "Account Executive not found";
  if (code == "94") return "Invalid order data";
  return "Refused by the gateway simulator";
}

// With a repeated name the first value wins, because emplace does not overwrite;
// ReceivedOrder::Field picks the first as well.
std::map<std::string, std::string> ToMap(const RecordFields& fields) {
  std::map<std::string, std::string> m;
  for (const auto& [name, value] : fields) m.emplace(name, value);
  return m;
}

}  // namespace

// A missing field and an empty one both give "", which ToInt turns into 0.
std::string ReceivedOrder::Field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return {};
}

// What building the answers of one order needs.
struct GatewayTrading::Context {
  // Both references must outlive the Context. Answer also writes its summary into the same order
  // that the builders read.
  ReceivedOrder& order;
  const OrderDirectives& d;
  std::vector<GatewayAnswer> answers;
  std::map<std::string, std::string> values;  // the order's fields (from the book for later kinds)
  std::string pbno;
  std::string orderId;
  // Layout of the order the reports are about; for later kinds Answer takes it from the book, so
  // that the reports keep the form of the original order.
  int orderLayout = 0;
  int session = -1;
  int qty = 0;
  int before = 0;  // leaves before this order
  int leaves = 0;  // leaves after it
  int cum = 0;
  // Counts fill and change reports for the summary text; a duplicated report counts once.
  int fills = 0;
};

// A capacity of 0 is raised to 1. The byte limit is taken as given, since the trimming loops keep
// one entry whatever its size.
GatewayTrading::GatewayTrading(size_t reportCapacity, size_t bookCapacity, size_t maxBytes)
    : layouts_(GatewayLayouts::Shared()),
      reportCapacity_(reportCapacity == 0 ? 1 : reportCapacity),
      bookCapacity_(bookCapacity == 0 ? 1 : bookCapacity),
      maxBytes_(maxBytes) {}

// Subjects must match exactly; -1 marks anything else and is what IsOrderSubject tests for.
int GatewayTrading::MarketOfSubject(std::string_view subject) {
  if (subject == "TO.DMX.FUT") return kFutures;
  if (subject == "TO.DMX.OPT") return kOptions;
  if (subject == "TO.TSE") return kTse;
  if (subject == "TO.OTC") return kOtc;
  if (subject == "TO.PATS") return kPats;
  return -1;
}

bool GatewayTrading::IsOrderSubject(std::string_view subject) { return MarketOfSubject(subject) >= 0; }

// Gives the ending of the "CONFIRM." and "FILL." subjects. The array is indexed by the market
// number, so its order must follow the market constants.
const char* GatewayTrading::MarketName(int market) {
  static const char* const names[] = {"FUT", "OPT", "TSE", "OTC", "PATS"};
  return market >= 0 && market <= 4 ? names[market] : "";
}

// Stops at the first problem with its reason in error and decoded not set; what was read up to
// then stays in the order. Answer refuses such an order with 94, except where it has no NID or no
// user to answer.
ReceivedOrder GatewayTrading::Decode(const BusMessage& message) const {
  ReceivedOrder o;
  o.message = message;
  o.market = MarketOfSubject(message.subject);
  // The object is the user, optionally followed by a comma and the DATA: "U1,abc" gives user "U1"
  // and data "abc". Only the first comma splits, so later ones stay in the data.
  const size_t comma = message.object.find(',');
  o.user = message.object.substr(0, comma);
  if (comma != std::string::npos) o.data = message.object.substr(comma + 1);
  const Field* nid = message.Find("NID");
  const Field* record = message.Find("ORDER");
  // Answer compares this error text to decide that nothing can be sent back; change it in both
  // places.
  if (nid == nullptr || nid->type != 5) {
    o.error = "no NID";
    return o;
  }
  o.nid = nid->number;
  // The kind is the low three bits: NID 10 is binary 1010 and gives kind 2. The unsigned cast
  // keeps the mask well defined for negative numbers.
  o.kind = static_cast<int>(static_cast<uint32_t>(o.nid) & 7u);
  if (record == nullptr || record->type != 3) {
    o.error = "no ORDER text";
    return o;
  }
  o.record = record->text;
  if (o.market < 0) {
    o.error = "not an order subject";
    return o;
  }
  // PATS orders are name=value pairs and have no fixed layout, so layout and session keep their
  // initial values.
  if (o.market == kPats) {
    UFC::NameValueMessage body(kPatsSeparator);
    // At most 65535 characters are parsed; the record itself is kept whole.
    body.Parse(UFC::AnsiString(o.record.data(), static_cast<int>(std::min<size_t>(o.record.size(), 65535))));
    const auto& pairs = body.Pairs();
    for (int i = 0; i < pairs.Count(); ++i) {
      const std::string pair = UFC::SafeStr(pairs.Item(i));
      const std::string name = pair.substr(0, pair.find('='));
      UFC::AnsiString value;
      // The pair list supplies names and their order, while the value is looked up by name. A
      // repeated name is therefore listed once.
      if (name.empty() || body.Get(name.c_str(), value) == 0) continue;
      bool seen = false;
      for (const auto& f : o.fields) seen = seen || f.first == name;
      if (!seen) o.fields.emplace_back(name, UFC::SafeStr(value));
    }
    const std::string cmd = o.Field("cmd");
    if (cmd != "0" && cmd != "1" && cmd != "2") {
      o.error = "PATS body without cmd 0, 1 or 2";
      return o;
    }
    o.decoded = true;
    return o;
  }
  int layout = 0;
  switch (o.kind) {
    case 4:
    case 5:
      layout = 22008;
      break;
    case 6:
      layout = 22006;
      break;
    case 1:
    case 2:
    case 3:
    case 7:
      if (o.market == kFutures) {
        // Futures orders come in two layouts that are told apart by record length alone.
        layout = o.record.size() == static_cast<size_t>(layouts_.LineLength(21001)) ? 21001 : 22001;
      } else if (o.market == kOptions) {
        layout = 22001;
      } else {
        const int* renders = o.market == kTse ? kTseRender : kOtcRender;
        const std::string sub = o.record.substr(0, 2);
        // The first two characters of a stock record name its session: they are compared with the
        // default of each layout's "SubSystem" field. The index found also selects the confirm
        // layout later.
        for (int s = 0; s < 7; ++s)
          if (renders[s] != 0 && layouts_.DefaultOf(renders[s], "SubSystem") == sub) {
            layout = renders[s];
            o.session = s;
          }
        if (layout == 0) {
          o.error = "unknown sub-system code [" + sub + "]";
          return o;
        }
      }
      break;
    // With three bits, this leaves kind 0.
    default:
      o.error = "NID names no order kind";
      return o;
  }
  const int length = layouts_.LineLength(layout);
  // The length must match exactly, because fields are cut at fixed offsets and a short or long
  // record would shift or lose values.
  if (length <= 0 || o.record.size() != static_cast<size_t>(length)) {
    o.error = "record of " + std::to_string(o.record.size()) + " characters, layout " + std::to_string(layout) +
              " has " + std::to_string(length);
    return o;
  }
  o.layout = layout;
  o.decoded = layouts_.Decode(layout, o.record, o.fields);
  if (!o.decoded) o.error = "layout " + std::to_string(layout) + " not available";
  return o;
}

// ---- order book ----

std::string GatewayTrading::NextOrderIdLocked() {
  // Runs from 00001 to 99999 and starts over at 1. Zero is left out because Answer treats an ID of
  // zeros as not assigned. Like the other "Locked" methods, this needs mutex_ held by the caller.
  const int id = nextOrderId_;
  nextOrderId_ = nextOrderId_ >= 99999 ? 1 : nextOrderId_ + 1;
  return Digits(id, 5);
}

std::string GatewayTrading::NextPbnoLocked() {
  const int n = nextPbno_;
  nextPbno_ = nextPbno_ >= 9999999 ? 1 : nextPbno_ + 1;
  return Digits(n, 7);
}

int GatewayTrading::NextSeqLocked() {
  const int n = nextSeq_;
  nextSeq_ = nextSeq_ >= 999999 ? 1 : nextSeq_ + 1;  // fits the 6-digit TSE field too
  return n;
}

int GatewayTrading::NextRecNoLocked() {
  const int n = nextRecNo_;
  nextRecNo_ = nextRecNo_ >= 99999999 ? 1 : nextRecNo_ + 1;
  return n;
}

namespace {
// The separator keeps the parts apart. Without it, user "A", market 1, ID "05" and user "A1",
// market 0, ID "5" would both become "A105".
std::string BookKey(const std::string& user, int market, const std::string& orderId) {
  return user + '\x1f' + std::to_string(market) + '\x1f' + orderId;
}
}  // namespace

// The pointer is good only while mutex_ stays held, as another thread may replace or drop the
// entry afterwards; Answer copies what it needs.
GatewayTrading::BookEntry* GatewayTrading::FindLocked(const std::string& user, int market,
                                                      const std::string& orderId) {
  auto it = book_.find(BookKey(user, market, orderId));
  return it == book_.end() ? nullptr : &it->second;
}

// Adds an order or replaces one with the same key, then drops the oldest until both limits hold. A
// replaced order keeps its old place in bookOrder_, so its age counts from its first entry.
void GatewayTrading::AddLocked(const std::string& user, int market, const std::string& orderId, BookEntry entry) {
  const std::string key = BookKey(user, market, orderId);
  // An estimate of memory use; the key counts twice because book_ and bookOrder_ each hold one.
  entry.bytes = sizeof entry + 2 * key.size() + entry.pbno.size();
  for (const auto& [name, value] : entry.fields) entry.bytes += 2 * sizeof(std::string) + name.size() + value.size();
  bookBytes_ += entry.bytes;
  auto [at, added] = book_.try_emplace(key);
  if (added)
    bookOrder_.push_back(key);
  else
    bookBytes_ -= at->second.bytes;
  // This must follow the subtraction above, which still needs the size of the entry being
  // replaced.
  at->second = std::move(entry);
  // The byte limit stops at one remaining order, so a single large order is held even when it
  // exceeds the limit alone.
  while (bookOrder_.size() > bookCapacity_ || (bookBytes_ > maxBytes_ && bookOrder_.size() > 1)) {
    auto oldest = book_.find(bookOrder_.front());
    if (oldest != book_.end()) {
      bookBytes_ -= oldest->second.bytes;
      book_.erase(oldest);
    }
    bookOrder_.pop_front();
  }
}

int GatewayTrading::Leaves(const std::string& user, int market, const std::string& orderId) const {
  std::scoped_lock lock(mutex_);
  auto it = book_.find(BookKey(user, market, orderId));
  return it == book_.end() ? -1 : it->second.leaves;
}

// ---- reports ----

namespace {

// The 91-character TMP extension record of a report.
std::string TmpExt(int seq, int lastQty, int cum, int leaves, int before, const std::string& price,
                   const std::string& orderType, int length) {
  const LocalTime t = Now();
  // Time as HHMMSSmmm in nine digits: 09:05:09.042 gives 90509042, which Digits pads to
  // "090509042".
  const long long stamp = static_cast<long long>(t.hhmmss) * 1000 + t.millis;
  std::string s;
  s += Digits(seq, 10);                     // 0 report sequence
  s += '0';                                 // 10 code
  s += "000";                               // 11 status
  // Digits cuts a quantity above 9999 to its last four digits, so the offsets noted at the right
  // stay true.
  s += Digits(lastQty, 4);                  // 14 last quantity
  s += Digits(cum, 4);                      // 18 cumulative
  s += Digits(leaves, 4);                   // 22 leaves
  s += Digits(before, 4);                   // 26 before
  s += Digits(0, 12);                       // 30
  s += Digits(stamp, 9);                    // 42 sending time
  s += Digits(stamp, 9);                    // 51 transact time
  s += Digits(0, 10);                       // 60 user
  s += Digits(0, 5);                        // 70 broker
  s += Digits(ToInt(price), 9);             // 75 last price
  s += (orderType == "M" || orderType == "1") ? '1' : '2';  // 84
  s += '1';                                 // 85 time in force
  s += 'O';                                 // 86 position effect
  s += "0000";                              // 87
  // A length below 91 yields a shortened record on purpose of the directive; a larger one still
  // gives 91 characters.
  return s.substr(0, static_cast<size_t>(std::clamp(length, 0, 91)));
}

// Eight characters, HHMMSS and hundredths: 13:05:09.420 gives "13050942".
std::string ProcessTime() {
  const LocalTime t = Now();
  return Digits(t.hhmmss, 6) + Digits(t.hundredths, 2);
}

// Price decimals of a TSE or OTC record of a session, as the connection reads
// them: 4 in the lending session, 2 in every other.
int StockDecimals(int session) { return session == 4 ? 4 : 2; }

// A stock price field written with `from` decimals, rewritten with `to`
// (rounded to the nearest, halves away from zero); unchanged when equal.
std::string RescaledPrice(const std::string& text, int from, int to) {
  // Equal decimals return the text untouched, padding included; a rescaled price loses its leading
  // zeros.
  if (from == to) return text;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  long long factor = 1;
  for (int i = 0; i < (from > to ? from - to : to - from); ++i) factor *= 10;
  // From 4 to 2 decimals the factor is 100: 123456 becomes (123456 + 50) / 100 = 1235. Negative
  // values are rounded on their magnitude, so -150 becomes -2 and not -1.
  if (from > to)
    value = value >= 0 ? (value + factor / 2) / factor : -((-value + factor / 2) / factor);
  else
    value *= factor;
  return std::to_string(value);
}

}  // namespace

// Wraps a finished record in a bus message and appends it to the context, twice when the
// directives ask for a duplicate. Truncation shortens longer records and leaves shorter ones
// alone.
void GatewayTrading::AddReport(Context& c, bool fill, std::string record, const std::string& text, bool withText) {
  const ReceivedOrder& o = c.order;
  const OrderDirectives& d = c.d;
  if (fill && d.truncFill && record.size() > static_cast<size_t>(*d.truncFill)) record.resize(*d.truncFill);
  if (!fill && d.truncConfirm && record.size() > static_cast<size_t>(*d.truncConfirm))
    record.resize(*d.truncConfirm);
  GatewayAnswer a;
  a.subject = std::string(fill ? "FILL." : "CONFIRM.") + MarketName(o.market);
  a.object = o.user;
  a.user = o.user;
  a.market = o.market;
  // 0 for a confirm and 1 for a fill; Replay filters on this value.
  a.type = fill ? 1 : 0;
  a.delay = d.delay;
  a.fields.push_back(TextField(fill ? "FILL_ORDER" : "CONFIRM_ORDER", record));
  a.fields.push_back(IntField("NID", o.nid));
  // KEY returns the object as received, with any DATA after the comma, while the message itself
  // goes out under the bare user.
  a.fields.push_back(TextField("KEY", o.message.object));
  if (o.market != kPats) {
    a.fields.push_back(TextField("PBNO", c.pbno));
    a.fields.push_back(TextField("PVC", kPvc));
  }
  if (o.market == kTse || o.market == kOtc) a.fields.push_back(TextField("PHOST", kHost));
  if (withText && !fill) a.fields.push_back(TextField("MSG", text));
  if (d.ckey) a.fields.push_back(TextField("CKEY", *d.ckey));
  if (d.rptSeq) a.fields.push_back(IntField("RPTSEQ", *d.rptSeq));
  const int copies = d.duplicate ? 2 : 1;
  // Copies are added next to each other at the end; the callers count back from there to attach
  // "TMPExt" to both.
  for (int i = 0; i < copies; ++i) c.answers.push_back(a);
}

// Builds the confirm for acceptance and refusal alike, from the order's fields with the state in
// the context laid over them.
void GatewayTrading::Confirm(Context& c, const std::string& status, const std::string& text, bool withText) {
  const ReceivedOrder& o = c.order;
  // This also silences refusals; the order's summary still says it was refused.
  if (c.d.noConfirm) return;
  if (o.market == kPats) {
    PatsConfirm(c, status, text);
    return;
  }
  // A copy, so that what is set for this report does not leak into the next one.
  std::map<std::string, std::string> v = c.values;
  int layout = 0;
  switch (o.kind) {
    case 4:
    case 5:
      layout = 22009;
      break;
    case 6:
      layout = 22007;
      break;
    default:
      if (o.market == kFutures && c.orderLayout == 21001)
        layout = 21002;
      else if (o.market == kFutures || o.market == kOptions)
        layout = 22002;
      else if (c.session >= 0 && c.session < 7)
        layout = (o.market == kTse ? kTseConfirm : kOtcConfirm)[c.session];
      // Reached for stock orders whose session is unknown, such as a record that could not be
      // decoded; a refusal still needs some layout.
      if (layout == 0) layout = o.market == kTse ? 23004 : o.market == kOtc ? 24004 : 22002;
      break;
  }
  int seq = 0;
  {
    std::scoped_lock lock(mutex_);
    seq = NextSeqLocked();
  }
  v["StatusCode"] = status;
  // Without an ID, as in an early refusal or a quote request, the ID in the order's own record
  // stands.
  if (!c.orderId.empty()) v["OrderID"] = c.orderId;
  // Some stock layouts split the order ID and the broker ID into overlapping
  // fields, rendered after them: keep them in step.
  v["TERM-ID"] = v["OrderID"].substr(0, 1);
  // An ID "A0012" is split into TERM-ID "A" and SEQ-NO "0012". A broker ID "1234" likewise becomes
  // BROKER-NO "123" and BRANCH-NO "4".
  v["SEQ-NO"] = v["OrderID"].size() > 1 ? v["OrderID"].substr(1) : std::string();
  v["BROKER-NO"] = v["BrokerID"].substr(0, 3);
  v["BRANCH-NO"] = v["BrokerID"].size() > 3 ? v["BrokerID"].substr(3, 1) : std::string();
  v["Seq"] = std::to_string(seq);
  v["ProcessTime"] = ProcessTime();
  v["BeforeQty"] = std::to_string(c.before);
  v["AfterQty"] = std::to_string(c.leaves);
  v["MessageType"] = "01";
  std::string record = layouts_.Render(layout, v);
  if (record.size() >= 6) {
    // Characters 0-5 that the futures and options confirm layouts leave undefined.
    auto put = [&](size_t at, const std::string& two) {
      // Values of another length are ignored, since they would move everything behind them.
      if (two.size() == 2) record.replace(at, 2, two);
    };
    // The sub-system and function code are echoed from the order, even an undecodable one; the
    // fixed values apply when the record is too short. Directives override both.
    std::string sub = o.record.size() >= 2 ? o.record.substr(0, 2) : "30";
    // A status request is answered with function code 05 in every market.
    std::string func = o.kind == 7 ? "05" : o.record.size() >= 4 ? o.record.substr(2, 2) : "01";
    put(0, c.d.subSystem.value_or(sub));
    put(2, c.d.functionCode.value_or(func));
    put(4, c.d.messageType.value_or("01"));
  }
  // Keep withText's MSG with refusals only.
  AddReport(c, false, std::move(record), text, withText);
  // Added after AddReport, so it goes into the messages just appended: the last one, or the last
  // two for a duplicate.
  if (c.d.tmpLength && (o.market == kFutures || o.market == kOptions)) {
    const std::string tmp = TmpExt(seq, 0, c.cum, c.d.leavesZero ? 0 : c.leaves, c.before, v["Price"],
                                   v["OrderType"], *c.d.tmpLength);
    const int copies = c.d.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i)
      c.answers[c.answers.size() - 1 - static_cast<size_t>(i)].fields.push_back(TextField("TMPExt", tmp));
  }
}

// Reports one execution and moves the running totals. An order of 10 filled with 4 and then 6 goes
// to leaves 6, cum 4, and then to leaves 0, cum 10.
void GatewayTrading::Fill(Context& c, int quantity) {
  const ReceivedOrder& o = c.order;
  if (o.market == kPats) {
    PatsFill(c, quantity);
    return;
  }
  // Taken before the totals move, because the extension record shows the quantity left on both
  // sides of the fill.
  const int before = c.leaves;
  c.leaves = std::max(0, c.leaves - quantity);
  c.cum += quantity;
  ++c.fills;
  std::map<std::string, std::string> v = c.values;
  int seq = 0;
  int recNo = 0;
  {
    std::scoped_lock lock(mutex_);
    seq = NextSeqLocked();
    recNo = NextRecNoLocked();
  }
  if (!c.orderId.empty()) v["OrderID"] = c.orderId;
  v["Qty"] = std::to_string(quantity);
  v["ProcessTime"] = ProcessTime();
  v["Seq"] = std::to_string(seq);
  int layout = 0;
  if (o.market == kTse || o.market == kOtc) {
    layout = o.market == kTse ? 23007 : 24007;
    v["RecNo"] = std::to_string(recNo);
    // The connection reads a stock fill's price with the decimals of the
    // session that "EXCD" names (1 for "2", else 0), not the order's.
    const int fillSession = c.session == 1 ? 1 : 0;
    v["EXCD"] = fillSession == 1 ? "2" : "0";
    // A lending-session price has 4 decimals and is reduced to 2 here, as its fill is sent with
    // "EXCD" 0.
    v["Price"] = RescaledPrice(v["Price"], StockDecimals(c.session), StockDecimals(fillSession));
    v["Mark"] = " ";
  } else if (c.d.combo) {
    // A combination fill is made from a single-symbol order: two legs with the same symbol, price
    // and quantity on opposite sides.
    layout = 22004;
    v["RecordType"] = "2";
    const std::string side = v["Side"];
    v["LegSymbol1"] = v["Symbol"];
    v["LegSide1"] = side;
    v["LegPrice1"] = v["Price"];
    v["LegQty1"] = std::to_string(quantity);
    v["LegSymbol2"] = v["Symbol"];
    v["LegSide2"] = side == "B" ? "S" : "B";
    v["LegPrice2"] = v["Price"];
    v["LegQty2"] = std::to_string(quantity);
  } else {
    layout = o.market == kFutures && c.orderLayout == 21001 ? 21003 : 22003;
    v["RecordType"] = "1";
  }
  AddReport(c, true, layouts_.Render(layout, v), {}, false);
  if (c.d.tmpLength && (o.market == kFutures || o.market == kOptions)) {
    const std::string tmp = TmpExt(seq, quantity, c.cum, c.d.leavesZero ? 0 : c.leaves, before, v["Price"],
                                   v["OrderType"], *c.d.tmpLength);
    const int copies = c.d.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i)
      c.answers[c.answers.size() - 1 - static_cast<size_t>(i)].fields.push_back(TextField("TMPExt", tmp));
  }
}

// Reports a quantity change, not an execution: cum stays as it is, and the caller passes both
// quantities and updates the leaves itself.
void GatewayTrading::ChangeFill(Context& c, const OrderDirectives::Change& change, int before, int after) {
  const ReceivedOrder& o = c.order;
  if (o.market != kFutures && o.market != kOptions) return;  // TSE and OTC report changes by confirm alone
  std::map<std::string, std::string> v = c.values;
  int seq = 0;
  {
    std::scoped_lock lock(mutex_);
    seq = NextSeqLocked();
  }
  if (!c.orderId.empty()) v["OrderID"] = c.orderId;
  v["RecordType"] = std::string(1, change.kind);
  v["StatusCode"] = change.status;
  v["TransCode"] = std::string(1, change.transCode);
  v["BeforeQty"] = std::to_string(before);
  v["AfterQty"] = std::to_string(after);
  v["ProcessTime"] = ProcessTime();
  v["Seq"] = std::to_string(seq);
  int layout = 22010;
  // Record type '3' has a layout of its own that depends on the order's layout; other types share
  // 22010.
  if (change.kind == '3') layout = o.market == kFutures && c.orderLayout == 21001 ? 21004 : 22005;
  ++c.fills;
  AddReport(c, true, layouts_.Render(layout, v), {}, false);
  if (c.d.tmpLength) {
    const std::string tmp = TmpExt(seq, 0, c.cum, c.d.leavesZero ? 0 : after, before, v["Price"], v["OrderType"],
                                   *c.d.tmpLength);
    const int copies = c.d.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i)
      c.answers[c.answers.size() - 1 - static_cast<size_t>(i)].fields.push_back(TextField("TMPExt", tmp));
  }
}

// Echoes the fields of this body and sets the result on top. Fields from the book are not merged
// in, so a cancel is answered with just what the cancel said.
void GatewayTrading::PatsConfirm(Context& c, const std::string& code, const std::string& text) {
  UFC::NameValueMessage body(kPatsSeparator);
  for (const auto& [name, value] : c.order.fields) body.Set(name.c_str(), value.c_str());
  // The two-digit status becomes four digits: "05" is sent as "0005".
  body.Set("cd", code == "00" ? "0000" : ("00" + code).c_str());
  if (!c.orderId.empty()) body.Set("oid", c.orderId.c_str());
  if (code != "00" && !text.empty()) body.Set("txt", text.c_str());
  const UFC::AnsiString out = body.ToString();
  // The refusal text travels inside the body as "txt", so no separate "MSG" is requested.
  AddReport(c, false, UFC::SafeStr(out), {}, false);
}

// "qty" becomes the quantity of this fill and "cqty" the total so far. For 10 filled as 4 and 6,
// the first report has cqty 4 and clx "N", the second cqty 10 and clx "Y".
void GatewayTrading::PatsFill(Context& c, int quantity) {
  c.leaves = std::max(0, c.leaves - quantity);
  c.cum += quantity;
  ++c.fills;
  UFC::NameValueMessage body(kPatsSeparator);
  for (const auto& [name, value] : c.order.fields) body.Set(name.c_str(), value.c_str());
  body.Set("cd", "0000");
  if (!c.orderId.empty()) body.Set("oid", c.orderId.c_str());
  body.SetInt("qty", quantity);
  body.SetInt("cqty", c.cum);
  body.Set("clx", c.leaves == 0 ? "Y" : "N");
  const UFC::AnsiString out = body.ToString();
  AddReport(c, true, UFC::SafeStr(out), {}, false);
}

// The order of the checks decides the code: session, then a readable record, then the lock, then a
// scripted refusal. A locked user's unreadable record thus gets 94 and not 91. The summary is left
// in o.answer.
std::vector<GatewayAnswer> GatewayTrading::Answer(ReceivedOrder& o, const OrderDirectives& d, AccountState account) {
  // Directives script the answers of a logged-on user only.
  static const OrderDirectives kNoDirectives;
  Context c{o, account == AccountState::kNoSession ? kNoDirectives : d, {}, {}, {}, {}};
  c.values = ToMap(o.fields);
  c.orderLayout = o.layout;
  c.session = o.session;
  const bool pats = o.market == kPats;
  // PATS bodies say their kind in "cmd"; the NID's bits still travel.
  int kind = o.kind;
  // "cmd" 0, 1 and 2 map to kinds 1, 2 and 3. An undecoded body has no usable "cmd" and keeps the
  // kind from the NID.
  if (pats && o.decoded) kind = o.Field("cmd") == "1" ? 2 : o.Field("cmd") == "2" ? 3 : 1;
  const std::string idField = pats ? "oid" : "OrderID";
  const std::string qtyField = pats ? "qty" : "Qty";

  // Draws a PBNO and sends a refusing confirm without touching the book. The lock ends before
  // Confirm, which takes it again.
  auto refuse = [&](const std::string& code, const std::string& text, bool withText) {
    {
      std::scoped_lock lock(mutex_);
      c.pbno = NextPbnoLocked();
    }
    Confirm(c, code, text, withText);
    o.answer = "refused " + code;
  };

  // Reports carry the order's NID, so an order without one gets no answer.
  if (o.nid == 0 && o.error == "no NID") {
    o.answer = "unanswered: no NID";
    return {};
  }
  // "all" would reach every connection through the broker's wildcard.
  if (o.user.empty() || o.user == "all") {
    o.answer = "unanswered: no user to answer under";
    return {};
  }
  // Nobody trades in the name of a user who is not logged on: the user is
  // checked before the record is even read.
  if (account == AccountState::kNoSession) {
    refuse("93", DefaultRefusalText("93"), true);
    o.answer += " (the user has no logged-on session)";
    // Not kept for recovery: the user never sent it, and a flood of them
    // must not push the user's own reports out.
    for (auto& a : c.answers) a.type = -1;
    // The move is explicit because a member of a local object is copied by a plain return.
    return std::move(c.answers);
  }
  if (!o.decoded) {
    refuse("94", DefaultRefusalText("94"), true);
    return std::move(c.answers);
  }
  if (account == AccountState::kLocked) {
    refuse("91", DefaultRefusalText("91"), true);
    return std::move(c.answers);
  }
  if (d.refuse) {
    refuse(d.refuseStatus, d.refuseText, !d.refuseText.empty());
    return std::move(c.answers);
  }
  const std::string status = d.acceptStatus.value_or("00");
  // A missing or negative quantity counts as 0.
  c.qty = std::max(0, ToInt(o.Field(qtyField)));
  // The book compares IDs character by character, so trailing blanks in a PATS body would hide the
  // order.
  const std::string givenId = pats ? Trimmed(o.Field(idField)) : o.Field(idField);

  // Kinds that name an existing order.
  if (kind == 2 || kind == 3 || kind == 7) {
    BookEntry entry;
    bool known = false;
    {
      std::scoped_lock lock(mutex_);
      // Lookup and change happen under one lock, so two requests for the same order cannot both
      // start from the same leaves.
      BookEntry* found = FindLocked(o.user, o.market, givenId);
      if (found == nullptr) {
        c.pbno = NextPbnoLocked();
      } else {
        known = true;
        entry = *found;
        c.before = found->leaves;
        // Kind 2 takes all that is left, kind 3 takes its quantity off: 3 from 10 leaves 7, and 12
        // from 10 leaves 0. Kind 7 only reads.
        if (kind == 2) found->leaves = 0;
        if (kind == 3) found->leaves = std::max(0, found->leaves - c.qty);
        c.leaves = found->leaves;
        c.cum = found->cum;
        // Later reports keep the PBNO of the original order; a new one is drawn just for an
        // unknown order.
        c.pbno = found->pbno;
      }
      c.orderId = givenId;
    }
    if (!known) {
      // Calls Confirm directly because the PBNO was already drawn above; refuse would draw a
      // second one.
      Confirm(c, "05", DefaultRefusalText("05"), true);
      o.answer = "refused 05";
      return std::move(c.answers);
    }
    // Later reports of the order carry the new order's fields, with what this
    // record says on top.
    for (const auto& [name, value] : entry.fields)
      if (c.values.find(name) == c.values.end()) c.values[name] = value;
    c.orderLayout = entry.layout != 0 ? entry.layout : c.orderLayout;
    Confirm(c, status, {}, false);
    // PATS orders and status requests end with the confirm. The book has changed by now, so noFill
    // suppresses the report and not the change.
    if (!pats && kind != 7 && !d.noFill) {
      if (d.change) {
        ChangeFill(c, *d.change, c.before, c.leaves);
      } else if (kind == 2) {
        ChangeFill(c, OrderDirectives::Change{'3', "00", '3'}, c.before, c.leaves);
      } else {
        ChangeFill(c, OrderDirectives::Change{'2', "00", '3'}, c.before, c.leaves);
      }
    }
    o.answer = "accepted " + status + (c.fills > 0 ? ", " + std::to_string(c.fills) + " fill(s)" : "");
    return std::move(c.answers);
  }

  // New orders, quotes and quote requests.
  {
    std::scoped_lock lock(mutex_);
    c.pbno = NextPbnoLocked();
    // An ID of zeros and blanks, such as "00000", counts as none and gets the next number; any
    // other ID is kept as the client sent it.
    const bool unassigned = givenId.empty() || givenId.find_first_not_of("0 ") == std::string::npos;
    // Kind 6 carries no order ID at all.
    c.orderId = (kind == 6) ? std::string() : unassigned ? NextOrderIdLocked() : givenId;
  }
  if (kind == 1) {
    // Set before the confirm, so an order for 10 is confirmed with BeforeQty 0 and AfterQty 10.
    c.leaves = c.qty;
    c.before = 0;
  }
  Confirm(c, status, {}, false);
  if (kind == 1) {
    // The first directive that applies wins: a change, a zero fill, a list of fills, and otherwise
    // one fill of the whole quantity.
    if (!d.noFill) {
      if (d.change) {
        // TransCode '2' halves the order, rounding down (7 becomes 3); any other code takes it to
        // 0.
        const int after = d.change->transCode == '2' ? c.leaves / 2 : 0;
        ChangeFill(c, *d.change, c.leaves, after);
        c.leaves = after;
      } else if (d.zeroFill) {
        Fill(c, 0);
      } else if (d.fills) {
        // Each fill is capped at what is left: 6 and 6 on an order for 10 report 6 and 4. Further
        // entries are still sent, with quantity 0.
        for (int q : *d.fills) Fill(c, std::min(q, c.leaves));
      } else if (c.leaves > 0) {
        Fill(c, c.leaves);
      }
    }
    // New orders are booked even when fully filled, so that a later cancel finds them and is not
    // refused with 05. As the answers are returned after this, a client reacting to its confirm
    // finds the order in place.
    BookEntry entry;
    entry.fields = ToMap(o.fields);
    entry.pbno = c.pbno;
    entry.layout = o.layout;
    entry.session = o.session;
    entry.qty = c.qty;
    entry.leaves = c.leaves;
    entry.cum = c.cum;
    std::scoped_lock lock(mutex_);
    AddLocked(o.user, o.market, c.orderId, std::move(entry));
  }
  o.answer = "accepted " + status + (c.fills > 0 ? ", " + std::to_string(c.fills) + " fill(s)" : "");
  return std::move(c.answers);
}

// Sends newsCount items, with INDEX counting from 1. A request without a user, or under "all",
// gets none.
std::vector<GatewayAnswer> GatewayTrading::AnswerNews(const BusMessage& request) const {
  const OrderDirectives d = OrderDirectives::Parse(request.Text("DATA"));
  const std::string func = request.Text("FUNC", "NEWS");
  const int32_t uid = request.Int("UID", 0);
  std::vector<GatewayAnswer> out;
  if (request.object.empty() || request.object == "all") return out;
  for (int i = 1; i <= d.newsCount; ++i) {
    GatewayAnswer a;
    a.subject = "NEWS.RESPONSE";
    a.object = request.object;
    a.delay = d.delay;
    a.fields.push_back(TextField("DATA", "News item " + std::to_string(i) + " of " + std::to_string(d.newsCount)));
    a.fields.push_back(TextField("FUNC", func));
    a.fields.push_back(IntField("UID", uid));
    // Bare items leave out COUNT and INDEX, so the receiver cannot tell how many belong together.
    if (!d.newsBare) {
      a.fields.push_back(IntField("COUNT", d.newsCount));
      a.fields.push_back(IntField("INDEX", i));
    }
    out.push_back(std::move(a));
  }
  return out;
}

// Keeps a report for Replay. Type -1, set for users without a session, and PATS reports are passed
// over.
void GatewayTrading::Remember(const GatewayAnswer& report) {
  if (report.type < 0 || report.market < kFutures || report.market > kOtc) return;
  size_t bytes = sizeof(Kept) + report.subject.size() + report.object.size() + report.user.size();
  for (const Field& f : report.fields) bytes += sizeof f + f.name.size() + f.text.size();
  std::scoped_lock lock(mutex_);
  // The time stored is when the report was remembered, not the ProcessTime inside it; Replay
  // selects by this one.
  kept_.push_back(Kept{report, Now().hhmmss, bytes});
  keptBytes_ += bytes;
  // As in the book, the oldest go first, and one report stays even if it exceeds the byte limit
  // alone.
  while (kept_.size() > reportCapacity_ || (keptBytes_ > maxBytes_ && kept_.size() > 1)) {
    keptBytes_ -= kept_.front().bytes;
    kept_.pop_front();
  }
}

// Returns copies of the matching reports, oldest first, and leaves the kept ones in place so they
// can be recovered again.
std::vector<GatewayAnswer> GatewayTrading::Replay(const RecoverQuery& q) const {
  std::vector<GatewayAnswer> out;
  std::scoped_lock lock(mutex_);
  for (const auto& k : kept_) {
    const GatewayAnswer& r = k.report;
    if (!q.allUsers && r.user != q.user) continue;
    // Type 2 asks for both kinds, 0 for confirms, and any other value for fills.
    if (q.type != 2 && (q.type == 0) != (r.type == 0)) continue;
    // Market 4 stands for all markets here; it cannot clash with PATS, whose reports are not kept.
    if (q.market != 4 && r.market != q.market) continue;
    // Both ends are included. A range whose begin is later than its end, as across midnight,
    // matches nothing.
    if (k.hhmmss < q.begin || k.hhmmss > q.end) continue;
    // MARKET and TYPE go onto the copy, so repeated recoveries do not pile them up on the kept
    // report.
    GatewayAnswer a = r;
    a.fields.push_back(IntField("MARKET", r.market));
    a.fields.push_back(IntField("TYPE", r.type));
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace gateway
