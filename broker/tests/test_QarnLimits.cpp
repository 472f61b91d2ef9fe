// The broker driven turn by turn in this thread, its clients on socket
// pairs (on loopback where whom it takes is the question): who receives
// what, and how much unfinished input it holds.
#include "broker/QarnBroker.h"
#include "broker/tests/RawFrames.h"
#include "foundation/bus/FerkHeader.h"
#include "testing/fakebroker/BusTestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using rawbus::Bytes;

namespace {

// One client: the test's end of a socket pair whose other end the broker holds.
struct End {
  int fd = -1;
  Bytes out;     // not yet taken by the socket
  Bytes in;      // received, not yet parsed
  std::vector<std::string> subjects;  // of the data frames received
  int closed = 0;

  void Write() {
    while (!out.empty()) {
      const ssize_t n = send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) return;
      out.erase(out.begin(), out.begin() + n);
    }
  }
  void Read() {
    unsigned char chunk[65536];
    while (true) {
      const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) closed = 1;
      if (n <= 0) break;
      in.insert(in.end(), chunk, chunk + n);
    }
    while (in.size() >= 20) {
      const size_t size = static_cast<size_t>(UFC::DecodeInt32(in.data() + 12));
      if (in.size() < 20 + size) break;
      if (UFC::DecodeInt32(in.data()) == 64) {
        const size_t length = static_cast<size_t>(UFC::DecodeInt32(in.data() + 20));
        subjects.emplace_back(reinterpret_cast<const char*>(in.data() + 24), length - 1);
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(20 + size));
    }
  }
};

class QarnLimitsTest : public ::testing::Test {
 protected:
  void Make(qarn::QarnOptions options) { broker_ = std::make_unique<qarn::QarnBroker>(options); }

  End& Add(const std::string& name, bool greet = true) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    broker_->AddPeer(pair[0], 0x7F000001, name);
    ends_.push_back(std::make_unique<End>());
    ends_.back()->fd = pair[1];
    if (greet) Queue(*ends_.back(), rawbus::Hello(name));
    return *ends_.back();
  }
  void Queue(End& end, const Bytes& bytes) { end.out.insert(end.out.end(), bytes.begin(), bytes.end()); }
  // Turns until nothing moves for a few of them.
  void Settle() {
    int still = 0;
    for (int i = 0; i < 10000 && still < 5; ++i) {
      size_t before = 0, after = 0;
      for (auto& e : ends_) before += e->out.size() + e->in.size() + e->subjects.size();
      for (auto& e : ends_) e->Write();
      broker_->Turn(std::chrono::milliseconds(0));
      for (auto& e : ends_) e->Read();
      for (auto& e : ends_) after += e->out.size() + e->in.size() + e->subjects.size();
      still = before == after ? still + 1 : 0;
    }
  }
  void TearDown() override {
    for (auto& e : ends_) close(e->fd);
  }

  std::unique_ptr<qarn::QarnBroker> broker_ = std::make_unique<qarn::QarnBroker>(qarn::QarnOptions{});
  std::vector<std::unique_ptr<End>> ends_;
};

Bytes Small(const std::string& subject, const std::string& object, int n) {
  UFC::MTree tree;
  tree.AddInt("N", n);
  return rawbus::Data(subject, object, tree);
}

