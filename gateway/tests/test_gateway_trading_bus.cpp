// The trading side over the real qarn: orders published as the order
// connection publishes them, answers received as it subscribes to them.
#include "gateway/GatewayLayouts.h"
#include "gateway/tests/GatewayTestSupport.h"

using namespace gwtest;
using gateway::BusMessage;
using gateway::IntField;
using gateway::TextField;
using namespace std::chrono_literals;

namespace {

// Renders a 21001 record for symbol TXFL6. The default quantity of 2 is the figure the cancel test
// later expects to find still open, and the default order ID "00000" stands for an order that has
// no ID yet.
std::string FuturesOrder(const std::string& function, const std::string& orderId = "00000", int qty = 2) {
  return gateway::GatewayLayouts::Shared().Render(
      21001, {{"FunctionCode", function}, {"OrderID", orderId}, {"Account", "1234567"}, {"Symbol", "TXFL6"},
              {"Side", "B"}, {"OrderType", "L"}, {"Price", "1234500"}, {"Qty", std::to_string(qty)}});
}

// Wraps a record as a bus message. The user travels here in the ID field and again in the object
// it is published under. The first test checks this exact field order, so a new field or a swap
// shows up there.
std::vector<gateway::Field> Order(const std::string& record, int32_t nid, const std::string& user) {
  return {TextField("ORDER", record), IntField("NID", nid), TextField("ID", user)};
}

// Two clients are kept apart so that counts stay simple: admin answers pile up in core_, confirms,
// fills, news and replays in reports_. A test waits on one without counting the traffic of the
// other.
class GatewayTradingBusTest : public GatewayFixture {
 protected:
  // A stand-in for a logged-on connection of user A1: its admin key, its
  // confirm and fill subscriptions under the user, and the recovery key.
  void LogOn() {
    StartSimulator();
    // Subscribes to its own admin key before publishing, so that the logon answer has somewhere to
    // arrive.
    core_ = Client({{"OG.ADMIN", "A1@h.1"}});
    ASSERT_TRUE(core_->Publish("OG.ADMIN", "A1@h.1", LogonCommand("A1", "secret-a1")));
    ASSERT_TRUE(core_->WaitCount(1));
    // The logon answer is the first message this client receives, and it carries the connection
    // ID. The next subscription needs it.
    cid_ = core_->Received()[0].Int("CID");
    ASSERT_GE(cid_, 1);
    // The recovery object is the user and the CID with nothing between them: A1 with CID 5 listens
    // on "A15". That is why this client can only be made after the logon has been answered.
    reports_ = Client({{"CONFIRM.FUT", "A1"}, {"FILL.FUT", "A1"}, {"RECOVER", "A1" + std::to_string(cid_)},
                       {"NEWS.RESPONSE", "A1"}, {"CONFIRM.OPT", "A1"}});
  }
  // Keeps arrival order within one subject. Confirms and fills share one received list, so an
  // index into that whole list would depend on how they interleave.
  std::vector<BusMessage> On(const std::string& subject) {
    std::vector<BusMessage> out;
    for (auto& m : reports_->Received())
      if (m.subject == subject) out.push_back(m);
    return out;
  }
  // The status is the two characters at offset 12 of the confirm record. A record shorter than 12
  // characters makes substr throw, which fails the test.
  std::string StatusOf(const BusMessage& confirm) { return confirm.Text("CONFIRM_ORDER").substr(12, 2); }

