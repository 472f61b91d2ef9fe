// The simulator's trading side without the bus: order records rendered with
// the layouts the order connection uses, the answers read back with the
// layouts the connection parses them with.
#include "gateway/GatewayLayouts.h"
#include "gateway/GatewayTrading.h"
#include "gateway/OrderDirectives.h"

#include <gtest/gtest.h>

#include <set>

using namespace gateway;

namespace {

const GatewayLayouts& L() { return GatewayLayouts::Shared(); }

BusMessage OrderMessage(const std::string& subject, const std::string& object, const std::string& record,
                        int32_t nid) {
  BusMessage m;
  m.subject = subject;
  m.object = object;
  m.fields = {TextField("ORDER", record), IntField("NID", nid), TextField("ID", object.substr(0, object.find(',')))};
  return m;
}

std::map<std::string, std::string> Decoded(int layout, const std::string& record) {
  RecordFields fields;
  EXPECT_TRUE(L().Decode(layout, record, fields)) << layout;
  std::map<std::string, std::string> m;
  for (auto& [n, v] : fields) m[n] = v;
  return m;
}

// A futures order as the connection renders it (Create: FUT_R010).
std::string FuturesOrder(const std::string& function, const std::string& orderId = "00000", int qty = 3,
                         int layout = 21001) {
  return L().Render(layout, {{"FunctionCode", function}, {"MessageTime", "101010"}, {"OrderID", orderId},
                             {"Account", "1234567"}, {"Symbol", "TXFL6"}, {"MaturityMonthYear", "202612"},
                             {"Side", "B"}, {"OrderType", "L"}, {"Price", "1234500"}, {"Qty", std::to_string(qty)},
                             {"TimeInForce", "R"}, {"OpenOffsetFlag", "0"}});
}

std::string TseOrder(int renderLayout, const std::string& function, const std::string& orderId = "00000",
                     int qty = 5) {
  return L().Render(renderLayout, {{"FunctionCode", function}, {"MessageTime", "101010"}, {"OrderID", orderId},
                                   {"Account", "7654321"}, {"Symbol", "2330"}, {"Price", "5805"},
                                   {"Qty", std::to_string(qty)}, {"Side", "S"}});
}

std::string Record(const GatewayAnswer& a) {
  for (const auto& f : a.fields)
    if (f.name == "CONFIRM_ORDER" || f.name == "FILL_ORDER") return f.text;
  return {};
}

const Field* FieldOf(const GatewayAnswer& a, const std::string& name) {
  for (const auto& f : a.fields)
    if (f.name == name) return &f;
  return nullptr;
}

struct Run {
  ReceivedOrder order;
  std::vector<GatewayAnswer> answers;
};

Run Send(GatewayTrading& t, const std::string& subject, const std::string& object, const std::string& record,
         int32_t nid, AccountState account, const std::string& script = "") {
  Run r;
  r.order = t.Decode(OrderMessage(subject, object, record, nid));
  r.order.directives = r.order.data.empty() ? script : r.order.data;
  r.answers = t.Answer(r.order, OrderDirectives::Parse(r.order.directives), account);
  return r;
}
Run Send(GatewayTrading& t, const std::string& subject, const std::string& object, const std::string& record,
         int32_t nid, bool locked = false, const std::string& script = "") {
  return Send(t, subject, object, record, nid, locked ? AccountState::kLocked : AccountState::kOpen, script);
}

TEST(OrderDirectives, ParsesEachDirectiveAndIgnoresTheClientsOwnText) {
  auto d = OrderDirectives::Parse(" X1 ;REFUSE=97/Risk limit, sorry; ACCEPT=32;FILLS=1/2/0;ZEROFILL;COMBO;"
                                  "CHANGE=2/05/4;DUP;TMP=10;LEAVES0;RPTSEQ=42;CKEY=A1,zz;SUB=96;FUNC=05;MT=02;"
                                  "TRUNC=20;TRUNCFILL=30;DELAY=250;NEWS=3;NEWSBARE;NOCONFIRM;NOFILL");
  EXPECT_TRUE(d.refuse);
  EXPECT_EQ(d.refuseStatus, "97");
  EXPECT_EQ(d.refuseText, "Risk limit, sorry");
  EXPECT_EQ(d.acceptStatus, "32");
  EXPECT_EQ(d.fills, (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(d.zeroFill && d.combo && d.duplicate && d.leavesZero && d.newsBare && d.noConfirm && d.noFill);
  ASSERT_TRUE(d.change);
  EXPECT_EQ(d.change->transCode, '2');
  EXPECT_EQ(d.change->status, "05");
  EXPECT_EQ(d.change->kind, '4');
  EXPECT_EQ(d.tmpLength, 10);
  EXPECT_EQ(d.rptSeq, 42);
  EXPECT_EQ(d.ckey, "A1,zz");
  EXPECT_EQ(d.subSystem, "96");
  EXPECT_EQ(d.functionCode, "05");
  EXPECT_EQ(d.messageType, "02");
  EXPECT_EQ(d.truncConfirm, 20);
  EXPECT_EQ(d.truncFill, 30);
  EXPECT_EQ(d.delay.count(), 250);
  EXPECT_EQ(d.newsCount, 3);
  EXPECT_TRUE(d.invalid.empty());
  EXPECT_EQ(OrderDirectives::Parse("TMP").tmpLength, 91);
}

TEST(OrderDirectives, BadValuesAreListedAndChangeNothing) {
  const char* bad[] = {"REFUSE",   "REFUSE=9",  "REFUSE=abc", "ACCEPT=05", "FILLS=",   "FILLS=1/x",
                       "FILLS=1/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1/1", "CHANGE=22", "CHANGE=2/5",
                       "CHANGE=2/05/5", "TMP=92", "TRUNC=-1", "DELAY=60001", "NEWS=101", "SUB=9a", "DUP=1",
                       "RPTSEQ=1234567890"};
  for (const char* text : bad) {
    const auto d = OrderDirectives::Parse(text);
    EXPECT_EQ(d.invalid.size(), 1u) << text;
    EXPECT_TRUE(d.applied.empty()) << text;
    EXPECT_FALSE(d.refuse || d.fills || d.change || d.tmpLength || d.truncConfirm || d.duplicate) << text;
  }
  EXPECT_TRUE(OrderDirectives::Parse("refuse=97;Dup;").applied.empty());  // names are exact
}

TEST(GatewayDecode, ChoosesTheLayoutByMarketKindLengthAndSubSystem) {
  GatewayTrading t;
  struct Case {
    const char* subject;
    std::string record;
    int32_t nid;
    int layout;
    int session;
  } cases[] = {
      {"TO.DMX.FUT", FuturesOrder("01"), 41, 21001, -1},
      {"TO.DMX.FUT", FuturesOrder("01", "00000", 3, 22001), 41, 22001, -1},
      {"TO.DMX.OPT", FuturesOrder("01", "00000", 3, 22001), 41, 22001, -1},
      {"TO.DMX.FUT", L().Render(22008, {{"Symbol", "TXO"}}), 44, 22008, -1},
      {"TO.DMX.OPT", L().Render(22008, {{"Symbol", "TXO"}}), 45, 22008, -1},
      {"TO.DMX.OPT", L().Render(22006, {{"Symbol", "TXO"}}), 46, 22006, -1},
      {"TO.TSE", TseOrder(23001, "01"), 41, 23001, 0},
      {"TO.TSE", TseOrder(23002, "01"), 41, 23002, 1},
      {"TO.TSE", TseOrder(23003, "01"), 41, 23003, 2},
      {"TO.TSE", TseOrder(23008, "01"), 41, 23008, 3},
      {"TO.TSE", TseOrder(23010, "01"), 41, 23010, 4},
      {"TO.TSE", TseOrder(23012, "01"), 41, 23012, 5},
      {"TO.TSE", TseOrder(23014, "01"), 41, 23014, 6},
      {"TO.OTC", TseOrder(24001, "01"), 41, 24001, 0},
      {"TO.OTC", TseOrder(24002, "01"), 41, 24002, 1},
      {"TO.OTC", TseOrder(24012, "01"), 47, 24012, 6},
  };
  for (const auto& tc : cases) {
    const auto o = t.Decode(OrderMessage(tc.subject, "A1", tc.record, tc.nid));
    EXPECT_TRUE(o.decoded) << tc.subject << " " << tc.layout << ": " << o.error;
    EXPECT_EQ(o.layout, tc.layout) << tc.subject;
    EXPECT_EQ(o.session, tc.session) << tc.layout;
    EXPECT_EQ(o.kind, tc.nid & 7);
  }
  const auto o = t.Decode(OrderMessage("TO.DMX.FUT", "A1,X1,Y", FuturesOrder("01"), 41));
  EXPECT_EQ(o.user, "A1");
  EXPECT_EQ(o.data, "X1,Y");
  EXPECT_EQ(o.Field("Symbol"), "TXFL6  ");
  EXPECT_EQ(o.Field("Qty"), "0003");
}

TEST(GatewayDecode, RecordsItCannotReadAreRefusedWith94NeverAnsweredWithGarbage) {
  GatewayTrading t;
  struct Case {
    const char* subject;
    std::vector<Field> fields;
  } cases[] = {
      {"TO.DMX.FUT", {TextField("ORDER", FuturesOrder("01").substr(0, 60)), IntField("NID", 41)}},
      {"TO.DMX.FUT", {TextField("ORDER", FuturesOrder("01") + "xx"), IntField("NID", 41)}},
      {"TO.DMX.FUT", {TextField("ORDER", ""), IntField("NID", 41)}},
      {"TO.DMX.FUT", {IntField("ORDER", 5), IntField("NID", 41)}},
      {"TO.DMX.FUT", {TextField("ORDER", FuturesOrder("01")), IntField("NID", 40)}},  // kind 0
      {"TO.TSE", {TextField("ORDER", "99" + TseOrder(23001, "01").substr(2)), IntField("NID", 41)}},
      {"TO.OTC", {TextField("ORDER", TseOrder(23008, "01")), IntField("NID", 41)}},  // 70: no OTC layout
      {"TO.PATS", {TextField("ORDER", "garbage|||==="), IntField("NID", 41)}},
      {"TO.DMX.OPT", {TextField("ORDER", std::string(75, '\0')), IntField("NID", 41)}},
  };
  for (const auto& tc : cases) {
    BusMessage m;
    m.subject = tc.subject;
    m.object = "A1";
    m.fields = tc.fields;
    auto o = t.Decode(m);
    const auto answers = t.Answer(o, {}, AccountState::kOpen);
    if (o.decoded) {  // the all-NUL record fits its layout; it is answered like any other
      EXPECT_FALSE(answers.empty());
      continue;
    }
    EXPECT_FALSE(o.error.empty());
    ASSERT_EQ(answers.size(), 1u) << tc.subject << " " << o.error;
    EXPECT_EQ(o.answer, "refused 94");
    if (std::string(tc.subject) != "TO.PATS") {
      const std::string rec = Record(answers[0]);
      ASSERT_GE(rec.size(), 14u);
      EXPECT_EQ(rec.substr(12, 2), "94") << rec;
      ASSERT_NE(FieldOf(answers[0], "MSG"), nullptr);
    }
  }
  // Nothing is ever answered under "all" (every connection would get it) or no user.
  for (const char* object : {"all", "all,X1", ",X1", ""}) {
    auto r = Send(t, "TO.DMX.FUT", object, FuturesOrder("01"), 41);
    EXPECT_TRUE(r.answers.empty()) << object;
  }
  // Without a NID nothing can be answered.
  BusMessage m;
  m.subject = "TO.DMX.FUT";
  m.object = "A1";
  m.fields = {TextField("ORDER", FuturesOrder("01"))};
  auto o = t.Decode(m);
  EXPECT_TRUE(t.Answer(o, {}, AccountState::kOpen).empty());
}

TEST(GatewayAnswerTest, NewFuturesOrderGetsAnEchoingConfirmAndAFullFill) {
  GatewayTrading t;
  const auto r = Send(t, "TO.DMX.FUT", "A1", FuturesOrder("01"), 41);
  ASSERT_EQ(r.answers.size(), 2u);
  const auto& confirm = r.answers[0];
  EXPECT_EQ(confirm.subject, "CONFIRM.FUT");
  EXPECT_EQ(confirm.object, "A1");
  std::vector<std::string> names;
  for (const auto& f : confirm.fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"CONFIRM_ORDER", "NID", "KEY", "PBNO", "PVC"}));
  EXPECT_EQ(FieldOf(confirm, "NID")->number, 41);
  EXPECT_EQ(FieldOf(confirm, "KEY")->text, "A1");
  const std::string rec = Record(confirm);
  ASSERT_EQ(rec.size(), 90u);
  EXPECT_EQ(rec.substr(0, 6), "300101");  // sub-system, function code, message type
  auto c = Decoded(21002, rec);
  EXPECT_EQ(c["StatusCode"], "00");
  EXPECT_NE(c["OrderID"], "00000");
  EXPECT_EQ(c["Symbol"], "TXFL6  ");
  EXPECT_EQ(c["Price"], "01234500");
  EXPECT_EQ(c["Qty"], "0003");
  EXPECT_EQ(c["AfterQty"], "0003");
  EXPECT_NE(c["Seq"], "00000000");

  const auto& fill = r.answers[1];
  EXPECT_EQ(fill.subject, "FILL.FUT");
  EXPECT_EQ(FieldOf(fill, "PBNO")->text, FieldOf(confirm, "PBNO")->text);
  const std::string frec = Record(fill);
  ASSERT_EQ(frec.size(), 78u);
  auto f = Decoded(21003, frec);
  EXPECT_EQ(f["RecordType"], "1");
  EXPECT_EQ(f["OrderID"], c["OrderID"]);
  EXPECT_EQ(f["Qty"], "0003");
  EXPECT_EQ(f["Price"], "01234500");
  EXPECT_NE(f["Seq"], c["Seq"]);
  EXPECT_EQ(t.Leaves("A1", kFutures, c["OrderID"]), 0);
  EXPECT_EQ(r.order.answer, "accepted 00, 1 fill(s)");
}

TEST(GatewayAnswerTest, ASecondConnectionKindAnswersInTheOptionsLayouts) {
  GatewayTrading t;
  const auto r = Send(t, "TO.DMX.FUT", "A1", FuturesOrder("01", "00000", 2, 22001), 41);
  ASSERT_EQ(r.answers.size(), 2u);
  EXPECT_EQ(Record(r.answers[0]).size(), 99u);
  EXPECT_EQ(Decoded(22002, Record(r.answers[0]))["StatusCode"], "00");
  EXPECT_EQ(Decoded(22003, Record(r.answers[1]))["Qty"], "0002");
}

TEST(GatewayAnswerTest, CancelReplaceAndStatusWorkOnTheBookAndUnknownOrdersGet05) {
  GatewayTrading t;
  auto first = Send(t, "TO.DMX.FUT", "A1,FILLS=1", FuturesOrder("01", "00000", 10), 41);
  ASSERT_EQ(first.answers.size(), 2u);
  const std::string id = Decoded(21002, Record(first.answers[0]))["OrderID"];
  const std::string pbno = FieldOf(first.answers[0], "PBNO")->text;
  EXPECT_EQ(t.Leaves("A1", kFutures, id), 9);

  auto replace = Send(t, "TO.DMX.FUT", "A1", FuturesOrder("02", id, 4), 43);
  ASSERT_EQ(replace.answers.size(), 2u);
  EXPECT_EQ(FieldOf(replace.answers[0], "PBNO")->text, pbno);
  auto rc = Decoded(21004, Record(replace.answers[1]));
  EXPECT_EQ(rc["RecordType"], "3");
  EXPECT_EQ(rc["TransCode"], "2");
  EXPECT_EQ(rc["BeforeQty"], "0009");
  EXPECT_EQ(rc["AfterQty"], "0005");
  EXPECT_EQ(rc["StatusCode"], "00");

  auto status = Send(t, "TO.DMX.FUT", "A1", FuturesOrder("05", id, 0), 47);
  ASSERT_EQ(status.answers.size(), 1u);
  EXPECT_EQ(Record(status.answers[0]).substr(2, 2), "05");
  EXPECT_EQ(Decoded(21002, Record(status.answers[0]))["AfterQty"], "0005");

  auto cancel = Send(t, "TO.DMX.FUT", "A1", FuturesOrder("03", id, 0), 42);
  ASSERT_EQ(cancel.answers.size(), 2u);
  auto cc = Decoded(21004, Record(cancel.answers[1]));
  EXPECT_EQ(cc["TransCode"], "3");
  EXPECT_EQ(cc["BeforeQty"], "0005");
  EXPECT_EQ(cc["AfterQty"], "0000");
  EXPECT_EQ(t.Leaves("A1", kFutures, id), 0);

  // Another user's order, or one never sent: "no such order".
  for (const auto& [object, orderId] : {std::pair<std::string, std::string>{"B2", id}, {"A1", "ZZZZZ"}}) {
    auto unknown = Send(t, "TO.DMX.FUT", object, FuturesOrder("03", orderId, 0), 42);
    ASSERT_EQ(unknown.answers.size(), 1u);
    EXPECT_EQ(Decoded(21002, Record(unknown.answers[0]))["StatusCode"], "05");
    EXPECT_NE(FieldOf(unknown.answers[0], "MSG"), nullptr);
  }
}

TEST(GatewayAnswerTest, ALockedUserIsRefusedWith91WhateverTheKind) {
  GatewayTrading t;
  for (int32_t nid : {41, 42, 43, 47}) {
    auto r = Send(t, "TO.DMX.FUT", "A1", FuturesOrder("01"), nid, true);
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(Decoded(21002, Record(r.answers[0]))["StatusCode"], "91");
    EXPECT_EQ(FieldOf(r.answers[0], "MSG")->text, "Account Executive locked");
  }
  auto tse = Send(t, "TO.TSE", "A1", TseOrder(23001, "02"), 41, true);
  ASSERT_EQ(tse.answers.size(), 1u);
  EXPECT_EQ(Decoded(23004, Record(tse.answers[0]))["StatusCode"], "91");
}

TEST(GatewayAnswerTest, AUserWithoutASessionIsRefused93InTheReplyLayoutOfEveryKindAndNothingChanges) {
  GatewayTrading t;
  auto placed = Send(t, "TO.DMX.FUT", "A1,NOFILL", FuturesOrder("01"), 41);
  const std::string id = Decoded(21002, Record(placed.answers[0]))["OrderID"];
  ASSERT_EQ(t.Leaves("A1", kFutures, id), 3);
  const std::string quote = L().Render(22008, {{"FunctionCode", "1"}, {"Symbol", "TXO12000L6"}, {"BidPrice", "10500"},
                                               {"BidQty", "2"}});
  const struct {
    const char* label;
    const char* subject;
    std::string record;
    int32_t nid;
    int reply;  // the confirm layout; 0 for a PATS body
  } cases[] = {
      {"new order", "TO.DMX.FUT", FuturesOrder("01"), 41, 21002},
      {"cancel", "TO.DMX.FUT", FuturesOrder("03", id, 0), 42, 21002},
      {"replace", "TO.DMX.FUT", FuturesOrder("02", id, 1), 43, 21002},
      {"status request", "TO.DMX.FUT", FuturesOrder("05", id, 0), 47, 21002},
      {"stock order", "TO.TSE", TseOrder(23001, "01"), 41, 23004},
      {"quote", "TO.DMX.OPT", quote, 44, 22009},
      {"quote request", "TO.DMX.OPT", L().Render(22006, {{"Symbol", "TXO12000L6"}}), 46, 22007},
      {"PATS order", "TO.PATS", "cmd=0|oid=|acc=ACC1|sym=ES|qty=2|px=1.5|bs=B|", 41, 0},
      {"undecodable record", "TO.DMX.FUT", "garbage", 41, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.label);
    auto r = Send(t, tc.subject, "A1,FILLS=1/1;DUP", tc.record, tc.nid, AccountState::kNoSession);
    ASSERT_EQ(r.answers.size(), 1u) << "one refusal, no fill";
    EXPECT_EQ(r.answers[0].subject.rfind("CONFIRM.", 0), 0u) << r.answers[0].subject;
    EXPECT_EQ(r.answers[0].object, "A1");
    EXPECT_EQ(r.order.answer.rfind("refused 93", 0), 0u) << r.order.answer;
    const std::string rec = Record(r.answers[0]);
    if (tc.reply != 0) {
      EXPECT_EQ(rec.size(), static_cast<size_t>(L().LineLength(tc.reply))) << rec;
      EXPECT_EQ(Decoded(tc.reply, rec)["StatusCode"], "93") << rec;
      EXPECT_EQ(FieldOf(r.answers[0], "MSG")->text, "Account Executive not found");
    } else if (std::string(tc.subject) == "TO.PATS") {
      EXPECT_NE(rec.find("cd=0093|"), std::string::npos) << rec;
    } else {
      EXPECT_EQ(rec.substr(12, 2), "93") << rec;
    }
  }
  EXPECT_EQ(t.Leaves("A1", kFutures, id), 3) << "the cancel and the replace changed nothing";
  EXPECT_EQ(t.Leaves("A1", kFutures, "00002"), -1) << "no order was booked";
  for (const auto& tc : cases) {  // were they sent, none would be kept for recovery
    auto r = Send(t, tc.subject, "A1", tc.record, tc.nid, AccountState::kNoSession);
    for (const auto& a : r.answers) t.Remember(a);
  }
  RecoverQuery all;
  all.user = "A1";
  EXPECT_EQ(t.Replay(all).size(), 0u);
}

TEST(GatewayAnswerTest, LendingSessionFillsCarryThePriceInTheDecimalsTheFillIsReadWith) {
  GatewayTrading t;
  // Session 4 orders carry 4 decimals; their fills ("EXCD" 0) are read with 2.
  const struct {
    const char* subject;
    int render, confirm, fill;
    const char* price;
    const char* confirmPrice;
    const char* fillPrice;
  } cases[] = {
      {"TO.TSE", 23010, 23011, 23007, "580500", "0580500", "005805"},
      {"TO.OTC", 24008, 24009, 24007, "580500", "0580500", "005805"},
      {"TO.TSE", 23010, 23011, 23007, "580550", "0580550", "005806"},  // to the nearest, halves up
      {"TO.TSE", 23010, 23011, 23007, "580549", "0580549", "005805"},
      {"TO.TSE", 23010, 23011, 23007, "9999999", "9999999", "100000"},
      {"TO.TSE", 23001, 23004, 23007, "5805", "005805", "005805"},  // session 0: as it is
      {"TO.OTC", 24002, 24005, 24007, "5805", "005805", "005805"},  // session 1: as it is
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::to_string(tc.render) + " " + tc.price);
    const std::string order = L().Render(tc.render, {{"FunctionCode", "01"}, {"Account", "7654321"}, {"Symbol", "2330"},
                                                     {"Price", tc.price}, {"Qty", "2"}, {"Side", "B"}});
    auto r = Send(t, tc.subject, "S1", order, 41);
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(Decoded(tc.confirm, Record(r.answers[0]))["Price"], tc.confirmPrice);
    EXPECT_EQ(Decoded(tc.fill, Record(r.answers[1]))["Price"], tc.fillPrice);
  }
}

