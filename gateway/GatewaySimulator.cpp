#include "gateway/GatewaySimulator.h"

#include "foundation/bus/MApp.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "foundation/bus/MessageListener.h"
#include "foundation/log/EscapeControl.h"
#include "gateway/GatewayJournal.h"
#include "gateway/GatewayTimer.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/records/TResource.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <set>
#include <thread>

namespace gateway {

namespace {

constexpr const char* kAdminSubject = "OG.ADMIN";
constexpr const char* kNewsSubject = "NEWS.REQUEST";
constexpr const char* kSubscribedSubjects[] = {"OG.ADMIN", "TO.DMX.FUT", "TO.DMX.OPT", "TO.TSE",
                                               "TO.OTC",   "TO.PATS",    "NEWS.REQUEST"};
constexpr int32_t kCmdLogon = 10001;
constexpr int32_t kCmdLogonReply = 10002;
constexpr int32_t kCmdRecover = 10003;
constexpr int32_t kCmdRecoverFinished = 10004;
constexpr int32_t kCmdAccountLock = 10005;

std::string ResourceText(const char* name) {
  try {
    UFC::TResource resource(OrderconnResourceModule(), name, "INI");
    return std::string(reinterpret_cast<const char*>(resource.Data()), static_cast<size_t>(resource.Size()));
  } catch (...) {
    return {};
  }
}

}  // namespace

// Whatever came from the bus (names, IDs, record bytes, texts that quote
// them) goes into a log line through this: control characters escaped, long
// texts cut.
static std::string Printable(const std::string& text) { return UFC::EscapeControl(text, 200); }

// Session, user and script state, under one lock. Nothing here calls out.
// Every session operation costs a few lookups, whatever the table holds: a
// flood of logons into a full table must not scan it once per logon.
struct SimState {
  struct Live {
    GatewaySession session;
    uint64_t since = 0;  // its place in `sessionOrder`
  };
  std::mutex mutex;
  std::map<std::string, GatewayUser> users;
  std::map<std::string, Live> sessions;                    // by session key
  std::map<uint64_t, std::string> sessionOrder;            // keys, oldest first
  uint64_t nextSince = 0;
  std::map<std::string, std::deque<std::string>> userKeys;  // each user's keys, oldest first
  std::multiset<int32_t> cids;                             // of the live sessions
  std::set<std::string> locked;
  std::deque<LogonPlan> logonPlans;
  std::function<std::optional<LogonPlan>(const BusMessage&)> logonHandler;
  std::function<std::string(const ReceivedOrder&)> orderHandler;
  int32_t nextCid = 1;