  std::unique_ptr<PlainClient> core_;
  std::unique_ptr<PlainClient> reports_;
  // Stays 0 until LogOn succeeds; a real CID is at least 1.
  int cid_ = 0;
};

TEST_F(GatewayTradingBusTest, AnOrderIsJournalledDecodedAndAnsweredUnderItsUser) {
  LogOn();
  // The object is split at the comma: A1 is the user and X1 is data handed to the simulator.
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "A1,X1", Order(FuturesOrder("01"), 41, "A1")));
  // One accepted order brings two messages, a confirm and a fill.
  ASSERT_TRUE(reports_->WaitCount(2));
  ASSERT_TRUE(sim_->WaitOrders(1, kWait));
  const auto orders = sim_->Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_TRUE(orders[0].decoded);
  EXPECT_EQ(orders[0].layout, 21001);
  EXPECT_EQ(orders[0].user, "A1");
  EXPECT_EQ(orders[0].data, "X1");
  EXPECT_EQ(orders[0].message.Names(), (std::vector<std::string>{"ORDER", "NID", "ID"}));
  const auto confirms = On("CONFIRM.FUT");
  ASSERT_EQ(confirms.size(), 1u);
  EXPECT_EQ(confirms[0].object, "A1");
  // The confirm is addressed to the user alone, but KEY returns the whole object of the order,
  // data included.
  EXPECT_EQ(confirms[0].Text("KEY"), "A1,X1");
  EXPECT_EQ(confirms[0].Int("NID"), 41);
  EXPECT_EQ(StatusOf(confirms[0]), "00");
  ASSERT_EQ(On("FILL.FUT").size(), 1u);
  // Nothing may go out under the object "all", where it would not be tied to one user.
  for (const auto& m : sim_->Published()) EXPECT_NE(m.object, "all");
}

TEST_F(GatewayTradingBusTest, ALockedAccountIsRefusedWith91UntilUnlocked) {
  LogOn();
  // Sends command 10005 and returns only once the simulator has counted it, so an order published
  // afterwards meets the new lock state.
  auto lock = [&](int value) {
    // Taken before the publish. Read afterwards, it might already include this command, and the
    // wait would then be for one that never comes.
    const size_t before = sim_->CommandCount();
    ASSERT_TRUE(core_->Publish("OG.ADMIN", "A1@h.1",
                               {IntField("CMD", 10005), TextField("ID", "A1"), IntField("LOCK", value)}));
    ASSERT_TRUE(sim_->WaitCommands(before + 1, kWait));
  };
  lock(1);
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "A1", Order(FuturesOrder("01"), 41, "A1")));
  // A refusal is a confirm with no fill, so a single message is enough here.
  ASSERT_TRUE(reports_->WaitCount(1));
  EXPECT_EQ(StatusOf(On("CONFIRM.FUT")[0]), "91");
  lock(0);
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "A1", Order(FuturesOrder("01"), 41, "A1")));
  // One refusal from before, plus the confirm and the fill of the accepted order, makes 3.
  ASSERT_TRUE(reports_->WaitCount(3));
  EXPECT_EQ(StatusOf(On("CONFIRM.FUT")[1]), "00");
}

TEST_F(GatewayTradingBusTest, RecoveryReplaysUnderTheUserAndCidThenCountsAndRefusesStrangers) {
  LogOn();
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "A1", Order(FuturesOrder("01"), 41, "A1")));
  // FILLS=1/1 splits the quantity of 2 into two fills. This order therefore gives three messages
  // and the first gives two, 5 in total.
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "A1,FILLS=1/1", Order(FuturesOrder("01"), 49, "A1")));
  ASSERT_TRUE(reports_->WaitCount(5));
  const size_t adminBefore = core_->Received().size();
  // TYPE 1 asks for fills only: one from the first order and two from the second, so COUNT must be
  // 3 and the confirms stay out.
  ASSERT_TRUE(core_->Publish("OG.ADMIN", "A1@h.1",
                             {IntField("CMD", 10003), TextField("BEGINTIME", "000000"), IntField("TYPE", 1),
                              IntField("MARKET", 0), IntField("CID", cid_), TextField("ID", "A1"),
                              IntField("ADMIN", 0)}));
  ASSERT_TRUE(core_->WaitCount(adminBefore + 1));
  const auto finished = core_->Received().back();
  EXPECT_EQ(finished.Int("CMD"), 10004);
  EXPECT_EQ(finished.Int("COUNT"), 3);
  // The 5 live reports plus 3 replays. The replays reach a different client from the 10004 answer,
  // so that answer does not prove they have arrived.
  ASSERT_TRUE(reports_->WaitCount(8));
  const auto replays = On("RECOVER");
  ASSERT_EQ(replays.size(), 3u);
  for (const auto& r : replays) {
    EXPECT_EQ(r.object, "A1" + std::to_string(cid_));
    // The default of -1 keeps a missing field from passing as a real 0.
    EXPECT_EQ(r.Int("MARKET", -1), 0);
    EXPECT_EQ(r.Int("TYPE", -1), 1);
    EXPECT_TRUE(r.Has("FILL_ORDER"));
  }
  // A recovery naming another user (or claiming ADMIN) replays nothing.
  ASSERT_TRUE(core_->Publish("OG.ADMIN", "A1@h.1",
                             {IntField("CMD", 10003), TextField("BEGINTIME", "000000"), IntField("TYPE", 2),
                              IntField("MARKET", 4), IntField("CID", cid_), TextField("ID", "B2"),
                              IntField("ADMIN", 1)}));
  ASSERT_TRUE(core_->WaitCount(adminBefore + 2));
  // Again -1 for a missing COUNT, so that only an explicit 0 counts as an empty recovery.
  EXPECT_EQ(core_->Received().back().Int("COUNT", -1), 0);
}