TEST(GatewayAnswerTest, DirectivesShapeTheAnswers) {
  GatewayTrading t;
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,REFUSE=97/Risk", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(Decoded(21002, Record(r.answers[0]))["StatusCode"], "97");
    EXPECT_EQ(FieldOf(r.answers[0], "MSG")->text, "Risk");
    EXPECT_EQ(FieldOf(r.answers[0], "KEY")->text, "A1,REFUSE=97/Risk");
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,REFUSE=16", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(FieldOf(r.answers[0], "MSG"), nullptr);
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,ACCEPT=32;NOFILL", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(Decoded(21002, Record(r.answers[0]))["StatusCode"], "32");
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,FILLS=1/5/9", FuturesOrder("01", "00000", 4), 41);
    ASSERT_EQ(r.answers.size(), 4u);
    EXPECT_EQ(Decoded(21003, Record(r.answers[1]))["Qty"], "0001");
    EXPECT_EQ(Decoded(21003, Record(r.answers[2]))["Qty"], "0003");  // cut to what is left
    EXPECT_EQ(Decoded(21003, Record(r.answers[3]))["Qty"], "0000");
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,ZEROFILL", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(Decoded(21003, Record(r.answers[1]))["Qty"], "0000");
  }
  {
    auto r = Send(t, "TO.DMX.OPT", "A1,COMBO", FuturesOrder("01", "00000", 2, 22001), 41);
    ASSERT_EQ(r.answers.size(), 2u);
    const std::string rec = Record(r.answers[1]);
    EXPECT_EQ(rec[0], '2');
    auto m = Decoded(22004, rec);
    EXPECT_EQ(m["LegSide1"], "B");
    EXPECT_EQ(m["LegSide2"], "S");
    EXPECT_EQ(m["LegQty2"], "0002");
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,CHANGE=3/05/4", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 2u);
    auto m = Decoded(22010, Record(r.answers[1]));
    EXPECT_EQ(m["RecordType"], "4");
    EXPECT_EQ(m["StatusCode"], "05");
    EXPECT_EQ(m["TransCode"], "3");
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,DUP;TMP;RPTSEQ=7;CKEY=A1,other", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 4u);
    EXPECT_EQ(Record(r.answers[0]), Record(r.answers[1]));
    EXPECT_EQ(Record(r.answers[2]), Record(r.answers[3]));
    ASSERT_NE(FieldOf(r.answers[2], "TMPExt"), nullptr);
    const std::string tmp = FieldOf(r.answers[2], "TMPExt")->text;
    EXPECT_EQ(tmp.size(), 91u);
    EXPECT_EQ(tmp.substr(14, 4), "0003");  // last quantity
    EXPECT_EQ(tmp.substr(18, 4), "0003");  // cumulative
    EXPECT_EQ(tmp.substr(22, 4), "0000");  // leaves
    EXPECT_EQ(FieldOf(r.answers[0], "RPTSEQ")->number, 7);
    EXPECT_EQ(FieldOf(r.answers[0], "CKEY")->text, "A1,other");
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,TMP=10;LEAVES0;FILLS=1", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(FieldOf(r.answers[1], "TMPExt")->text.size(), 10u);
    auto full = Send(t, "TO.DMX.FUT", "A1,TMP;LEAVES0;FILLS=1", FuturesOrder("01"), 41);
    EXPECT_EQ(FieldOf(full.answers[1], "TMPExt")->text.substr(22, 4), "0000");
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,TRUNC=20;TRUNCFILL=8;FUNC=05;MT=03;SUB=31", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(Record(r.answers[0]), Record(r.answers[0]).substr(0, 20));
    EXPECT_EQ(Record(r.answers[0]).size(), 20u);
    EXPECT_EQ(Record(r.answers[0]).substr(0, 6), "310503");
    EXPECT_EQ(Record(r.answers[1]).size(), 8u);
  }
  {
    auto r = Send(t, "TO.DMX.FUT", "A1,DELAY=250;NOCONFIRM", FuturesOrder("01"), 41);
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(r.answers[0].subject, "FILL.FUT");
    EXPECT_EQ(r.answers[0].delay.count(), 250);
  }
  {
    auto r = Send(t, "TO.OTC", "A1,SUB=96;NOFILL", TseOrder(24001, "01"), 41);
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(Record(r.answers[0]).substr(0, 2), "96");
  }
  // Kinds without DATA take the script's text.
  auto scripted = Send(t, "TO.DMX.OPT", "A1", L().Render(22006, {{"Symbol", "TXO"}}), 46, false, "REFUSE=33");
  ASSERT_EQ(scripted.answers.size(), 1u);
  EXPECT_EQ(Decoded(22007, Record(scripted.answers[0]))["StatusCode"], "33");
}

