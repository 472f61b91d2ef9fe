// The simulator's admin side over the real qarn, with a plain bus client in
// place of the order connection.
#include "gateway/tests/GatewayTestSupport.h"

#include <set>

using namespace gwtest;
using gateway::BusMessage;
using gateway::IntField;
using gateway::LogonReply;
using gateway::TextField;
using namespace std::chrono_literals;

namespace {

// Drives the simulator's admin commands end to end: each test starts the simulator on the
// fixture's broker, publishes commands from plain bus clients, and checks the replies or the
// sessions, locks, journals and log lines that result. The object a command is published under is
// the session key, and its reply comes back under the same key; a client subscribed to "all" hears
// the replies for every key. Everything crosses the broker asynchronously, so the tests wait for a
// count of received messages or journalled commands before they look at state. Logon takes the
// first message past the count it saw beforehand, so one client can log on repeatedly provided no
// earlier reply is still on its way.
class GatewayAdminTest : public GatewayFixture {
 protected:
  // A client subscribed to "OG.ADMIN" under its session key.
  std::unique_ptr<PlainClient> Session(const std::string& key) { return Client({{"OG.ADMIN", key}}); }
  // Logs on under the key and returns the first reply.
  BusMessage Logon(PlainClient& c, const std::string& key, const std::string& id, const std::string& pw) {
    const size_t before = c.Received().size();
    EXPECT_TRUE(c.Publish("OG.ADMIN", key, LogonCommand(id, pw)));
    EXPECT_TRUE(c.WaitCount(before + 1)) << "no logon reply";
    auto got = c.Received();
    // After a timeout there is no element at that index, so an empty message goes back; the
    // failure is already recorded, and the caller's own checks run without reading past the end.
    return got.size() > before ? got[before] : BusMessage{};
  }
};

TEST_F(GatewayAdminTest, AcceptedLogonGetsAFreshCidAdminFlagAndBothTables) {
  StartSimulator();
  auto c = Session("A1@host.1");
  const BusMessage reply = Logon(*c, "A1@host.1", "A1", "secret-a1");
  EXPECT_EQ(reply.subject, "OG.ADMIN");
  EXPECT_EQ(reply.object, "A1@host.1");
  // Names is compared as a sequence, so this fixes the order of the reply's fields as well as
  // their presence.
  EXPECT_EQ(reply.Names(), (std::vector<std::string>{"CMD", "MSG", "CID", "ADMIN", "FUT", "OPT"}));
  EXPECT_EQ(reply.Int("CMD"), 10002);
  EXPECT_GE(reply.Int("CID"), 1);
  // The fallback of -1 keeps a missing ADMIN field from passing as the 0 of an ordinary user.
  EXPECT_EQ(reply.Int("ADMIN", -1), 0);
  EXPECT_EQ(reply.Text("FUT"), gateway::GatewaySimulator::SampleFuturesTable());
  EXPECT_EQ(reply.Text("OPT"), gateway::GatewaySimulator::SampleOptionsTable());
  EXPECT_NE(reply.Text("FUT").find("[FuturesProducts]"), std::string::npos);
  EXPECT_NE(reply.Text("OPT").find("[OptionProducts]"), std::string::npos);

  auto admin = Session("ADM@host.2");
  const BusMessage adminReply = Logon(*admin, "ADM@host.2", "ADM", "secret-adm");
  EXPECT_EQ(adminReply.Int("ADMIN"), 1);
  EXPECT_GE(adminReply.Int("CID"), 1);
  EXPECT_NE(adminReply.Int("CID"), reply.Int("CID"));

  const auto sessions = sim_->Sessions();
  // Sessions are listed in the order of their logons, so A1 is entry 0 and the administrator entry
  // 1.
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].user, "A1");
  EXPECT_EQ(sessions[1].admin, 1);
}