// 10003 from `client` under `key`; the COUNT of the 10004 that answers it.
int32_t RecoverCount(PlainClient& client, const std::string& key, int32_t cid, const std::string& id, int32_t admin) {
  // The answer is recognised by position, as the next message after those already held.
  const size_t before = client.Received().size();
  // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that return
  // void.
  EXPECT_TRUE(client.Publish("OG.ADMIN", key,
                             {IntField("CMD", 10003), TextField("BEGINTIME", "000000"), IntField("TYPE", 2),
                              IntField("MARKET", 4), IntField("CID", cid), TextField("ID", id),
                              IntField("ADMIN", admin)}));
  EXPECT_TRUE(client.WaitCount(before + 1));
  const auto got = client.Received();
  // With no answer, or an answer that is not 10004, the result is -1, which matches none of the
  // expected counts.
  if (got.size() <= before || got.back().Int("CMD") != 10004) return -1;
  return got.back().Int("COUNT", -1);
}

TEST_F(GatewayTradingBusTest, RecoveryAnswersOnlyTheSessionsOwnCidAndAllUsersOnlyForAnAdministrator) {
  LogOn();
  const int32_t otherCid = LogOnSession("A1@h.2", "A1", "secret-a1");  // A1's second connection
  const int32_t adminCid = LogOnSession("ADM@h.3", "ADM", "secret-adm");
  ASSERT_GE(otherCid, 1);
  ASSERT_GE(adminCid, 1);
  // The newest session is at the back of the list, so this must be taken before another logon adds
  // one.
  PlainClient& admin = *sessions_.back();
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "A1", Order(FuturesOrder("01"), 41, "A1")));
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "ADM", Order(FuturesOrder("01"), 49, "ADM")));
  // Waits on the simulator's own list because reports_ subscribes only to A1. The fill of the
  // second order is the last of the four messages the cases count.
  ASSERT_TRUE(sim_->WaitPublishedMatching([](const BusMessage& m) { return m.subject == "FILL.FUT" && m.object == "ADM"; },
                                          kWait));
  // Each user has a confirm and a fill.
  struct Case {
    // Each case is one request and the COUNT it must bring. With two messages per user, 2 means
    // the user's own, 4 means both users', and 0 means the CID did not belong to the asking
    // session. Claiming ADMIN without the right still gives 2: the claim is ignored, not punished.
    const char* label;
    PlainClient* client;
    std::string key;
    int32_t cid;
    std::string id;
    int32_t admin;
    int32_t count;
  } cases[] = {
      {"own session", core_.get(), "A1@h.1", cid_, "A1", 0, 2},
      {"the CID of the user's other session", core_.get(), "A1@h.1", otherCid, "A1", 0, 0},
      {"a CID of no session", core_.get(), "A1@h.1", cid_ + 1000, "A1", 0, 0},
      {"ADMIN without the right", core_.get(), "A1@h.1", cid_, "A1", 1, 2},
      {"an administrator asking for all", &admin, "ADM@h.3", adminCid, "ADM", 1, 4},
      {"an administrator asking for its own", &admin, "ADM@h.3", adminCid, "ADM", 0, 2},
      {"an administrator's CID from another key", core_.get(), "A1@h.1", adminCid, "A1", 1, 0},
  };
  // The label names the failing row, since every row shares this one line.
  for (const auto& tc : cases) EXPECT_EQ(RecoverCount(*tc.client, tc.key, tc.cid, tc.id, tc.admin), tc.count) << tc.label;
}