TEST(GatewayAnswerTest, StockOrdersAnswerInTheSessionsConfirmLayoutAndTheStockFill) {
  GatewayTrading t;
  struct Case {
    const char* subject;
    int render, confirm, fill;
    const char* excd;
  } cases[] = {{"TO.TSE", 23001, 23004, 23007, "0"}, {"TO.TSE", 23002, 23005, 23007, "2"},
               {"TO.TSE", 23012, 23013, 23007, "0"}, {"TO.OTC", 24001, 24004, 24007, "0"},
               {"TO.OTC", 24002, 24005, 24007, "2"}, {"TO.OTC", 24010, 24011, 24007, "0"}};
  std::set<std::string> seqs, recNos;
  for (const auto& tc : cases) {
    auto r = Send(t, tc.subject, "S1", TseOrder(tc.render, "02"), 41);
    ASSERT_EQ(r.answers.size(), 2u) << tc.render;
    EXPECT_EQ(FieldOf(r.answers[0], "PHOST")->text, "qxgateway");
    const std::string rec = Record(r.answers[0]);
    EXPECT_EQ(rec.size(), static_cast<size_t>(L().LineLength(tc.confirm)));
    auto c = Decoded(tc.confirm, rec);
    EXPECT_EQ(c["SubSystem"], L().DefaultOf(tc.render, "SubSystem"));
    EXPECT_EQ(c["FunctionCode"], "02");
    EXPECT_EQ(c["StatusCode"], "00");
    EXPECT_NE(c["OrderID"], "00000");
    EXPECT_EQ(std::stoi(c["AfterQty"]), 5);
    auto f = Decoded(tc.fill, Record(r.answers[1]));
    EXPECT_EQ(f["EXCD"], tc.excd) << tc.render;
    EXPECT_EQ(f["OrderID"], c["OrderID"]);
    const bool sided = L().Find(tc.render)->Schema().Find("Side") != nullptr;
    EXPECT_EQ(f["Side"], sided ? "S" : " ") << tc.render;
    EXPECT_EQ(std::stoi(f["Qty"]), 5);
    EXPECT_TRUE(seqs.insert(f["Seq"]).second);
    EXPECT_TRUE(recNos.insert(f["RecNo"]).second);
  }
  // A status request is answered with function code 05 whatever the session's code.
  auto r0 = Send(t, "TO.TSE", "S1", TseOrder(23008, "01"), 41);
  const std::string id0 = Decoded(23009, Record(r0.answers[0]))["OrderID"];
  auto status = Send(t, "TO.TSE", "S1", TseOrder(23008, "04", id0, 0), 47);
  ASSERT_EQ(status.answers.size(), 1u);
  EXPECT_EQ(Decoded(23009, Record(status.answers[0]))["FunctionCode"], "05");
  // A stock cancel is a confirm alone (the connection reports it from the confirm).
  auto r = Send(t, "TO.TSE", "S1", TseOrder(23001, "01"), 41);
  const std::string id = Decoded(23004, Record(r.answers[0]))["OrderID"];
  auto cancel = Send(t, "TO.TSE", "S1", TseOrder(23001, "04", id, 0), 42);
  ASSERT_EQ(cancel.answers.size(), 1u);
  EXPECT_EQ(Decoded(23004, Record(cancel.answers[0]))["StatusCode"], "00");
}