TEST_F(GatewayAdminTest, WrongPasswordOrUnknownUserIsRefusedWithCidZeroAndAText) {
  StartSimulator();
  // The near misses are one character longer and one shorter than "secret-a1", so a comparison
  // that stopped at the shorter length would be caught; "NOBODY" brings a password that is right
  // for someone else.
  struct Case {
    const char* id;
    const char* password;
  } cases[] = {{"A1", "wrong"}, {"A1", ""}, {"A1", "secret-a1x"}, {"A1", "secret-a"}, {"NOBODY", "secret-a1"},
               {"", ""}};
  auto c = Session("k");
  // All six attempts share one key. Each gets its answer only because a refusal leaves no session
  // behind: a wrong logon under a live session's key is not answered at all.
  for (const auto& tc : cases) {
    const BusMessage reply = Logon(*c, "k", tc.id, tc.password);
    EXPECT_EQ(reply.Int("CMD"), 10002) << tc.id << "/" << tc.password;
    EXPECT_EQ(reply.Int("CID", -1), 0) << tc.id << "/" << tc.password;
    EXPECT_FALSE(reply.Text("MSG").empty());
    EXPECT_FALSE(reply.Has("FUT"));
    EXPECT_FALSE(reply.Has("ADMIN"));
  }
  EXPECT_TRUE(sim_->Sessions().empty());
}

TEST_F(GatewayAdminTest, JournalKeepsEachCommandsFieldsInOrderAndLogsNeverShowThePassword) {
  StartSimulator();
  auto c = Session("A1@h.5");
  auto d = Session("A1@h.6");
  // Taken before the first publish, as the lower bound for the time stamped on the first
  // journalled command.
  const auto before = std::chrono::steady_clock::now();
  Logon(*c, "A1@h.5", "A1", "secret-a1");
  Logon(*d, "A1@h.6", "A1", "bad-password-123");
  ASSERT_TRUE(sim_->WaitCommands(2, kWait));
  const auto commands = sim_->Commands();
  ASSERT_EQ(commands.size(), 2u);
  // The journal keeps the PASSWD field along with the others; it is only the log lines that must
  // leave the password out.
  EXPECT_EQ(commands[0].Names(), (std::vector<std::string>{"CMD", "Ver", "ID", "PASSWD", "ACCOUNT", "IP"}));
  EXPECT_EQ(commands[0].object, "A1@h.5");
  EXPECT_EQ(commands[0].Int("Ver"), 100);
  EXPECT_EQ(commands[0].Text("ACCOUNT"), "1234567");
  EXPECT_GE(commands[0].at, before);
  EXPECT_LE(commands[0].at, commands[1].at);
  EXPECT_NE(commands[0].senderIp, 0u);
  for (const auto& line : log_.Lines()) {
    EXPECT_EQ(line.find("secret-a1"), std::string::npos) << line;
    EXPECT_EQ(line.find("bad-password-123"), std::string::npos) << line;
  }
  // These show that the logons were logged at all; without them the loop above would also pass on
  // an empty log.
  EXPECT_TRUE(log_.Contains("10001"));
  EXPECT_TRUE(log_.Contains("[A1]"));
}

TEST_F(GatewayAdminTest, RepliesGoUnderTheRequestsKeyNeverToOtherSessions) {
  StartSimulator();
  auto a = Session("key-a");
  auto b = Session("key-b");
  auto c = Session("key-c");
  Logon(*a, "key-a", "A1", "secret-a1");
  Logon(*c, "key-c", "A1", "wrong");
  // b's own reply comes after everything sent to a; nothing else reached b.
  Logon(*b, "key-b", "ADM", "secret-adm");
  const auto got = b->Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].object, "key-b");
  // A client sees only what its own subscription matches, so the simulator's journal of published
  // messages is searched for a reply sent under "all".
  for (const auto& m : sim_->Published()) EXPECT_NE(m.object, "all");
}