// Registrations and publishes with "all" on either side, as the index must
// answer them without looking at every registration.
TEST_F(QarnLimitsTest, RoutesEveryCombinationOfAll) {
  const std::map<std::string, std::pair<std::string, std::string>> registrations = {
      {"A", {"S", "x"}}, {"B", {"S", "all"}}, {"C", {"all", "x"}},
      {"D", {"all", "all"}}, {"E", {"T", "x"}}, {"F", {"S", "y"}},
  };
  std::map<std::string, End*> clients;
  for (const auto& [name, pair] : registrations) {
    clients[name] = &Add(name);
    Queue(*clients[name], rawbus::Regist({pair}));
  }
  End& publisher = Add("P");
  Queue(publisher, rawbus::Regist({{"all", "all"}}));  // never gets its own frames
  Settle();
  struct Case {
    std::string subject, object;
    std::set<std::string> receivers;
  };
  const std::vector<Case> cases = {
      {"S", "x", {"A", "B", "C", "D"}},
      {"S", "y", {"B", "D", "F"}},
      {"all", "x", {"A", "B", "C", "D", "E"}},
      {"S", "all", {"A", "B", "C", "D", "F"}},
      {"all", "all", {"A", "B", "C", "D", "E", "F"}},
      {"U", "z", {"D"}},
  };
  for (const auto& c : cases) {
    for (auto& e : ends_) e->subjects.clear();
    Queue(publisher, Small(c.subject, c.object, 1));
    Settle();
    std::set<std::string> got;
    for (const auto& [name, end] : clients) {
      EXPECT_LE(end->subjects.size(), 1u) << name;
      if (!end->subjects.empty()) got.insert(name);
    }
    EXPECT_EQ(got, c.receivers) << c.subject << "/" << c.object;
    EXPECT_TRUE(publisher.subjects.empty());
  }

  // A pair registered twice needs two unregistrations; a client that goes takes its own along.
  End& twice = *clients["A"];
  Queue(twice, rawbus::Regist({{"S", "x"}}));
  Queue(twice, rawbus::Unregist("S", "x"));
  Queue(*clients["D"], rawbus::Header(72, 0));
  Settle();
  EXPECT_EQ(broker_->Clients(), registrations.size());
  for (int round = 0; round < 2; ++round) {
    for (auto& e : ends_) e->subjects.clear();
    Queue(publisher, Small("S", "x", 2));
    Settle();
    EXPECT_EQ(twice.subjects.size(), round == 0 ? 1u : 0u);
    EXPECT_TRUE(clients["D"]->subjects.empty());
    Queue(twice, rawbus::Unregist("S", "x"));
    Settle();  // handled before the next frame: clients are read in no fixed order
  }
}

// A client holding one subject with two objects (or one object under two
// subjects) that gives up one of them is still found through "all" for the
// other: the index counts its pairs per subject and per object.
TEST_F(QarnLimitsTest, UnregisteringOnePairKeepsTheOthersReachableThroughAll) {
  struct Case {
    std::pair<std::string, std::string> kept, dropped;
    std::vector<std::pair<std::string, std::string>> reaching, notReaching;
  };
  const std::vector<Case> cases = {
      {{"S", "y"}, {"S", "x"}, {{"S", "all"}, {"all", "y"}, {"S", "y"}, {"all", "all"}}, {{"all", "x"}, {"S", "x"}}},
      {{"T", "o"}, {"U", "o"}, {{"all", "o"}, {"T", "all"}, {"T", "o"}, {"all", "all"}}, {{"U", "all"}, {"U", "o"}}},
  };
  End& publisher = Add("P");
  int n = 0;
  for (const auto& c : cases) {
    End& client = Add("R" + c.kept.first);
    Queue(client, rawbus::Regist({c.kept, c.dropped}));
    Queue(client, rawbus::Unregist(c.dropped.first, c.dropped.second));
    Settle();
    for (const auto& [publishes, expected] : {std::pair{&c.reaching, 1u}, std::pair{&c.notReaching, 0u}}) {
      for (const auto& [subject, object] : *publishes) {
        client.subjects.clear();
        Queue(publisher, Small(subject, object, ++n));
        Settle();
        EXPECT_EQ(client.subjects.size(), expected) << "kept " << c.kept.first << "/" << c.kept.second
                                                    << ", publish to " << subject << "/" << object;
      }
    }
    Queue(client, rawbus::Header(72, 0));
    Settle();
  }
}

// Clients that each send most of a large frame share one allowance: those
// beyond it wait unread, nobody is dropped, every frame arrives once the
// senders finish, and the room is given back.
TEST_F(QarnLimitsTest, UnfinishedLargeFramesShareABoundedAllowance) {
  qarn::QarnOptions options;
  options.maxPendingInput = 3u << 20;
  options.stallLimit = std::chrono::hours(1);  // they finish only when the test says
  Make(options);
  End& subscriber = Add("SUB");
  Queue(subscriber, rawbus::Regist({{"BIG", "all"}}));
  constexpr int kSenders = 6;
  std::vector<End*> senders;
  std::vector<Bytes> frames;
  for (int i = 0; i < kSenders; ++i) {
    senders.push_back(&Add("BIG" + std::to_string(i)));
    frames.push_back(rawbus::DataOfSize("BIG", 1000000, i));
    Queue(*senders.back(), Bytes(frames.back().begin(), frames.back().end() - 1));
  }
  Settle();
  const size_t bound = options.maxPendingInput + (kSenders + 1) * 2 * qarn::QarnBroker::kReadBudget;
  EXPECT_LE(broker_->InputHeld(), bound);
  EXPECT_GT(broker_->InputHeld(), 2000000u);  // some of them are held meanwhile
  EXPECT_TRUE(subscriber.subjects.empty());

  for (int i = 0; i < kSenders; ++i) Queue(*senders[static_cast<size_t>(i)], Bytes(1, frames[static_cast<size_t>(i)].back()));
  Settle();
  EXPECT_EQ(subscriber.subjects.size(), static_cast<size_t>(kSenders));
  EXPECT_EQ(broker_->Clients(), static_cast<size_t>(kSenders + 1));
  EXPECT_LE(broker_->InputHeld(), (kSenders + 1) * 2 * qarn::QarnBroker::kReadBudget);
}