TEST(GatewayAnswerTest, QuotesAndQuoteRequestsGetTheirReplies) {
  GatewayTrading t;
  const std::string quote = L().Render(22008, {{"FunctionCode", "1"}, {"Symbol", "TXO12000L6"}, {"BidPrice", "10500"},
                                               {"AskPrice", "11000"}, {"BidQty", "2"}, {"AskQty", "3"}});
  auto r = Send(t, "TO.DMX.OPT", "Q1", quote, 44);
  ASSERT_EQ(r.answers.size(), 1u);
  EXPECT_EQ(r.answers[0].subject, "CONFIRM.OPT");
  auto c = Decoded(22009, Record(r.answers[0]));
  EXPECT_EQ(c["StatusCode"], "00");
  EXPECT_NE(c["OrderID"], "00000");
  EXPECT_EQ(c["BidPrice"], "000010500");
  EXPECT_EQ(c["AskQty"], "0003");
  EXPECT_EQ(Record(r.answers[0]).substr(2, 2), "01");

  auto request = Send(t, "TO.DMX.OPT", "Q1", L().Render(22006, {{"Symbol", "TXO12000L6"}}), 46);
  ASSERT_EQ(request.answers.size(), 1u);
  auto q = Decoded(22007, Record(request.answers[0]));
  EXPECT_EQ(q["StatusCode"], "00");
  EXPECT_EQ(q["Symbol"], "TXO12000L6          ");
}