  // Locked: a connection ID not held by a live session, never 0 mod 512.
  int32_t DrawCidLocked() {
    while (true) {
      const int32_t cid = nextCid;
      nextCid = nextCid == INT32_MAX ? 1 : nextCid + 1;
      if (cid % 512 != 0 && cids.count(cid) == 0) return cid;
    }
  }
  // Sessions are bounded per user: a user's logon beyond `perUser` ends that
  // user's own oldest session, never another user's. The whole table is
  // bounded too: when full, a user with sessions gives up its oldest, and a
  // user without any is refused (false). The keys ended go to `ended`.
  bool AddSessionLocked(GatewaySession session, size_t perUser, size_t total, std::vector<std::string>& ended) {
    perUser = std::max<size_t>(perUser, 1);
    total = std::max<size_t>(total, 1);
    const std::string key = session.key;
    const std::string user = session.user;
    RemoveSessionLocked(key);
    auto mine = userKeys.find(user);
    while (mine != userKeys.end() && (mine->second.size() >= perUser || sessions.size() >= total)) {
      const std::string oldest = mine->second.front();  // a copy: removing it changes the deque
      ended.push_back(oldest);
      RemoveSessionLocked(oldest);  // may erase the user's entry
      mine = userKeys.find(user);
    }
    if (sessions.size() >= total) return false;
    cids.insert(session.cid);
    const uint64_t since = nextSince++;
    sessions[key] = Live{std::move(session), since};
    sessionOrder.emplace(since, key);
    userKeys[user].push_back(key);
    return true;
  }
  void RemoveSessionLocked(const std::string& key) {
    auto it = sessions.find(key);
    if (it == sessions.end()) return;
    auto mine = userKeys.find(it->second.session.user);
    if (mine != userKeys.end()) {
      std::erase(mine->second, key);  // at most the per-user bound
      if (mine->second.empty()) userKeys.erase(mine);
    }
    if (auto cid = cids.find(it->second.session.cid); cid != cids.end()) cids.erase(cid);
    sessionOrder.erase(it->second.since);
    sessions.erase(it);
  }
  const GatewaySession* FindSessionLocked(const std::string& key) const {
    auto it = sessions.find(key);
    return it == sessions.end() ? nullptr : &it->second.session;
  }
  bool HasSessionLocked(const std::string& user) const { return userKeys.count(user) > 0; }
};

using Outbox = std::vector<GatewayAnswer>;

// What a journal entry holds, roughly: its texts and a little per field.
static size_t MessageBytes(const BusMessage& m) {
  size_t n = sizeof m + m.subject.size() + m.object.size();
  for (const Field& f : m.fields) n += sizeof f + f.name.size() + f.text.size();
  return n;
}
static size_t OrderBytes(const ReceivedOrder& o) {
  size_t n = MessageBytes(o.message) + o.user.size() + o.data.size() + o.record.size() + o.error.size() +
             o.directives.size() + o.answer.size();
  for (const auto& [name, value] : o.fields) n += 2 * sizeof(std::string) + name.size() + value.size();
  return n;
}

struct GatewaySimulator::Impl : public UFC::MAppListener, public UFC::MessageListener {
  explicit Impl(GatewayOptions o)
      : options(std::move(o)),
        commands(options.journalCapacity, options.journalBytes, &MessageBytes),
        published(options.journalCapacity, options.journalBytes, &MessageBytes),
        orders(options.journalCapacity, options.journalBytes, &OrderBytes),
        trading(options.reportCapacity, options.bookCapacity, options.tradingBytes) {
    for (const auto& u : options.users) state.users[u.id] = u;
    options.users.clear();  // the state holds the only copy
  }

  // ---- MAppListener (socket and pump threads) ----
  void OnConnected() override {
    {
      std::scoped_lock lock(connectMutex);
      ++connectedCount;
    }
    connectCv.notify_all();
    Log("connected to the broker");
  }
  void OnStatus(int code) override { Log("bus status " + std::to_string(code)); }
  void OnDisconnected() override { Log("disconnected from the broker"); }

  // ---- MessageListener (pump thread) ----
  void OnMessage(const UFC::AnsiString& subject, const UFC::AnsiString& object, UFC::MTree* tree) override {
    if (tree == nullptr) return;
    // Nothing may leave the pump: a test's script that raises costs its
    // message, not the simulator.
    try {
      BusMessage message = BusMessage::FromTree(UFC::SafeStr(subject), UFC::SafeStr(object), *tree);
      if (message.subject == kAdminSubject) {
        HandleAdmin(std::move(message));
        return;
      }
      HandleOther(std::move(message));
    } catch (const std::exception& e) {
      Log("message on " + Printable(UFC::SafeStr(subject)) + " dropped: " + Printable(e.what()));
    } catch (...) {
      Log("message on " + Printable(UFC::SafeStr(subject)) + " dropped");
    }
  }