// Room held for a frame that never comes is given back when its sender
// goes: the one waiting behind gets it.
TEST_F(QarnLimitsTest, ALeavingSenderGivesItsRoomBack) {
  qarn::QarnOptions options;
  options.maxPendingInput = 1;  // raised to one largest frame
  options.stallLimit = std::chrono::hours(1);
  Make(options);
  End& subscriber = Add("SUB");
  Queue(subscriber, rawbus::Regist({{"BIG", "all"}}));
  const Bytes frame = rawbus::DataOfSize("BIG", 1000000, 1);
  std::vector<End*> leaving;
  for (int i = 0; i < 3; ++i) {
    leaving.push_back(&Add("GONE" + std::to_string(i)));
    Queue(*leaving.back(), Bytes(frame.begin(), frame.end() - 1));
  }
  Settle();
  End& last = Add("LAST");  // behind them all
  Queue(last, Bytes(frame.begin(), frame.end() - 1));
  Settle();
  EXPECT_LE(broker_->InputHeld(), static_cast<size_t>(UFC::FerkHeader::kMaxFrameSize) + 5 * 2 * qarn::QarnBroker::kReadBudget);
  for (End* end : leaving) shutdown(end->fd, SHUT_RDWR);
  Queue(last, Bytes(1, frame.back()));
  Settle();
  EXPECT_EQ(subscriber.subjects.size(), 1u);
  EXPECT_EQ(broker_->Clients(), 2u);
}

// Senders that stop in the middle of large frames fill the shared allowance;
// while a frame waits for room behind them they are dropped after a quarter
// of the stall limit without a byte (a client stalled in a small frame, which
// holds no such room, only after the whole limit), and the waiting frame,
// with the small one after it, then arrives.
TEST_F(QarnLimitsTest, StalledSendersAreDroppedAndTheFrameBehindThemArrives) {
  qarn::QarnOptions options;
  options.maxPendingInput = 4u << 20;
  options.stallLimit = std::chrono::seconds(2);
  options.pingInterval = options.pingTimeout = std::chrono::hours(1);  // only the stall limit drops them
  Make(options);
  End& subscriber = Add("SUB");
  Queue(subscriber, rawbus::Regist({{"BIG", "all"}, {"MID", "all"}, {"SMALL", "all"}}));
  Settle();
  End& slow = Add("SLOW");  // stalls first, in a small frame
  const Bytes small = Small("SMALL", "o", 0);
  Queue(slow, Bytes(small.begin(), small.begin() + 30));
  constexpr int kStallers = 6;  // more than the allowance holds: some wait for room
  std::vector<End*> stallers;
  const Bytes big = rawbus::DataOfSize("BIG", 1000000, 1);
  for (int i = 0; i < kStallers; ++i) {
    stallers.push_back(&Add("STALL" + std::to_string(i)));
    Queue(*stallers.back(), Bytes(big.begin(), big.end() - 1000));
  }
  Settle();
  End& sender = Add("SENDER");
  Queue(sender, rawbus::DataOfSize("MID", 200000, 2));
  Queue(sender, Small("SMALL", "o", 3));

  int slowClosedWhenTheFrameCame = -1;
  auto done = [&] {
    const bool all = std::all_of(stallers.begin(), stallers.end(), [](End* e) { return e->closed == 1; });
    return all && slow.closed == 1 && subscriber.subjects.size() >= 2;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < until) {
    for (auto& e : ends_) e->Write();
    broker_->Turn(std::chrono::milliseconds(10));
    for (auto& e : ends_) e->Read();
    if (slowClosedWhenTheFrameCame < 0 && !subscriber.subjects.empty()) slowClosedWhenTheFrameCame = slow.closed;
  }
  EXPECT_EQ(subscriber.subjects, (std::vector<std::string>{"MID", "SMALL"}));
  EXPECT_EQ(slowClosedWhenTheFrameCame, 0);
  EXPECT_EQ(slow.closed, 1);
  for (End* e : stallers) EXPECT_EQ(e->closed, 1);
  EXPECT_EQ(sender.closed, 0);
  EXPECT_EQ(broker_->Clients(), 2u);
  EXPECT_LE(broker_->InputHeld(), 2 * 2 * qarn::QarnBroker::kReadBudget);
}