TEST(GatewayAnswerTest, PatsOrdersAreReadAsNameValueBodiesAndAnsweredSo) {
  GatewayTrading t;
  const std::string body = "cmd=0|exh=CME|oid=|fcm=F1|acc=ACC1|oty=LMT|sym=ES|mmy=202612|qty=2|px=4500.250000|"
                           "bs=B|ct=0|cd=S001|";
  auto r = Send(t, "TO.PATS", "P1", body, 41);
  ASSERT_TRUE(r.order.decoded) << r.order.error;
  EXPECT_EQ(r.order.Field("sym"), "ES");
  ASSERT_EQ(r.answers.size(), 2u);
  EXPECT_EQ(r.answers[0].subject, "CONFIRM.PATS");
  const std::string confirm = Record(r.answers[0]);
  EXPECT_NE(confirm.find("cd=0000|"), std::string::npos) << confirm;
  EXPECT_NE(confirm.find("oid=00001|"), std::string::npos) << confirm;
  EXPECT_EQ(FieldOf(r.answers[0], "PBNO"), nullptr);
  const std::string fill = Record(r.answers[1]);
  EXPECT_NE(fill.find("cqty=2|"), std::string::npos) << fill;
  EXPECT_NE(fill.find("clx=Y|"), std::string::npos) << fill;

  auto cancel = Send(t, "TO.PATS", "P1", "cmd=1|exh=CME|oid=00001|ct=0|bs=B|", 42);
  ASSERT_EQ(cancel.answers.size(), 1u);
  EXPECT_NE(Record(cancel.answers[0]).find("cd=0000"), std::string::npos);
  auto unknown = Send(t, "TO.PATS", "P1", "cmd=1|oid=99999|", 42);
  EXPECT_NE(Record(unknown.answers[0]).find("cd=0005"), std::string::npos);
}