  void HandleAdmin(BusMessage message) {
    const int32_t cmd = message.Command();
    // Our own replies never come back (the broker skips the sender), but a
    // second gateway's might: they are no commands.
    if (cmd == kCmdLogonReply || cmd == kCmdRecoverFinished) return;
    if (message.object.empty() || message.object == "all") {
      // An answer under "all" would reach every connection.
      Log("command " + std::to_string(cmd) + " under [" + Printable(message.object) + "] not answered");
      commands.Add(std::move(message));
      return;
    }
    // The command is journalled once its effects are in place and before its
    // answers leave, so a test that saw either sees both.
    Outbox out;
    switch (cmd) {
      case kCmdLogon:
        HandleLogon(message, out);
        break;
      case kCmdAccountLock:
        HandleAccountLock(message);
        break;
      case kCmdRecover:
        HandleRecover(message, out);
        break;
      default:
        Log("command " + std::to_string(cmd) + " under [" + Printable(message.object) + "] ignored");
        break;
    }
    commands.Add(std::move(message));
    Flush(out);
  }

  void HandleOther(BusMessage message) {
    if (message.subject == kNewsSubject) {
      HandleNews(std::move(message));
      return;
    }
    if (!GatewayTrading::IsOrderSubject(message.subject)) return;
    ReceivedOrder order = trading.Decode(message);
    std::function<std::string(const ReceivedOrder&)> script;
    AccountState account = AccountState::kOpen;
    {
      std::scoped_lock lock(state.mutex);
      script = state.orderHandler;
      if (!state.HasSessionLocked(order.user))
        account = AccountState::kNoSession;
      else if (state.locked.count(order.user) > 0)
        account = AccountState::kLocked;
    }
    // Without the user's logon, neither the DATA nor the script shapes the
    // refusal: whoever sent it scripts nothing.
    if (account != AccountState::kNoSession) {
      order.directives = order.data;
      if (order.data.empty() && script) order.directives = script(order);
    }
    const OrderDirectives directives = OrderDirectives::Parse(order.directives);
    Outbox out = trading.Answer(order, directives, account);
    Log("order NID " + std::to_string(order.nid) + " kind " + std::to_string(order.kind) + " on " +
        Printable(order.message.subject) + " of user [" + Printable(order.user) + "]: " +
        Printable(order.decoded ? order.answer : "undecodable (" + order.error + "), " + order.answer));
    for (const auto& bad : directives.invalid) Log("directive [" + Printable(bad) + "] has a bad value; ignored");
    orders.Add(std::move(order));
    Flush(out);
  }

  // News goes only to a user who is logged on; the request names the user.
  void HandleNews(BusMessage request) {
    bool live = false;
    {
      std::scoped_lock lock(state.mutex);
      live = state.HasSessionLocked(request.object);
    }
    Outbox out;
    if (live) {
      out = trading.AnswerNews(request);
      Log("news request of user [" + Printable(request.object) + "]: " + std::to_string(out.size()) + " item(s)");
    } else {
      Log("news request of user [" + Printable(request.object) + "] refused: the user has no logged-on session");
    }
    commands.Add(std::move(request));
    Flush(out);
  }

  // Replays the kept reports that the command asks for, on "RECOVER" under
  // the user ID followed by the CID, then says how many. The user, CID and
  // administrator flag are those of the session that asks, not what the
  // command claims.
  void HandleRecover(const BusMessage& command, Outbox& out) {
    const std::string user = command.Text("ID");
    std::optional<GatewaySession> session;
    {
      std::scoped_lock lock(state.mutex);
      if (const GatewaySession* s = state.FindSessionLocked(command.object)) session = *s;
    }
    RecoverQuery query;
    std::string why;
    if (!session)
      why = "no logged-on session under that key";
    else if (session->user != user)
      why = "the session belongs to another user";
    else if (command.Int("CID", -1) != session->cid)
      why = "CID is not the session's";
    int count = 0;
    if (why.empty()) {
      query.user = user;
      query.allUsers = session->admin == 1 && command.Int("ADMIN", 0) == 1;
      query.type = command.Int("TYPE", 2);
      query.market = command.Int("MARKET", 4);
      query.begin = TimeOfDay(command.Text("BEGINTIME"), 0);
      query.end = command.Has("ENDTIME") ? TimeOfDay(command.Text("ENDTIME"), 235959) : 235959;
      const std::string key = user + std::to_string(session->cid);
      for (auto& a : trading.Replay(query)) {
        a.subject = "RECOVER";
        a.object = key;
        a.type = -1;  // a replay is not kept again
        a.delay = std::chrono::milliseconds(0);
        out.push_back(std::move(a));
        ++count;
      }
      Log("recover (10003) of user [" + Printable(user) + "]: " + std::to_string(count) + " report(s) replayed");
    } else {
      Log("recover (10003) of user [" + Printable(user) + "] refused: " + why);
    }
    Publish(kAdminSubject, command.object, {IntField("CMD", kCmdRecoverFinished), IntField("COUNT", count)}, &out);
  }