// A client left unread while it waits for room answers no pings: the wait
// does not count as being heard, so that a stalled sender cannot keep its
// place in the queue for room past the ping timeout.
TEST_F(QarnLimitsTest, WaitingForRoomDoesNotCountAsBeingHeard) {
  qarn::QarnOptions options;
  options.maxPendingInput = 1;  // raised to one largest frame
  options.stallLimit = std::chrono::hours(1);  // only the ping timeout drops them
  options.pingInterval = std::chrono::milliseconds(100);
  options.pingTimeout = std::chrono::seconds(2);  // long enough for the holder to stand before the waiter waits
  Make(options);
  End& subscriber = Add("SUB");
  Queue(subscriber, rawbus::Regist({{"BIG", "all"}}));
  End& waiter = Add("WAITER");  // greets first, so that it falls silent first
  Settle();
  const Bytes frame = rawbus::DataOfSize("BIG", 1000000, 1);
  End& holder = Add("HOLDER");
  Queue(holder, Bytes(frame.begin(), frame.end() - 1));
  Settle();
  Queue(waiter, frame);  // whole, but read only once it has room
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((waiter.closed == 0 || holder.closed == 0) && std::chrono::steady_clock::now() < until) {
    for (auto& e : ends_) e->Write();
    broker_->Turn(std::chrono::milliseconds(10));
    for (auto& e : ends_) {
      e->Read();
      if (e.get() == &subscriber) Queue(subscriber, rawbus::Header(91, 0));  // it answers its pings
    }
  }
  EXPECT_EQ(waiter.closed, 1);
  EXPECT_EQ(holder.closed, 1);
  EXPECT_TRUE(subscriber.subjects.empty());
  EXPECT_EQ(broker_->Clients(), 1u);
}