TEST(GatewayNews, AnswersWithTheAskedNumberOfItems) {
  GatewayTrading t;
  BusMessage request;
  request.subject = "NEWS.REQUEST";
  request.object = "N1";
  request.fields = {TextField("DATA", "NEWS=3"), IntField("UID", 3000001), TextField("FUNC", "HEAD")};
  auto items = t.AnswerNews(request);
  ASSERT_EQ(items.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].subject, "NEWS.RESPONSE");
    EXPECT_EQ(items[i].object, "N1");
    std::vector<std::string> names;
    for (const auto& f : items[i].fields) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"DATA", "FUNC", "UID", "COUNT", "INDEX"}));
    EXPECT_EQ(FieldOf(items[i], "INDEX")->number, i + 1);
    EXPECT_EQ(FieldOf(items[i], "UID")->number, 3000001);
    EXPECT_EQ(FieldOf(items[i], "FUNC")->text, "HEAD");
  }
  request.fields = {TextField("DATA", "NEWSBARE")};
  items = t.AnswerNews(request);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(FieldOf(items[0], "COUNT"), nullptr);
  EXPECT_EQ(FieldOf(items[0], "UID")->number, 0);
}

TEST(GatewayRecovery, ReplaysWhatMatchesUserTypeMarketAndWindow) {
  GatewayTrading t;
  for (const auto& [subject, object, record] :
       {std::tuple<std::string, std::string, std::string>{"TO.DMX.FUT", "A1", FuturesOrder("01")},
        {"TO.TSE", "A1", TseOrder(23001, "01")},
        {"TO.DMX.FUT", "B2", FuturesOrder("01")}}) {
    for (const auto& a : Send(t, subject, object, record, 41).answers) t.Remember(a);
  }
  auto count = [&](RecoverQuery q) { return t.Replay(q).size(); };
  RecoverQuery q;
  q.user = "A1";
  EXPECT_EQ(count(q), 4u);
  q.type = 0;
  EXPECT_EQ(count(q), 2u);
  q.type = 1;
  q.market = kTse;
  EXPECT_EQ(count(q), 1u);
  q.type = 2;
  q.market = 4;
  q.allUsers = true;
  EXPECT_EQ(count(q), 6u);
  q.begin = 235959;
  q.end = 235959;
  EXPECT_LE(count(q), 6u);
  q.begin = 0;
  q.end = -1;
  EXPECT_EQ(count(q), 0u);
  q = RecoverQuery{};
  q.user = "B2";
  const auto replay = t.Replay(q);
  ASSERT_EQ(replay.size(), 2u);
  const Field& market = replay[1].fields[replay[1].fields.size() - 2];
  const Field& type = replay[1].fields.back();
  EXPECT_EQ(market.name, "MARKET");
  EXPECT_EQ(market.number, 0);
  EXPECT_EQ(type.name, "TYPE");
  EXPECT_EQ(type.number, 1);
}