  // "hhmmss" (further characters ignored) as a number; `otherwise` when unreadable.
  static int TimeOfDay(const std::string& text, int otherwise) {
    if (text.size() < 6) return otherwise;
    int value = 0;
    for (size_t i = 0; i < 6; ++i) {
      if (text[i] < '0' || text[i] > '9') return otherwise;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  }

  void HandleLogon(const BusMessage& command, Outbox& out) {
    const std::string user = command.Text("ID");
    Log("logon (10001) of user [" + Printable(user) + "] under [" + Printable(command.object) + "]");
    std::optional<LogonPlan> plan;
    std::function<std::optional<LogonPlan>(const BusMessage&)> handler;
    {
      std::scoped_lock lock(state.mutex);
      if (!state.logonPlans.empty()) {
        plan = std::move(state.logonPlans.front());
        state.logonPlans.pop_front();
      } else {
        handler = state.logonHandler;
      }
    }
    if (!plan && handler) plan = handler(command);
    if (plan) {
      if (plan->empty()) Log("logon of user [" + Printable(user) + "] left unanswered (scripted)");
    } else {
      plan = DefaultPlan(command);
    }
    const auto arrived = command.at;
    for (const auto& reply : *plan) {
      if (reply.delay.count() <= 0) {
        SendLogonReply(command.object, user, reply, &out);
      } else {
        const std::string key = command.object;
        if (!timer.At(arrived + reply.delay, [this, key, user, reply] {
              try {
                SendLogonReply(key, user, reply);
              } catch (const std::exception& e) {
                Log(std::string("late logon reply dropped: ") + e.what());
              }
            }))
          Log("too many delayed answers waiting; a logon reply dropped");
      }
    }
  }

  // The password check. A session key belongs to the user who logged on
  // under it: a logon under the key of a live session that is not its user's
  // with the right password is ignored, so that nobody can end another's
  // session, or send its owner a refusal, by guessing wrong.
  LogonPlan DefaultPlan(const BusMessage& command) {
    const std::string user = command.Text("ID");
    const std::string password = command.Text("PASSWD");
    bool ok = false;
    std::string liveUser;
    bool live = false;
    {
      std::scoped_lock lock(state.mutex);
      auto it = state.users.find(user);
      ok = it != state.users.end() && PasswordMatches(it->second.password, password);
      if (const GatewaySession* s = state.FindSessionLocked(command.object)) {
        live = true;
        liveUser = s->user;
      }
    }
    if (live && (!ok || liveUser != user)) {
      Log("logon of user [" + Printable(user) + "] under the key of a live session of user [" + Printable(liveUser) +
          "] ignored: " + (ok ? "another user" : "wrong user ID or password"));
      return {};
    }
    if (ok) return {LogonReply::Accept()};
    return {LogonReply::Refuse("Invalid user ID or password.")};
  }

  void SendLogonReply(const std::string& key, const std::string& user, const LogonReply& planned,
                      Outbox* out = nullptr) {
    LogonReply reply = planned;
    int32_t cid = 0;
    int32_t admin = 0;
    std::vector<std::string> ended;
    bool full = false;
    // The key is kept for as long as the session lives; the user ID is part of it.
    const bool tooLong = reply.accept && (key.size() > options.maxSessionKey || user.size() > options.maxSessionKey);
    if (tooLong) reply = LogonReply::Refuse("Session key too long; logon refused.");
    {
      std::scoped_lock lock(state.mutex);
      if (reply.accept) {
        cid = reply.cid ? *reply.cid : state.DrawCidLocked();
        auto it = state.users.find(user);
        admin = reply.admin ? *reply.admin : (it != state.users.end() ? it->second.admin : 0);
        if (cid < 1) {
          state.RemoveSessionLocked(key);
        } else if (!state.AddSessionLocked(GatewaySession{key, user, cid, admin}, options.maxSessionsPerUser,
                                           options.maxSessions, ended)) {
          full = true;
          reply = LogonReply::Refuse("Too many sessions on the gateway; logon refused.");
          cid = 0;
        }
      }
      if (!reply.accept) {
        cid = reply.cid.value_or(0);
        state.RemoveSessionLocked(key);
      }
    }
    for (const auto& old : ended)
      Log("session [" + Printable(old) + "] of user [" + Printable(user) + "] ended: the user logged on again");
    if (full) Log("logon of user [" + Printable(user) + "] refused: the session table is full");
    if (tooLong)
      Log("logon of user [" + Printable(user) + "] refused: session key of " + std::to_string(key.size()) +
          " bytes, user ID of " + std::to_string(user.size()));
    std::vector<Field> fields{IntField("CMD", kCmdLogonReply)};
    const std::string text = reply.text ? *reply.text : (reply.accept ? "Logon OK." : "Logon refused.");
    if (!text.empty()) fields.push_back(TextField("MSG", text));
    if (!reply.omitCid) fields.push_back(IntField("CID", cid));
    if (reply.accept) {
      fields.push_back(IntField("ADMIN", admin));
      if (reply.sendTables) {
        Field fut = BytesField("FUT", reply.futTable ? *reply.futTable : SampleFuturesTable());
        Field opt = BytesField("OPT", reply.optTable ? *reply.optTable : SampleOptionsTable());
        fut.type = opt.type = reply.tableNodeType;
        fields.push_back(std::move(fut));
        fields.push_back(std::move(opt));
      }
    }
    Publish(kAdminSubject, key, std::move(fields), out);
    Log("logon reply (10002) to user [" + Printable(user) + "]: " + (reply.accept ? "accepted" : "refused") +
        (reply.omitCid ? ", no CID" : ", CID " + std::to_string(cid)) +
        (reply.accept ? ", ADMIN " + std::to_string(admin) : std::string()));
  }

  // The lock applies to the user of the session that sends it; a command
  // naming another user, or from an unknown session, changes nothing.
  void HandleAccountLock(const BusMessage& command) {
    const std::string user = command.Text("ID");
    const int32_t lock = command.Int("LOCK", -1);
    std::string why;
    {
      std::scoped_lock guard(state.mutex);
      const GatewaySession* session = state.FindSessionLocked(command.object);
      if (session == nullptr)
        why = "no logged-on session under that key";
      else if (session->user != user)
        why = "the session belongs to another user";
      else if (lock != 0 && lock != 1)
        why = "LOCK is neither 0 nor 1";
      else if (lock == 1)
        state.locked.insert(user);
      else
        state.locked.erase(user);
    }
    if (!why.empty()) {
      Log("account lock (10005) of user [" + Printable(user) + "] refused: " + why);
      return;
    }
    Log("account lock (10005) of user [" + Printable(user) + "]: " + (lock == 1 ? "locked" : "unlocked"));
  }

  // With an outbox, the message waits there for Flush.
  bool Publish(const std::string& subject, const std::string& object, std::vector<Field> fields,
               Outbox* out = nullptr) {
    if (out != nullptr) {
      GatewayAnswer a;
      a.subject = subject;
      a.object = object;
      a.fields = std::move(fields);
      out->push_back(std::move(a));
      return true;
    }
    UFC::MTree tree;
    FillTree(fields, tree);
    // Journalled before it leaves: a client that received it finds it here.
    BusMessage m;
    m.at = std::chrono::steady_clock::now();
    m.subject = subject;
    m.object = object;
    m.fields = std::move(fields);
    published.Add(std::move(m));
    int sent = 0;
    try {
      sent = app != nullptr ? app->Publish(subject.c_str(), object.c_str(), tree, 0) : 0;
    } catch (const std::exception& e) {
      Log("publish on " + Printable(subject) + " failed: " + Printable(e.what()));
    }
    return sent == 1;
  }

  // Publishes now or, with a delay, from the timer; reports are kept for
  // recovery once they have gone out.
  void Flush(Outbox& out) {
    for (auto& a : out) {
      if (a.delay.count() > 0) {
        if (!timer.At(std::chrono::steady_clock::now() + a.delay, [this, a]() mutable { SendLate(a); }))
          Log("too many delayed answers waiting; one on " + a.subject + " dropped");
      } else {
        Send(a);
      }
    }
    out.clear();
  }
  void SendLate(GatewayAnswer& a) {
    try {
      Send(a);
    } catch (const std::exception& e) {
      Log(std::string("late answer dropped: ") + e.what());
    }
  }
  void Send(GatewayAnswer& a) {
    if (a.type >= 0) trading.Remember(a);
    Publish(a.subject, a.object, std::move(a.fields));
  }

  void Log(const std::string& line) const {
    if (options.log) options.log(line);
  }

  void Subscribe(const char* subject) {
    subscribers.push_back(std::make_unique<UFC::MSubscriber>("gateway", subject, "all"));
    subscribers.back()->SetListener(this);
    app->Subscribe(subscribers.back().get());
  }

  GatewayOptions options;
  SimState state;
  GatewayJournal<BusMessage> commands;
  GatewayJournal<BusMessage> published;
  GatewayJournal<ReceivedOrder> orders;
  GatewayTrading trading;
  GatewayTimer timer;

  std::mutex lifeMutex;  // Start and Stop
  std::unique_ptr<UFC::MApp> app;
  std::vector<std::unique_ptr<UFC::MSubscriber>> subscribers;
  std::thread pump;

  mutable std::mutex connectMutex;
  mutable std::condition_variable connectCv;
  int connectedCount = 0;
};

GatewaySimulator::GatewaySimulator(GatewayOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

GatewaySimulator::~GatewaySimulator() { Stop(); }

bool GatewaySimulator::Start(std::chrono::milliseconds limit) {
  int before = 0;
  {
    std::scoped_lock lock(impl_->lifeMutex);
    if (impl_->app == nullptr) {
      {
        std::scoped_lock count(impl_->connectMutex);
        before = impl_->connectedCount;
      }
      impl_->timer.Resume();
      impl_->app = std::make_unique<UFC::MApp>(impl_->options.port, 8192);
      impl_->app->SetHost(impl_->options.host.c_str());
      impl_->app->SetListener(impl_.get());
      for (const char* subject : kSubscribedSubjects) impl_->Subscribe(subject);
      UFC::MApp* app = impl_->app.get();
      impl_->pump = std::thread([app] { app->Start(1); });
    }
  }
  return WaitConnected(before + 1, limit);
}

void GatewaySimulator::Stop() {
  std::scoped_lock lock(impl_->lifeMutex);
  impl_->timer.Stop();
  if (impl_->app == nullptr) return;
  impl_->app->Stop();
  if (impl_->pump.joinable()) impl_->pump.join();
  impl_->app.reset();
  impl_->subscribers.clear();
}

bool GatewaySimulator::IsConnected() const {
  std::scoped_lock lock(impl_->lifeMutex);
  return impl_->app != nullptr && impl_->app->IsConnected() != 0;
}

bool GatewaySimulator::WaitConnected(int n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->connectMutex);
  return impl_->connectCv.wait_for(lock, limit, [&] { return impl_->connectedCount >= n; });
}

void GatewaySimulator::SetUser(const GatewayUser& user) {
  std::scoped_lock lock(impl_->state.mutex);
  impl_->state.users[user.id] = user;
}

void GatewaySimulator::RemoveUser(const std::string& id) {
  std::scoped_lock lock(impl_->state.mutex);
  impl_->state.users.erase(id);
}

std::vector<GatewaySession> GatewaySimulator::Sessions() const {
  std::scoped_lock lock(impl_->state.mutex);
  std::vector<GatewaySession> out;
  for (const auto& [since, key] : impl_->state.sessionOrder) out.push_back(impl_->state.sessions.at(key).session);
  return out;
}

bool GatewaySimulator::IsLocked(const std::string& user) const {
  std::scoped_lock lock(impl_->state.mutex);
  return impl_->state.locked.count(user) > 0;
}

void GatewaySimulator::SetLocked(const std::string& user, bool locked) {
  std::scoped_lock lock(impl_->state.mutex);
  if (locked)
    impl_->state.locked.insert(user);
  else
    impl_->state.locked.erase(user);
}

void GatewaySimulator::QueueLogonPlan(LogonPlan plan) {
  std::scoped_lock lock(impl_->state.mutex);
  impl_->state.logonPlans.push_back(std::move(plan));
}

void GatewaySimulator::SetLogonHandler(std::function<std::optional<LogonPlan>(const BusMessage&)> handler) {
  std::scoped_lock lock(impl_->state.mutex);
  impl_->state.logonHandler = std::move(handler);
}

std::vector<BusMessage> GatewaySimulator::Commands() const { return impl_->commands.Snapshot(); }
size_t GatewaySimulator::CommandCount() const { return impl_->commands.Total(); }
bool GatewaySimulator::WaitCommands(size_t n, std::chrono::milliseconds limit) const {
  return impl_->commands.WaitTotal(n, limit);
}
std::vector<BusMessage> GatewaySimulator::Published() const { return impl_->published.Snapshot(); }
size_t GatewaySimulator::PublishedCount() const { return impl_->published.Total(); }
bool GatewaySimulator::WaitPublished(size_t n, std::chrono::milliseconds limit) const {
  return impl_->published.WaitTotal(n, limit);
}
bool GatewaySimulator::WaitPublishedMatching(const std::function<bool(const BusMessage&)>& match,
                                             std::chrono::milliseconds limit) const {
  return impl_->published.WaitFor(match, limit);
}
void GatewaySimulator::ClearJournals() {
  impl_->commands.Clear();
  impl_->published.Clear();
  impl_->orders.Clear();
}

void GatewaySimulator::SetOrderHandler(std::function<std::string(const ReceivedOrder&)> handler) {
  std::scoped_lock lock(impl_->state.mutex);
  impl_->state.orderHandler = std::move(handler);
}

std::vector<ReceivedOrder> GatewaySimulator::Orders() const { return impl_->orders.Snapshot(); }
size_t GatewaySimulator::OrderCount() const { return impl_->orders.Total(); }
bool GatewaySimulator::WaitOrders(size_t n, std::chrono::milliseconds limit) const {
  return impl_->orders.WaitTotal(n, limit);
}

int GatewaySimulator::Leaves(const std::string& user, int market, const std::string& orderId) const {
  return impl_->trading.Leaves(user, market, orderId);
}

bool GatewaySimulator::Inject(const std::string& subject, const std::string& object, std::vector<Field> fields) {
  std::scoped_lock lock(impl_->lifeMutex);  // the connection stays while it is used
  return impl_->Publish(subject, object, std::move(fields));
}

std::string GatewaySimulator::SampleFuturesTable() {
  static const std::string text = ResourceText("#25003");
  return text;
}
std::string GatewaySimulator::SampleOptionsTable() {
  static const std::string text = ResourceText("#25004");
  return text;
}

}  // namespace gateway