// The stall limit counts from a client's last byte, not from the start of its
// frame: a small frame sent a byte at a time over longer than the whole limit,
// and a frame holding room sent in pieces while another waits for that room,
// each piece well within a quarter of the limit, both arrive, and so does the
// waiting frame after them.
TEST_F(QarnLimitsTest, SlowButSteadySendersAreNotStalled) {
  qarn::QarnOptions options;
  options.maxPendingInput = 1;  // raised to one largest frame
  options.stallLimit = std::chrono::seconds(4);
  options.pingInterval = options.pingTimeout = std::chrono::hours(1);
  Make(options);
  End& subscriber = Add("SUB");
  Queue(subscriber, rawbus::Regist({{"BIG", "all"}, {"SMALL", "all"}}));
  End& trickler = Add("TRICKLE");
  End& holder = Add("HOLDER");
  End& waiter = Add("WAITER");
  Settle();
  const Bytes small = Small("SMALL", "o", 1);
  const Bytes held = rawbus::DataOfSize("BIG", 70000, 2);  // above one read: it holds room
  Queue(holder, Bytes(held.begin(), held.begin() + 66000));
  Settle();
  Queue(waiter, rawbus::DataOfSize("BIG", 1000000, 3));  // beside it, more than the room left
  Settle();
  constexpr size_t kSteps = 45;  // 100 ms apart: longer than the limit in all
  ASSERT_GT(small.size(), kSteps);
  for (size_t step = 0; step < kSteps; ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Queue(trickler, Bytes(1, small[step]));
    Queue(holder, Bytes(held.begin() + 66000 + static_cast<std::ptrdiff_t>(step * 50),
                        held.begin() + 66000 + static_cast<std::ptrdiff_t>(step * 50 + 50)));
    Settle();
  }
  EXPECT_TRUE(subscriber.subjects.empty());
  Queue(trickler, Bytes(small.begin() + kSteps, small.end()));
  Queue(holder, Bytes(held.begin() + 66000 + kSteps * 50, held.end()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (subscriber.subjects.size() < 3 && trickler.closed + holder.closed + waiter.closed == 0 &&
         std::chrono::steady_clock::now() < until)
    Settle();
  EXPECT_EQ(trickler.closed + holder.closed + waiter.closed, 0);
  std::multiset<std::string> got(subscriber.subjects.begin(), subscriber.subjects.end());
  EXPECT_EQ(got, (std::multiset<std::string>{"BIG", "BIG", "SMALL"}));
}

// A client holding room whose bytes wait in its socket is not stalled while
// the broker, feeding a subscriber far behind, cuts its turns short before
// reaching it: it is the broker that is behind. Here publishers to that
// subscriber come before a steady sender of a large frame in every turn,
// while another frame waits for room.
TEST_F(QarnLimitsTest, ASenderLeftUnreadByShortTurnsIsNotStalled) {
  qarn::QarnOptions options;
  options.maxBacklog = 1u << 20;  // far behind: more than half of it
  options.maxPendingInput = 1;    // raised to one largest frame
  options.stallLimit = std::chrono::milliseconds(400);
  options.pingInterval = options.pingTimeout = std::chrono::hours(1);
  Make(options);
  End& behind = Add("BEHIND");
  Queue(behind, rawbus::Regist({{"FEED", "all"}}));
  End& taker = Add("TAKER");
  Queue(taker, rawbus::Regist({{"BIG", "all"}}));
  End& primer = Add("PRIMER");
  End& waiter = Add("WAITER");
  std::vector<End*> feeders;
  for (int i = 0; i < 9; ++i) feeders.push_back(&Add("FEED" + std::to_string(i)));
  End& steady = Add("STEADY");  // last: the feeders come before it in most turns
  Settle();
  // The subscriber takes a megabyte, then stops reading while more comes: far
  // behind and still draining, it holds its publishers back and cuts turns short.
  const Bytes feed = rawbus::DataOfSize("FEED", 60000, 0);
  for (int i = 0; i < 17; ++i) Queue(primer, feed);
  Settle();
  for (int i = 0; i < 14; ++i) Queue(primer, feed);
  const Bytes big = rawbus::DataOfSize("BIG", 600000, 1);
  size_t steadySent = 0;
  auto turn = [&] {
    // The steady sender always has bytes on their way.
    if (steady.out.empty() && steadySent < 500000) {
      Queue(steady, Bytes(big.begin() + static_cast<std::ptrdiff_t>(steadySent),
                          big.begin() + static_cast<std::ptrdiff_t>(steadySent + 2000)));
      steadySent += 2000;
    }
    for (auto& e : ends_) e->Write();
    broker_->Turn(std::chrono::milliseconds(0));
    for (auto& e : ends_)
      if (e.get() != &behind) e->Read();
  };
  for (int i = 0; i < 30; ++i) turn();  // the steady sender holds room, the primer is held back
  Queue(waiter, rawbus::DataOfSize("BIG", 600000, 2));  // no room for it beside the steady one
  for (int i = 0; i < 3; ++i) turn();
  for (End* feeder : feeders) Queue(*feeder, Small("FEED", "o", 3));
  // Each turn reads up to the first feeder not yet held back and stops there;
  // time passes as on a busy machine.
  for (int i = 0; i < 20 && steady.closed == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    turn();
  }
  EXPECT_EQ(steady.closed, 0);
  Queue(steady, Bytes(big.begin() + static_cast<std::ptrdiff_t>(steadySent), big.end()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (taker.subjects.size() < 2 && steady.closed == 0 && std::chrono::steady_clock::now() < until) {
    for (auto& e : ends_) e->Write();
    broker_->Turn(std::chrono::milliseconds(1));
    for (auto& e : ends_) e->Read();
  }
  EXPECT_EQ(steady.closed, 0);
  EXPECT_EQ(waiter.closed, 0);
  EXPECT_EQ(taker.subjects, (std::vector<std::string>{"BIG", "BIG"}));
}

// A connection of another user that was reset before the broker took it is
// not taken for a later connection of ours that got the same address pair:
// what the other user sent before the reset reaches nobody.
TEST_F(QarnLimitsTest, AResetConnectionIsNotTakenForALaterOneWithItsAddresses) {
  if (geteuid() != 0) GTEST_SKIP() << "making a client of another user needs root";
  qarn::QarnOptions options;
  options.port = 0;
  Make(options);
  ASSERT_EQ(broker_->Listen(), qarn::QarnBroker::ListenResult::kListening);
  End& subscriber = Add("SUB");
  Queue(subscriber, rawbus::Regist({{"FORGED", "all"}, {"OURS", "all"}}));
  Settle();
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(broker_->Port()));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Bytes intrusion = rawbus::Hello("INTRUDER");
  const Bytes forged = rawbus::Data("FORGED", "o", UFC::MTree());
  intrusion.insert(intrusion.end(), forged.begin(), forged.end());
  // Ours is bound first, so that nobody else takes the address meanwhile; the
  // other user's shares it (both may reuse it while neither listens).
  const int one = 1;
  const int ours = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  setsockopt(ours, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  ASSERT_EQ(bind(ours, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << std::strerror(errno);
  ASSERT_EQ(getsockname(ours, reinterpret_cast<sockaddr*>(&local), &length), 0);
  int done[2];
  ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // System calls only: connect, send, reset.
    char result = 'x';
    if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
          connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
          send(fd, intrusion.data(), intrusion.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(intrusion.size())) {
        const linger reset{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(fd);
        result = 'r';
      }
    }
    (void)!write(done[1], &result, 1);
    _exit(0);
  }
  char result = 0;
  const bool told = read(done[0], &result, 1) == 1;
  waitpid(child, nullptr, 0);
  close(done[0]);
  close(done[1]);
  if (!told || result != 'r') {
    close(ours);
    GTEST_SKIP() << "could not become uid 65534 and connect";
  }
  // Ours, from the very same address and port.
  ASSERT_EQ(connect(ours, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0) << std::strerror(errno);
  Bytes mine = rawbus::Hello("OURS");
  const Bytes data = Small("OURS", "o", 1);
  mine.insert(mine.end(), data.begin(), data.end());
  ASSERT_EQ(send(ours, mine.data(), mine.size(), MSG_NOSIGNAL), static_cast<ssize_t>(mine.size()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (subscriber.subjects.empty() && std::chrono::steady_clock::now() < until) {
    broker_->Turn(std::chrono::milliseconds(10));
    subscriber.Read();
  }
  for (int i = 0; i < 20; ++i) {
    broker_->Turn(std::chrono::milliseconds(1));
    subscriber.Read();
  }
  EXPECT_EQ(subscriber.subjects, (std::vector<std::string>{"OURS"}));
  close(ours);
}

// Connections refused beyond the log's few lines are counted in one line once
// the window is over, though no further refusal comes to carry the count.
// Here their clients close before the broker looks: no owner can be found.
TEST_F(QarnLimitsTest, RefusalsBeyondTheLogLinesAreCountedWhenTheWindowEnds) {
  qarn::QarnOptions options;
  options.port = 0;
  options.refusalLogWindow = std::chrono::milliseconds(300);
  Make(options);
  ASSERT_EQ(broker_->Listen(), qarn::QarnBroker::ListenResult::kListening);
  bustest::LogCapture capture;
  constexpr int kRefused = 8;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(broker_->Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kRefused; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  const std::regex single(R"(Qarn refused a connection from 127\.0\.0\.1:\d+: the owner of its socket cannot be found\.)");
  const std::regex counted(R"(Qarn refused (\d+) more connections without a line\.)");
  int singles = 0, inCount = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (size_t seen = 0; singles + inCount < kRefused && std::chrono::steady_clock::now() < until;) {
    broker_->Turn(std::chrono::milliseconds(10));
    const std::vector<std::string> lines = capture.Lines();
    for (; seen < lines.size(); ++seen) {
      std::smatch match;
      if (std::regex_search(lines[seen], single)) ++singles;
      if (std::regex_search(lines[seen], match, counted)) inCount += std::stoi(match[1]);
    }
  }
  EXPECT_EQ(singles, 5);
  EXPECT_EQ(inCount, kRefused - 5);
  EXPECT_EQ(broker_->Clients(), 0u);
}

// A connection that has not sent its connect message cannot take the room
// meant for large frames: its large frame drops it at the header, and a
// client that did greet gets the room.
TEST_F(QarnLimitsTest, AClientBeforeItsConnectMessageCannotHoldLargeFrameRoom) {
  qarn::QarnOptions options;
  options.maxPendingInput = 1;  // raised to one largest frame
  Make(options);
  End& subscriber = Add("SUB");
  Queue(subscriber, rawbus::Regist({{"BIG", "all"}}));
  Settle();
  const Bytes frame = rawbus::DataOfSize("BIG", 1000000, 1);
  End& stranger = Add("STRANGER", false);
  Queue(stranger, Bytes(frame.begin(), frame.end() - 1));
  Settle();
  End& sender = Add("SENDER");
  Queue(sender, frame);
  Settle();
  EXPECT_EQ(subscriber.subjects.size(), 1u);
  EXPECT_EQ(stranger.closed, 1);
  EXPECT_EQ(broker_->Clients(), 2u);
}

}  // namespace