TEST(GatewayBounds, TheBookAndTheKeptReportsStayWithinTheirCapacity) {
  GatewayTrading t(5, 3);
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    auto r = Send(t, "TO.DMX.FUT", "A1,NOFILL", FuturesOrder("01"), 41);
    for (const auto& a : r.answers) t.Remember(a);
    ids.push_back(Decoded(21002, Record(r.answers[0]))["OrderID"]);
  }
  EXPECT_EQ(t.Leaves("A1", kFutures, ids[0]), -1);
  EXPECT_EQ(t.Leaves("A1", kFutures, ids[5]), 3);
  RecoverQuery q;
  q.user = "A1";
  EXPECT_EQ(t.Replay(q).size(), 5u);
}

TEST(GatewayBounds, OrdersUnderHugeUserIdsStayWithinTheByteBudget) {
  constexpr size_t kBudget = 1u << 20;
  GatewayTrading t(20000, 10000, kBudget);
  const std::string user(100 * 1024, 'u');
  std::vector<std::string> ids;
  for (int i = 0; i < 30; ++i) {
    auto r = Send(t, "TO.DMX.FUT", user + ",NOFILL", FuturesOrder("01"), 41);
    ASSERT_FALSE(r.answers.empty());
    for (const auto& a : r.answers) t.Remember(a);
    ids.push_back(Decoded(21002, Record(r.answers[0]))["OrderID"]);
  }
  EXPECT_EQ(t.Leaves(user, kFutures, ids.front()), -1) << "the oldest order left the book";
  EXPECT_EQ(t.Leaves(user, kFutures, ids.back()), 3);
  RecoverQuery q;
  q.user = user;
  const auto kept = t.Replay(q);
  EXPECT_GE(kept.size(), 1u);
  EXPECT_LE(kept.size() * (user.size() + kept.front().object.size()), kBudget);
  EXPECT_EQ(Decoded(21002, Record(kept.back()))["OrderID"], ids.back()) << "the newest report stays";
}

}  // namespace