TEST_F(GatewayTradingBusTest, NobodyTradesOrReadsNewsInTheNameOfAUserWhoIsNotLoggedOn) {
  StartSimulator();
  // Listens on the reply subjects of ADM without logging on, so it sees whatever is sent in that
  // name.
  auto observer = Client({{"CONFIRM.FUT", "ADM"}, {"FILL.FUT", "ADM"}, {"CONFIRM.OPT", "ADM"}, {"NEWS.RESPONSE", "ADM"}});
  // No subscriptions: this client only sends.
  auto impostor = Client({});
  // Its DATA would ask for fills and duplicates; it scripts nothing.
  ASSERT_TRUE(impostor->Publish("TO.DMX.FUT", "ADM,FILLS=1/1;DUP", Order(FuturesOrder("01"), 41, "ADM")));
  ASSERT_TRUE(impostor->Publish(
      "TO.DMX.OPT", "ADM", Order(gateway::GatewayLayouts::Shared().Render(22006, {{"Symbol", "TXO"}}), 46, "ADM")));
  // The news request gets no message back, so it adds nothing to the count below.
  ASSERT_TRUE(impostor->Publish("NEWS.REQUEST", "ADM", {TextField("DATA", "NEWS=2"), IntField("UID", 7)}));
  // The broker keeps one sender's frames in order: once this last refusal
  // is here, whatever the others caused is here too.
  ASSERT_TRUE(impostor->Publish("TO.DMX.FUT", "ADM", Order(FuturesOrder("01"), 49, "ADM")));
  // Two futures refusals and one option refusal. Fills, duplicates or news would push the total
  // past 3.
  ASSERT_TRUE(observer->WaitCount(3));
  auto got = observer->Received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].subject, "CONFIRM.FUT");
  EXPECT_EQ(StatusOf(got[0]), "93");
  EXPECT_EQ(got[0].Text("MSG"), "Account Executive not found");
  EXPECT_EQ(got[1].subject, "CONFIRM.OPT");
  // Even a refusal is a full-length record of layout 22007, so a reader can cut it by position.
  EXPECT_EQ(gateway::GatewayLayouts::Shared().LineLength(22007), static_cast<int>(got[1].Text("CONFIRM_ORDER").size()));
  EXPECT_EQ(StatusOf(got[1]), "93");
  // The third message belongs to the last order sent, which shows that nothing extra slipped in
  // between.
  EXPECT_EQ(got[2].Int("NID"), 49);
  EXPECT_TRUE(log_.Contains("refused: the user has no logged-on session"));
  EXPECT_TRUE(log_.Contains("refused 93 (the user has no logged-on session)"));

  // Once the user is logged on its order goes through; once its session has
  // ended, a cancel in its name changes nothing.
  const int32_t cid = LogOnSession("ADM@h.1", "ADM", "secret-adm");
  ASSERT_GE(cid, 1);
  // The same unlogged client sends again and is now accepted: what counts is whether the named
  // user has a session, not which client publishes. NOFILL leaves the order working so that there
  // is something to cancel.
  ASSERT_TRUE(impostor->Publish("TO.DMX.FUT", "ADM,NOFILL", Order(FuturesOrder("01"), 57, "ADM")));
  ASSERT_TRUE(observer->WaitCount(4));
  const BusMessage accepted = observer->Received()[3];
  ASSERT_EQ(StatusOf(accepted), "00");
  gateway::RecordFields fields;
  // The simulator assigns the order ID, so it has to be read back from the confirm before a cancel
  // can name it.
  ASSERT_TRUE(gateway::GatewayLayouts::Shared().Decode(21002, accepted.Text("CONFIRM_ORDER"), fields));
  std::string id;
  for (const auto& [name, value] : fields)
    if (name == "OrderID") id = value;
  // The full quantity of 2 is still open, the baseline for the check after the cancel.
  ASSERT_EQ(sim_->Leaves("ADM", gateway::kFutures, id), 2);
  // Queued before the logon is sent, so that this logon is the one refused.
  sim_->QueueLogonPlan({gateway::LogonReply::Refuse("session ended")});
  // A refused logon on a key that already has a session ends that session, which is how the test
  // gets ADM logged off.
  ASSERT_TRUE(sessions_.back()->Publish("OG.ADMIN", "ADM@h.1", LogonCommand("ADM", "secret-adm")));
  ASSERT_TRUE(sessions_.back()->WaitCount(2));
  ASSERT_TRUE(sim_->Sessions().empty());
  // Function 03 with the assigned ID and quantity 0 is the cancel.
  ASSERT_TRUE(impostor->Publish("TO.DMX.FUT", "ADM", Order(FuturesOrder("03", id, 0), 42, "ADM")));
  ASSERT_TRUE(observer->WaitCount(5));
  EXPECT_EQ(StatusOf(observer->Received()[4]), "93");
  // Status 93 alone would not show that the order was left untouched; the open quantity does.
  EXPECT_EQ(sim_->Leaves("ADM", gateway::kFutures, id), 2);
  EXPECT_EQ(observer->Received().size(), 5u);
}