TEST_F(GatewayAdminTest, ScriptedRepliesAcceptRefuseLateSecondAndNone) {
  StartSimulator();
  auto c = Session("s");
  // Accept with a chosen CID, ADMIN and text, and no tables.
  sim_->QueueLogonPlan({LogonReply::Accept(77).Admin(1).Text("welcome").NoTables()});
  // "ANY" is not among the users, so this acceptance can come only from the queued plan, which
  // takes the place of the password check.
  BusMessage r = Logon(*c, "s", "ANY", "whatever");
  EXPECT_EQ(r.Names(), (std::vector<std::string>{"CMD", "MSG", "CID", "ADMIN"}));
  EXPECT_EQ(r.Int("CID"), 77);
  EXPECT_EQ(r.Int("ADMIN"), 1);
  EXPECT_EQ(r.Text("MSG"), "welcome");

  // Refuse with a negative CID even though the password is right.
  sim_->QueueLogonPlan({LogonReply::Refuse("go away", -3)});
  r = Logon(*c, "s", "A1", "secret-a1");
  EXPECT_EQ(r.Int("CID"), -3);
  EXPECT_EQ(r.Text("MSG"), "go away");

  // Custom tables as text nodes; an empty MSG is left out.
  auto custom = LogonReply::Accept().Tables("[FuturesProducts]\r\nTXF=0\r\n", "[OptionProducts]\r\nTXO=1\r\n").Text("");
  custom.tableNodeType = 3;
  sim_->QueueLogonPlan({custom});
  r = Logon(*c, "s", "A1", "secret-a1");
  EXPECT_FALSE(r.Has("MSG"));
  ASSERT_NE(r.Find("FUT"), nullptr);
  EXPECT_EQ(r.Find("FUT")->type, 3);
  EXPECT_EQ(r.Text("FUT"), "[FuturesProducts]\r\nTXF=0\r\n");

  // No CID field at all.
  auto noCid = LogonReply::Refuse("no cid");
  // A plain refusal carries CID 0, so leaving the field out altogether needs this separate switch.
  noCid.omitCid = true;
  sim_->QueueLogonPlan({noCid});
  r = Logon(*c, "s", "A1", "secret-a1");
  EXPECT_FALSE(r.Has("CID"));

  // A refusal, then a late second reply that accepts.
  const size_t before = c->Received().size();
  // Read before the publish, so the measured span covers the whole trip plus the 300 ms delay and
  // the check below needs no tolerance.
  const auto sent = std::chrono::steady_clock::now();
  sim_->QueueLogonPlan({LogonReply::Refuse("first"), LogonReply::Accept(9).After(300ms)});
  ASSERT_TRUE(c->Publish("OG.ADMIN", "s", LogonCommand("A1", "secret-a1")));
  ASSERT_TRUE(c->WaitCount(before + 2));
  auto got = c->Received();
  EXPECT_EQ(got[before].Int("CID", -1), 0);
  EXPECT_EQ(got[before + 1].Int("CID"), 9);
  EXPECT_GE(got[before + 1].at - sent, 300ms);

  // No reply: the next logon's reply is the only one that comes.
  sim_->QueueLogonPlan({});
  // The empty plan is used up by the direct publish on the next line. The Logon after it finds no
  // plan queued and goes through the password check, hence a CID of at least 1.
  const size_t quiet = c->Received().size();
  ASSERT_TRUE(c->Publish("OG.ADMIN", "s", LogonCommand("A1", "secret-a1")));
  r = Logon(*c, "s", "A1", "secret-a1");
  EXPECT_EQ(c->Received().size(), quiet + 1);
  EXPECT_GE(r.Int("CID"), 1);
}

TEST_F(GatewayAdminTest, LogonHandlerChoosesPerCommandAndFallsBackToThePasswordCheck) {
  StartSimulator();
  // A returned plan decides the reply, while nullopt hands the command on to the normal password
  // check, so both paths can be tried with the same user and password.
  sim_->SetLogonHandler([](const BusMessage& cmd) -> std::optional<gateway::LogonPlan> {
    if (cmd.Text("ACCOUNT") == "9999999") return gateway::LogonPlan{LogonReply::Refuse("account closed")};
    return std::nullopt;
  });
  auto c = Session("h");
  auto closed = LogonCommand("A1", "secret-a1");
  // Index 4 is where LogonCommand puts ACCOUNT; if its fields are reordered, this would overwrite
  // another one and the handler would no longer see the closed account.
  closed[4] = TextField("ACCOUNT", "9999999");
  ASSERT_TRUE(c->Publish("OG.ADMIN", "h", closed));
  ASSERT_TRUE(c->WaitCount(1));
  EXPECT_EQ(c->Received()[0].Text("MSG"), "account closed");
  EXPECT_GE(Logon(*c, "h", "A1", "secret-a1").Int("CID"), 1);
}

TEST_F(GatewayAdminTest, ConnectionIdsAreNeverAMultipleOf512AndUniqueAmongLiveSessions) {
  StartSimulator();
  // One subscription to "all" hears all 600 replies, which saves a client for each key.
  auto c = Client({{"OG.ADMIN", "all"}});
  // More than 512, so that ids handed out one after another must pass a multiple of 512 wherever
  // they start: any 512 consecutive numbers contain one.
  constexpr int kLogons = 600;
  for (int i = 0; i < kLogons; ++i)
    ASSERT_TRUE(c->Publish("OG.ADMIN", "key." + std::to_string(i), LogonCommand("A1", "secret-a1")));
  ASSERT_TRUE(c->WaitCount(kLogons, 60s));
  std::set<int> cids;
  for (const auto& m : c->Received()) {
    const int cid = m.Int("CID");
    EXPECT_GE(cid, 1);
    EXPECT_NE(cid % 512, 0) << cid;
    cids.insert(cid);
  }
  // The set drops repeats, so 600 entries mean that no two replies carried the same CID.
  EXPECT_EQ(cids.size(), static_cast<size_t>(kLogons));
}

TEST_F(GatewayAdminTest, AccountLockIsRecordedForTheSessionsOwnUserOnly) {
  StartSimulator();
  auto c = Session("lk");
  Logon(*c, "lk", "A1", "secret-a1");
  // The ASSERT inside returns from the lambda alone, not from the test; a failed publish then
  // shows up in the WaitCommands that follows.
  auto lock = [&](const std::string& key, const std::string& id, int value) {
    ASSERT_TRUE(c->Publish("OG.ADMIN", key, {IntField("CMD", 10005), TextField("ID", id), IntField("LOCK", value)}));
  };
  // The logon is already counted, so the waits below are relative to this number: one command for
  // the first lock, then three more to reach before + 4.
  const size_t before = sim_->CommandCount();
  lock("lk", "A1", 1);
  ASSERT_TRUE(sim_->WaitCommands(before + 1, kWait));
  EXPECT_TRUE(sim_->IsLocked("A1"));
  lock("lk", "ADM", 1);          // another user's account
  lock("unknown-key", "ADM", 1); // no session
  lock("lk", "A1", 0);
  ASSERT_TRUE(sim_->WaitCommands(before + 4, kWait));
  EXPECT_FALSE(sim_->IsLocked("A1"));
  EXPECT_FALSE(sim_->IsLocked("ADM"));
  EXPECT_TRUE(log_.Contains("refused"));
}

TEST_F(GatewayAdminTest, TheLockFollowsOnlyTheLockValueAnythingElseIsRefused) {
  StartSimulator();
  auto c = Session("lv");
  Logon(*c, "lv", "A1", "secret-a1");
  // Runs along with the simulator's own count: each call of the lambda raises it by one and waits
  // for exactly that command, so the state checked afterwards is not the one from before the
  // command.
  size_t sent = sim_->CommandCount();
  // Takes the LOCK part as a list so that it can have the wrong type or, when the list is empty,
  // be missing.
  auto lock = [&](std::vector<gateway::Field> value) {
    std::vector<gateway::Field> fields{IntField("CMD", 10005), TextField("ID", "A1")};
    for (auto& f : value) fields.push_back(std::move(f));
    ASSERT_TRUE(c->Publish("OG.ADMIN", "lv", fields));
    ASSERT_TRUE(sim_->WaitCommands(++sent, kWait));
  };
  // Neither lock (1) nor unlock (0): refused, whichever state the account is in.
  const std::vector<std::vector<gateway::Field>> others = {
      {IntField("LOCK", 2)}, {IntField("LOCK", -1)}, {IntField("LOCK", 256)}, {TextField("LOCK", "0")},
      {TextField("LOCK", "1")}, {}};
  lock({IntField("LOCK", 1)});
  ASSERT_TRUE(sim_->IsLocked("A1"));
  // With the account locked, this round catches a bad value that is taken for an unlock; the same
  // list is run again below on the unlocked account to catch one taken for a lock.
  for (const auto& value : others) {
    lock(value);
    EXPECT_TRUE(sim_->IsLocked("A1")) << (value.empty() ? "no LOCK" : value[0].text + std::to_string(value[0].number));
  }
  lock({IntField("LOCK", 0)});
  ASSERT_FALSE(sim_->IsLocked("A1"));
  for (const auto& value : others) {
    lock(value);
    EXPECT_FALSE(sim_->IsLocked("A1")) << (value.empty() ? "no LOCK" : value[0].text + std::to_string(value[0].number));
  }
}