TEST_F(GatewayTradingBusTest, ControlCharactersFromTheBusAreEscapedInTheLog) {
  LogOn();
  // Overwrites the first two characters, the sub-system code, with a newline and an escape
  // character. The record keeps its length, so the code is the only thing wrong with it.
  std::string record = "\n\x1b" + gateway::GatewayLayouts::Shared()
                                       .Render(23001, {{"FunctionCode", "01"}, {"Symbol", "2330"}, {"Qty", "1"}})
                                       .substr(2);
  ASSERT_TRUE(core_->Publish("TO.TSE", "A1", Order(record, 41, "A1")));
  // Written raw, the carriage return and newline would make the rest look like a log line of its
  // own.
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "EVIL\r\n12:00:00.000 qxgateway: FORGED",
                             Order(FuturesOrder("01"), 41, "EVIL")));
  // A DEL byte followed by a literal backslash and the text x0A. The backslash must itself become
  // \x5C, or this text would read like an escaped newline.
  ASSERT_TRUE(core_->Publish("NEWS.REQUEST", "A1\x7f\\x0A", {IntField("UID", 1)}));
  ASSERT_TRUE(sim_->WaitOrders(2, kWait));
  ASSERT_TRUE(sim_->WaitCommands(2, kWait));  // the logon and the news request
  EXPECT_TRUE(log_.Contains("unknown sub-system code [\\x0A\\x1B]"));
  EXPECT_TRUE(log_.Contains("EVIL\\x0D\\x0A12:00:00.000 qxgateway: FORGED"));
  EXPECT_TRUE(log_.Contains("A1\\x7F\\x5Cx0A"));
  // The cast matters where char is signed: bytes from 0x80 up would be negative and wrongly count
  // as below 0x20.
  for (const auto& line : log_.Lines())
    for (const char c : line)
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
}