TEST_F(GatewayAdminTest, AWrongLogonUnderALiveSessionsKeyEndsNothingAndIsNotAnswered) {
  StartSimulator();
  auto c = Session("A1@h.7");
  const int32_t cid = Logon(*c, "A1@h.7", "A1", "secret-a1").Int("CID");
  ASSERT_GE(cid, 1);
  // A wrong password, an unknown user, and another user's right password.
  for (const auto& [id, password] : std::vector<std::pair<std::string, std::string>>{
           {"A1", "wrong"}, {"NOBODY", "secret-a1"}, {"ADM", "secret-adm"}})
    ASSERT_TRUE(c->Publish("OG.ADMIN", "A1@h.7", LogonCommand(id, password)));
  // Commands are handled in order: an answer to those would come before this one's.
  ASSERT_TRUE(c->Publish("OG.ADMIN", "A1@h.7",
                         {IntField("CMD", 10003), TextField("BEGINTIME", "000000"), IntField("TYPE", 2),
                          IntField("MARKET", 4), IntField("CID", cid), TextField("ID", "A1"), IntField("ADMIN", 0)}));
  // Two messages are the first logon's reply and the recover answer. Had one of the three logons
  // been answered, that answer would sit at index 1 in place of the 10004.
  ASSERT_TRUE(c->WaitCount(2));
  const auto got = c->Received();
  EXPECT_EQ(got[1].Int("CMD"), 10004) << "the session's owner was sent " << got[1].Text("MSG");
  const auto sessions = sim_->Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].key, "A1@h.7");
  EXPECT_EQ(sessions[0].user, "A1");
  // The unchanged CID shows that the first session itself survived and was not replaced by a new
  // one.
  EXPECT_EQ(sessions[0].cid, cid);
  EXPECT_TRUE(log_.Contains("recover (10003) of user [A1]: 0 report(s) replayed"));
  EXPECT_TRUE(log_.Contains("ignored"));
  // The owner may still log on again under its key.
  const BusMessage again = Logon(*c, "A1@h.7", "A1", "secret-a1");
  EXPECT_GE(again.Int("CID"), 1);
  // The owner's second logon takes over the entry under its key, so the count stays at one.
  EXPECT_EQ(sim_->Sessions().size(), 1u);
}

TEST_F(GatewayAdminTest, SessionsAreBoundedPerUserSoOneUserCannotPushOthersOut) {
  gateway::GatewayOptions options;
  // Small limits that the test can fill: A1 may hold 3 sessions and ADM uses 1, which leaves 8 - 4
  // = 4 places for the six N users.
  options.maxSessionsPerUser = 3;
  options.maxSessions = 8;
  options.users = {{"A1", "secret-a1", 0}, {"ADM", "secret-adm", 1}};
  for (int i = 0; i < 6; ++i) options.users.push_back({"N" + std::to_string(i), "pw", 0});
  StartSimulator(options);
  auto adm = Session("adm");
  ASSERT_GE(Logon(*adm, "adm", "ADM", "secret-adm").Int("CID"), 1);
  auto all = Client({{"OG.ADMIN", "all"}});
  // One user logging on over and over ends only its own oldest sessions.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(all->Publish("OG.ADMIN", "a." + std::to_string(i), LogonCommand("A1", "secret-a1")));
  ASSERT_TRUE(all->WaitCount(10));
  for (const auto& m : all->Received()) EXPECT_GE(m.Int("CID"), 1);
  auto keys = [&] {
    std::vector<std::string> k;
    for (const auto& s : sim_->Sessions()) k.push_back(s.key);
    return k;
  };
  // Ten logons against a limit of 3 end a.0 to a.6, oldest first. ADM's session is older than all
  // of them and stays, because the limit is applied within one user's sessions.
  EXPECT_EQ(keys(), (std::vector<std::string>{"adm", "a.7", "a.8", "a.9"}));
  // The other user's session still holds: its lock is taken, an ended one's is not.
  // (Both from the client that hears every reply, which never hears itself.)
  ASSERT_TRUE(all->Publish("OG.ADMIN", "adm", {IntField("CMD", 10005), TextField("ID", "ADM"), IntField("LOCK", 1)}));
  ASSERT_TRUE(all->Publish("OG.ADMIN", "a.0", {IntField("CMD", 10005), TextField("ID", "A1"), IntField("LOCK", 1)}));
  // 13 is ADM's logon, A1's ten logons and the two lock commands.
  ASSERT_TRUE(sim_->WaitCommands(13, kWait));
  EXPECT_TRUE(sim_->IsLocked("ADM"));
  EXPECT_FALSE(sim_->IsLocked("A1"));

  // The whole table holds 8: new users beyond it are refused, nobody is pushed out.
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(all->Publish("OG.ADMIN", "n." + std::to_string(i), LogonCommand("N" + std::to_string(i), "pw")));
  // The ten replies to A1 plus six new ones. The two lock commands brought no message to this
  // client, so the reply to n.i is at index 10 + i.
  ASSERT_TRUE(all->WaitCount(16));
  auto got = all->Received();
  for (int i = 0; i < 6; ++i) {
    const BusMessage& reply = got[10 + static_cast<size_t>(i)];
    EXPECT_EQ(reply.object, "n." + std::to_string(i));
    if (i < 4) {
      EXPECT_GE(reply.Int("CID"), 1) << i;
    } else {
      EXPECT_EQ(reply.Int("CID", -1), 0) << i;
      EXPECT_EQ(reply.Text("MSG"), "Too many sessions on the gateway; logon refused.");
    }
  }
  EXPECT_EQ(keys(), (std::vector<std::string>{"adm", "a.7", "a.8", "a.9", "n.0", "n.1", "n.2", "n.3"}));
  // A user who has sessions still logs on, giving up its own oldest.
  ASSERT_TRUE(all->Publish("OG.ADMIN", "a.10", LogonCommand("A1", "secret-a1")));
  ASSERT_TRUE(all->WaitCount(17));
  EXPECT_GE(all->Received().back().Int("CID"), 1);
  // A1 is at its own limit, so a.7 makes room for a.10, which joins at the end; the table stays at
  // 8 and no other user loses a place.
  EXPECT_EQ(keys(), (std::vector<std::string>{"adm", "a.8", "a.9", "n.0", "n.1", "n.2", "n.3", "a.10"}));
}

TEST_F(GatewayAdminTest, ALogonUnderAnOverlongSessionKeyIsRefusedAndKeepsNothing) {
  StartSimulator();
  // Heard under "all": nobody need register the long key itself.
  auto all = Client({{"OG.ADMIN", "all"}});
  const size_t limit = gateway::GatewayOptions{}.maxSessionKey;
  // The fixed parts "A1@" and ".1" take 5 characters, so limit - 5 fillers give exactly the limit
  // and limit - 4 give one more.
  const std::string atLimit = "A1@" + std::string(limit - 5, 'h') + ".1";
  const std::string overLimit = "A1@" + std::string(limit - 4, 'h') + ".1";
  const std::string huge = "A1@" + std::string(60 * 1024, 'h') + ".2";  // names stop at 64 KiB
  ASSERT_EQ(atLimit.size(), limit);
  // The two overlong keys go first and the permitted one last. Replies come in the same order, so
  // indexes 0 and 1 must be refusals and index 2 the acceptance.
  for (const auto& key : {overLimit, huge}) ASSERT_TRUE(all->Publish("OG.ADMIN", key, LogonCommand("A1", "secret-a1")));
  ASSERT_TRUE(all->Publish("OG.ADMIN", atLimit, LogonCommand("A1", "secret-a1")));
  ASSERT_TRUE(all->WaitCount(3));
  const auto got = all->Received();
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(got[i].Int("CID", -1), 0) << got[i].object.size();
    EXPECT_EQ(got[i].Text("MSG"), "Session key too long; logon refused.");
  }
  EXPECT_GE(got[2].Int("CID"), 1);
  const auto sessions = sim_->Sessions();
  ASSERT_EQ(sessions.size(), 1u) << "a session kept under each key would hold its bytes";
  EXPECT_EQ(sessions[0].key, atLimit);
  // The log gives the key's length, here 3 + 61440 + 2 = 61445 bytes.
  EXPECT_TRUE(log_.Contains("session key of " + std::to_string(huge.size()) + " bytes"));
}