TEST_F(GatewayTradingBusTest, NewsRequestsAndScriptedKindsWithoutData) {
  LogOn();
  // The handler returns directives in the form an order's data can carry. An empty string adds
  // none.
  sim_->SetOrderHandler([](const gateway::ReceivedOrder& o) { return o.kind == 6 ? "REFUSE=33/No quotes" : ""; });
  ASSERT_TRUE(core_->Publish("NEWS.REQUEST", "A1",
                             {TextField("DATA", "NEWS=2"), IntField("UID", 7), TextField("FUNC", "H")}));
  ASSERT_TRUE(core_->Publish(
      "TO.DMX.OPT", "A1", Order(gateway::GatewayLayouts::Shared().Render(22006, {{"Symbol", "TXO"}}), 46, "A1")));
  // Two news items for NEWS=2 and one option confirm.
  ASSERT_TRUE(reports_->WaitCount(3));
  const auto news = On("NEWS.RESPONSE");
  ASSERT_EQ(news.size(), 2u);
  // INDEX counts from 1, so the second item has 2.
  EXPECT_EQ(news[1].Int("INDEX"), 2);
  EXPECT_EQ(news[1].Int("UID"), 7);
  const auto reply = On("CONFIRM.OPT");
  ASSERT_EQ(reply.size(), 1u);
  // The directive is split at the slash: 33 becomes the status and the rest becomes MSG.
  EXPECT_EQ(StatusOf(reply[0]), "33");
  EXPECT_EQ(reply[0].Text("MSG"), "No quotes");
  ASSERT_TRUE(sim_->WaitOrders(1, kWait));
  // The journal shows the directives that came from the handler, although the order itself carried
  // no data.
  EXPECT_EQ(sim_->Orders()[0].directives, "REFUSE=33/No quotes");
}

TEST_F(GatewayTradingBusTest, AScriptThatRaisesCostsItsOrderNotTheSimulator) {
  LogOn();
  sim_->SetOrderHandler([](const gateway::ReceivedOrder& o) -> std::string {
    if (o.nid == 41) throw std::runtime_error("script failed");
    return "";
  });
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "A1", Order(FuturesOrder("01"), 41, "A1")));
  ASSERT_TRUE(core_->Publish("TO.DMX.FUT", "A1", Order(FuturesOrder("01"), 49, "A1")));
  // Both messages belong to order 49, its confirm and its fill. Order 41, whose script threw, is
  // not answered.
  ASSERT_TRUE(reports_->WaitCount(2));
  EXPECT_EQ(reports_->Received()[0].Int("NID"), 49);
  EXPECT_TRUE(log_.Contains("script failed"));
}

TEST_F(GatewayTradingBusTest, InjectedMessagesGoOutAsTheyAreAndAreJournalled) {
  LogOn();
  ASSERT_TRUE(sim_->Inject("CONFIRM.FUT", "A1", {TextField("CONFIRM_ORDER", "x"), IntField("NID", 41)}));
  ASSERT_TRUE(reports_->WaitCount(1));
  // No KEY or other field is added to an injected message.
  EXPECT_EQ(reports_->Received()[0].Names(), (std::vector<std::string>{"CONFIRM_ORDER", "NID"}));
  EXPECT_EQ(sim_->Published().back().subject, "CONFIRM.FUT");
}

TEST_F(GatewayTradingBusTest, DelayedAnswersComeLateAndAFloodStaysBounded) {
  gateway::GatewayOptions options;
  // Must be set before the simulator starts. 50 is far below the 201 orders sent, so the limit is
  // certain to be reached.
  options.journalCapacity = 50;
  options.users = {{"F1", "secret-f1", 0}};
  StartSimulator(options);
  ASSERT_GE(LogOnSession("F1@h.1", "F1", "secret-f1"), 1);
  reports_ = Client({{"CONFIRM.FUT", "F1"}, {"FILL.FUT", "F1"}});
  auto sender = Client({});
  // Read before the publish, so the measured time cannot come out shorter than the delay itself.
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(sender->Publish("TO.DMX.FUT", "F1,DELAY=300;NOFILL", Order(FuturesOrder("01"), 41, "F1")));
  ASSERT_TRUE(reports_->WaitCount(1));
  EXPECT_GE(reports_->Received()[0].at - sent, 300ms);
  // Garbage of every kind: answered with refusals, journal bounded.
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(sender->Publish("TO.DMX.FUT", "F1", Order(std::string(static_cast<size_t>(i % 80), 'x'), 41 + 8 * i, "F1")));
  // Counts arrivals, 1 + 200, and not what the journal still holds, which the next line shows to
  // be 50.
  ASSERT_TRUE(sim_->WaitOrders(201, kWait));
  EXPECT_EQ(sim_->Orders().size(), 50u);
  // One answer per order even after its journal entry is gone. The longer limit allows for the
  // size of the flood.
  ASSERT_TRUE(reports_->WaitCount(201, 60s));
}

}  // namespace