TEST_F(GatewayAdminTest, JournalsAreBoundedButCountEverything) {
  gateway::GatewayOptions options;
  options.journalCapacity = 3;
  StartSimulator(options);
  auto c = Session("cap");
  // A command number without a meaning here is journalled like any other, and N tells the entries
  // apart.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(c->Publish("OG.ADMIN", "cap", {IntField("CMD", 42), IntField("N", i)}));
  ASSERT_TRUE(sim_->WaitCommands(5, kWait));
  const auto kept = sim_->Commands();
  ASSERT_EQ(kept.size(), 3u);
  // Of N = 0 to 4 a journal of three keeps the newest, 2, 3 and 4, while CommandCount goes on
  // counting those dropped.
  EXPECT_EQ(kept.front().Int("N"), 2);
  EXPECT_EQ(kept.back().Int("N"), 4);
  EXPECT_EQ(sim_->CommandCount(), 5u);
  // This wait has to run out, since no sixth command was sent, so its limit is kept short.
  EXPECT_FALSE(sim_->WaitCommands(6, 50ms));
}

TEST_F(GatewayAdminTest, JournalsAreBoundedByTheBytesTheyHoldAgainstAFloodOfLargeCommands) {
  gateway::GatewayOptions options;
  options.journalBytes = 1u << 20;
  StartSimulator(options);
  auto c = Session("big");
  const std::string bulk(200 * 1024, 'x');
  constexpr int kCommands = 20;
  // Twenty commands of 204800 bytes make about 4 MB against a budget of 1048576, so at most five
  // can stay. The check below asks for three, which leaves room for what else an entry is charged.
  for (int i = 0; i < kCommands; ++i)
    ASSERT_TRUE(c->Publish("OG.ADMIN", "big", {IntField("CMD", 42), IntField("N", i), TextField("BULK", bulk)}));
  ASSERT_TRUE(sim_->WaitCommands(kCommands, kWait));
  const auto kept = sim_->Commands();
  size_t bytes = 0;
  for (const auto& m : kept) bytes += m.Text("BULK").size();
  EXPECT_LE(bytes, options.journalBytes);
  EXPECT_GE(kept.size(), 3u) << "as many of the newest as fit";
  EXPECT_EQ(kept.back().Int("N"), kCommands - 1);
  EXPECT_EQ(sim_->CommandCount(), static_cast<size_t>(kCommands));
  // One larger than the whole budget is still kept, alone.
  const std::string huge(900 * 1024, 'y');
  ASSERT_TRUE(c->Publish("OG.ADMIN", "big", {IntField("CMD", 43), TextField("BULK", huge)}));
  ASSERT_TRUE(sim_->WaitCommands(kCommands + 1, kWait));
  ASSERT_FALSE(sim_->Commands().empty());
  EXPECT_EQ(sim_->Commands().back().Int("CMD"), 43);
}

TEST_F(GatewayAdminTest, MalformedCommandsAreJournalledAndAnsweredSafely) {
  StartSimulator();
  auto c = Session("m");
  // CMD of the wrong type, a logon without ID or password, strings where
  // numbers belong: none may crash, the logon is refused.
  ASSERT_TRUE(c->Publish("OG.ADMIN", "m", {TextField("CMD", "10001")}));
  ASSERT_TRUE(c->Publish("OG.ADMIN", "m", {IntField("CMD", 10005), IntField("ID", 5), TextField("LOCK", "1")}));
  ASSERT_TRUE(c->Publish("OG.ADMIN", "all", LogonCommand("A1", "secret-a1")));  // never answered under "all"
  ASSERT_TRUE(c->Publish("OG.ADMIN", "m", {IntField("CMD", 10001)}));
  ASSERT_TRUE(c->WaitCount(1));
  EXPECT_EQ(c->Received()[0].Int("CID", -1), 0);
  // The commands are handled in order: once the fourth is journalled the
  // first three have published all they ever will, and the fourth's one
  // refusal is journalled as it goes out. Wait for it, not for the client.
  ASSERT_TRUE(sim_->WaitCommands(4, kWait));
  ASSERT_TRUE(sim_->WaitPublished(1, kWait));
  // Exactly one message went out for four commands, so the valid logon under "all" was not
  // answered either.
  EXPECT_EQ(sim_->PublishedCount(), 1u);
}

TEST_F(GatewayAdminTest, StopsAndStartsAgainAndKeepsAnsweringAfterTheBrokerComesBack) {
  StartSimulator();
  sim_->Stop();
  // A second Stop on a stopped simulator must do no harm, and the same object must then be able to
  // start again and answer a new client.
  sim_->Stop();
  ASSERT_TRUE(sim_->Start(kWait));
  auto c = Session("again");
  EXPECT_GE(Logon(*c, "again", "A1", "secret-a1").Int("CID"), 1);
}

}  // namespace
