// The real qarn program against clients that flood, lie about sizes, never
// read or register without end: the well-behaved clients beside them must
// keep being served, and the broker must stay up and small.
#include "broker/tests/QarnClient.h"
#include "broker/tests/RawFrames.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "testing/fakebroker/BusTestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

using namespace bustest;
using rawbus::Raw;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The qarn program as a child, optionally with fewer descriptors allowed.
class Broker {
 public:
  // limits: resource limits of the child alone (RLIMIT_NOFILE, RLIMIT_AS, ...),
  // the hard one too unless softOnly.
  Broker(const std::string& folder, std::vector<std::string> extra, std::vector<std::pair<int, rlim_t>> limits = {},
         bool softOnly = false)
      : portFile_(folder + "/qarn.port"), log_(folder + "/qarn.log") {
    std::vector<std::string> args = {QARN_PROGRAM, "--port", "0"};
    if (std::find(extra.begin(), extra.end(), "--port-file") == extra.end()) {
      args.push_back("--port-file");
      args.push_back(portFile_);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::pair<int, rlimit>> lowered;
    for (const auto& [resource, value] : limits) {
      rlimit limit{};
      getrlimit(resource, &limit);
      limit.rlim_cur = value;
      if (!softOnly) limit.rlim_max = value;
      lowered.emplace_back(resource, limit);
    }
    // Only async-signal-safe calls between fork and exec: this process has threads.
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      for (const auto& [resource, limit] : lowered) setrlimit(resource, &limit);
      execve(QARN_PROGRAM, argv.data(), environ);
      _exit(127);
    }
  }
  ~Broker() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  int WaitListening(const std::string& portFile = "") {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream in(portFile.empty() ? portFile_ : portFile);
      int port = 0;
      if (in >> port && port > 0) return port;
      if (WaitExit(std::chrono::seconds(0)) >= 0) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  // The exit status once it ended within the time, else -1.
  int WaitExit(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
      int status = 0;
      if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
      }
      if (pid_ <= 0) return exit_;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return -1;
  }
  std::string Log() const { return ReadFile(log_); }
  bool WaitLog(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (Log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // User and system time used so far, in seconds.
  double CpuSeconds() const {
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid_) + "/stat"));
    std::string field;
    for (int i = 0; i < 13 && in >> field; ++i) {
    }
    long user = 0, system = 0;
    in >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // The peak resident size in bytes.
  size_t PeakMemory() const {
    const std::string status = ReadFile("/proc/" + std::to_string(pid_) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6)) * 1024;
  }

 private:
  std::string portFile_;
  std::string log_;
  pid_t pid_ = -1;
  int exit_ = -1;
};

// One bus client with its pump.
struct Client : QarnClient {
  using QarnClient::QarnClient;
  int Publish(const char* subject, int n) {
    UFC::MTree tree;
    return app->Publish(subject, "o", *MakeTree(tree, n), 0);
  }
  size_t Count(const std::string& subject) {
    return recorder.Locked([&] {
      size_t n = 0;
      for (const auto& m : recorder.messages) n += m.subject == subject;
      return n;
    });
  }
  bool WaitCount(const std::string& subject, size_t count, std::chrono::seconds limit = std::chrono::seconds(120)) {
    return recorder.WaitFor(
        [&] {
          size_t n = 0;
          for (const auto& m : recorder.messages) n += m.subject == subject;
          return n >= count;
        },
        limit);
  }
  bool Quiet() {
    return recorder.Locked([&] { return recorder.statuses.empty(); });
  }
};

// The tree of flood frame number n: about 60 KB, padded with `pad`.
UFC::MTree& FloodTree(UFC::MTree& tree, int n, char pad) {
  const std::string padding(60000, pad);
  tree.AddInt("N", n);
  tree.Add(new UFC::MNode("PAD", padding.c_str()));
  return tree;
}

// Frames 0 .. count-1 of a flood on `subject`, one after another.
rawbus::Bytes FloodFrames(const char* subject, int count, char pad) {
  rawbus::Bytes all;
  for (int i = 0; i < count; ++i) {
    UFC::MTree tree;
    const rawbus::Bytes frame = rawbus::Data(subject, "o", FloodTree(tree, i, pad));
    all.insert(all.end(), frame.begin(), frame.end());
  }
  return all;
}

class QarnHostileTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> extra = {}, std::vector<std::pair<int, rlim_t>> limits = {},
             bool softOnly = false) {
    broker_ = std::make_unique<Broker>(dir_.Path(), std::move(extra), std::move(limits), softOnly);
    port_ = broker_->WaitListening();
    ASSERT_GT(port_, 0) << broker_->Log();
  }
  std::unique_ptr<Client> Connected(const char* name, std::vector<const char*> subjects = {}) {
    auto client = std::make_unique<Client>(port_, name);
    for (const char* s : subjects) client->Subscribe(s, "all");
    EXPECT_TRUE(client->Connect()) << name;
    return client;
  }
  // Publishes on PAIR from a to b until one arrives: b's registration stands.
  void Settle(Client& a, Client& b) {
    const size_t before = b.Count("PAIR");
    for (int i = 0; i < 2000 && b.Count("PAIR") == before; ++i) {
      a.Publish("PAIR", -1);
      b.recorder.WaitFor([&] { return false; }, std::chrono::milliseconds(10));
    }
    ASSERT_GT(b.Count("PAIR"), before);
  }
  // A publisher/subscriber pair that must keep being served: n frames, each awaited.
  void ExpectServed(Client& a, Client& b, int n) {
    for (int i = 0; i < n; ++i) {
      const size_t before = b.Count("PAIR");
      ASSERT_EQ(a.Publish("PAIR", i), 1);
      ASSERT_TRUE(b.WaitCount("PAIR", before + 1)) << broker_->Log();
    }
  }

  TempDir dir_;
  std::unique_ptr<Broker> broker_;
  int port_ = 0;
};

// A publisher of 60 KB frames at full speed: the subscriber that reads gets
// every frame, in order, a pair beside it is served, and the broker stays small.
TEST_F(QarnHostileTest, AFloodReachesAReadingSubscriberWholeAndOthersAreServed) {
  Start();
  auto sub = Connected("SUB", {"FLOOD"});
  auto a = Connected("A"), b = Connected("B", {"PAIR"});
  Settle(*a, *b);

  // Encoded beforehand, so that nothing slows the sender but the broker.
  constexpr int kFrames = 1500, kPerSend = 50;
  std::vector<rawbus::Bytes> batches;
  for (int i = 0; i < kFrames; ++i) {
    if (i % kPerSend == 0) batches.emplace_back();
    UFC::MTree tree;
    const rawbus::Bytes frame = rawbus::Data("FLOOD", "o", FloodTree(tree, i, 'f'));
    batches.back().insert(batches.back().end(), frame.begin(), frame.end());
  }
  Raw flooder(port_);
  ASSERT_TRUE(flooder.Send(rawbus::Hello("FLOODER")));
  ASSERT_EQ(flooder.Next().act, 70);
  std::atomic<int> failed{0};
  std::thread flood([&] {
    for (const auto& batch : batches)
      if (!flooder.Send(batch)) ++failed;
  });
  ExpectServed(*a, *b, 20);
  flood.join();
  EXPECT_EQ(failed.load(), 0);
  ASSERT_TRUE(sub->WaitCount("FLOOD", kFrames)) << broker_->Log();
  const std::vector<int> ns = sub->recorder.Locked([&] {
    std::vector<int> out;
    for (const auto& m : sub->recorder.messages) out.push_back(m.n);
    return out;
  });
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(ns[static_cast<size_t>(i)], i);
  EXPECT_TRUE(sub->Quiet());
  EXPECT_EQ(broker_->Log().find("dropped"), std::string::npos) << broker_->Log();
  EXPECT_EQ(broker_->Log().find("above the bound"), std::string::npos) << broker_->Log();
  if (!kSanitized) {
    EXPECT_LT(broker_->PeakMemory(), 256u << 20);
  }
}

// A subscriber that reads, only slower than a flooder publishes, holds the
// flooder back instead of being dropped at its bound; a pair beside them
// goes on meanwhile.
TEST_F(QarnHostileTest, ASlowReaderHoldsBackTheFlooderInsteadOfBeingDropped) {
  Start({"--max-backlog", "4194304"});
  auto a = Connected("A"), b = Connected("B", {"PAIR"});
  Settle(*a, *b);
  Raw slow(port_);
  ASSERT_TRUE(slow.Send(rawbus::Hello("SLOW")));
  ASSERT_EQ(slow.Next().act, 70);
  ASSERT_TRUE(slow.Send(rawbus::Regist({{"FLOOD", "all"}})));
  Raw flooder(port_);
  ASSERT_TRUE(flooder.Send(rawbus::Hello("FLOODER")));
  ASSERT_EQ(flooder.Next().act, 70);
  ASSERT_TRUE(flooder.Send(rawbus::Data("FLOOD", "o", UFC::MTree())));
  ASSERT_EQ(slow.Next().subject, "FLOOD");  // the registration stands

  constexpr int kFrames = 250;  // 15 MB, well above the bound
  const rawbus::Bytes all = FloodFrames("FLOOD", kFrames, 's');
  std::atomic<bool> sent{false};
  std::thread flood([&] { sent = flooder.Send(all); });
  int received = 0;
  for (; received < kFrames; ++received) {
    const auto frame = slow.Next(std::chrono::seconds(60));
    if (frame.subject != "FLOOD") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // about 6 MB/s
    if (received == 20) ExpectServed(*a, *b, 3);
  }
  flood.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(received, kFrames) << broker_->Log();
  EXPECT_EQ(broker_->Log().find("dropped"), std::string::npos) << broker_->Log();
}

// A subscriber of everything that reads only a trickle (and answers pings)
// must not slow a flood to a subscriber that reads: it stops holding the
// publisher back and is dropped at its bound instead.
TEST_F(QarnHostileTest, ATrickleReaderDoesNotThrottleThePublishers) {
  Start({"--max-backlog", "4194304"});
  auto sub = Connected("SUB", {"FLOOD"});
  Raw trickle(port_);
  ASSERT_TRUE(trickle.Send(rawbus::Hello("TRICKLE")));
  ASSERT_EQ(trickle.Next().act, 70);
  ASSERT_TRUE(trickle.Send(rawbus::Regist({{"all", "all"}})));
  Raw flooder(port_);
  ASSERT_TRUE(flooder.Send(rawbus::Hello("FLOODER")));
  ASSERT_EQ(flooder.Next().act, 70);
  ASSERT_TRUE(flooder.Send(rawbus::Data("FLOOD", "o", UFC::MTree())));
  ASSERT_EQ(trickle.Next().subject, "FLOOD");  // both registrations stand
  ASSERT_TRUE(sub->WaitCount("FLOOD", 1));

  // 36 MB: more than the trickle reader's bound and socket buffers together,
  // and far more than it reads within the wait below.
  constexpr int kFrames = 600;
  const rawbus::Bytes all = FloodFrames("FLOOD", kFrames, 't');
  std::atomic<bool> stop{false};
  std::atomic<size_t> trickled{0};
  std::thread reader([&] {
    // About 128 KB a second, enough that its socket takes something every
    // half second; it answers pings so that it is not dropped as silent.
    std::vector<unsigned char> chunk(32768);
    while (!stop) {
      const ssize_t n = recv(trickle.Fd(), chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (n == 0) break;
      if (n > 0) trickled += static_cast<size_t>(n);
      trickle.Send(rawbus::Header(91, 0));
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  std::atomic<bool> sent{false};
  std::thread flood([&] { sent = flooder.Send(all); });
  const bool whole = sub->WaitCount("FLOOD", kFrames + 1, std::chrono::seconds(60));
  stop = true;
  flood.join();
  reader.join();
  EXPECT_TRUE(whole) << sub->Count("FLOOD") << " of " << kFrames + 1 << " frames after the trickle reader took "
                     << trickled.load() << " bytes\n"
                     << broker_->Log();
  EXPECT_TRUE(sent.load());
  EXPECT_TRUE(broker_->WaitLog("above the bound")) << broker_->Log();
  EXPECT_TRUE(std::regex_search(broker_->Log(), std::regex("Client TRICKLE \\(.*above the bound"))) << broker_->Log();
  EXPECT_EQ(broker_->Log().find("Client SUB ("), std::string::npos) << broker_->Log();
}

// A client that never sends its connect message is let go at the ping
// timeout even while it keeps sending other frames.
TEST_F(QarnHostileTest, AChatteringClientThatNeverGreetsIsLetGo) {
  Start({"--ping-interval", "0.2", "--ping-timeout", "1"});
  Raw silent(port_);
  bool closed = false;
  for (int i = 0; i < 600 && !closed; ++i) {  // up to a minute
    closed = !silent.Send(rawbus::Header(91, 0)) || !silent.Send(rawbus::Data("S", "o", UFC::MTree())) ||
             silent.Closed(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(broker_->WaitLog("never sent its connect message")) << broker_->Log();
}

// A frame above what a client may publish is refused at its header and only
// its sender goes; one of exactly that size is carried.
TEST_F(QarnHostileTest, AnOversizedFrameDropsOnlyItsSender) {
  Start();
  auto sub1 = Connected("SUB1", {"S"}), sub2 = Connected("SUB2", {"T"});
  auto a = Connected("A"), b = Connected("B", {"PAIR"});
  Settle(*a, *b);
  struct Case {
    const char* what;
    size_t total;
    bool carried;
  };
  const std::vector<Case> cases = {
      {"exactly the largest frame", 1048576, true},
      {"one byte more", 1048577, false},
      {"17 MiB on all", 17u << 20, false},
  };
  int n = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raw raw(port_);
    ASSERT_TRUE(raw.Send(rawbus::Hello("BIG")));
    ASSERT_EQ(raw.Next().act, 70);
    rawbus::Bytes frame;
    if (c.total <= (2u << 20)) {
      frame = rawbus::DataOfSize("all", c.total, n);
      ASSERT_EQ(frame.size(), c.total);
    } else {
      frame = rawbus::Header(64, static_cast<int32_t>(c.total - 20));
      frame.resize(c.total, 0);
    }
    const size_t before1 = sub1->Count("all"), before2 = sub2->Count("all");
    raw.Send(frame);  // may fail half-way: the broker hangs up at the header
    if (c.carried) {
      EXPECT_TRUE(sub1->WaitCount("all", before1 + 1));
      EXPECT_TRUE(sub2->WaitCount("all", before2 + 1));
      EXPECT_FALSE(raw.Closed(std::chrono::milliseconds(500)));
    } else {
      EXPECT_TRUE(raw.Closed()) << broker_->Log();
    }
    ++n;
  }
  // The subscribers stayed: each still gets what is published.
  EXPECT_TRUE(sub1->Quiet());
  EXPECT_TRUE(sub2->Quiet());
  a->Publish("S", 1);
  a->Publish("T", 2);
  EXPECT_TRUE(sub1->WaitCount("S", 1));
  EXPECT_TRUE(sub2->WaitCount("T", 1));
  EXPECT_EQ(sub1->Count("all"), 1u);
  ExpectServed(*a, *b, 3);
  EXPECT_NE(broker_->Log().find("above the limit of 1048576"), std::string::npos) << broker_->Log();
}

// With little address space, many large frames at once cannot all be held:
// the broker drops the clients whose frames it cannot hold and goes on.
TEST_F(QarnHostileTest, RunningShortOfMemoryEndsNoMoreThanSomeClients) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  Start({}, {{RLIMIT_AS, 24u << 20}});
  auto a = Connected("A"), b = Connected("B", {"PAIR"});
  Settle(*a, *b);
  auto sub = Connected("SUB", {"BIG"});
  constexpr int kSenders = 40;
  const rawbus::Bytes frame = rawbus::DataOfSize("BIG", 1000000, 1);
  std::vector<std::unique_ptr<Raw>> senders;
  std::vector<size_t> sent(kSenders, 0);
  for (int i = 0; i < kSenders; ++i) {
    senders.push_back(std::make_unique<Raw>(port_));
    ASSERT_TRUE(senders.back()->Send(rawbus::Hello("BIG" + std::to_string(i))));
    ASSERT_EQ(senders.back()->Next().act, 70);
    fcntl(senders.back()->Fd(), F_SETFL, O_NONBLOCK);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (bool busy = true; busy && std::chrono::steady_clock::now() < until;) {
    busy = false;
    for (int i = 0; i < kSenders; ++i) {
      size_t& done = sent[static_cast<size_t>(i)];
      if (done == frame.size()) continue;
      const ssize_t n = send(senders[static_cast<size_t>(i)]->Fd(), frame.data() + done, frame.size() - done,
                             MSG_NOSIGNAL);
      if (n > 0) done += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN) done = frame.size();  // dropped
      busy = busy || done < frame.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(broker_->WaitExit(std::chrono::seconds(1)), -1) << "the broker must still run\n" << broker_->Log();
  ExpectServed(*a, *b, 3);
}

// One client registering without end is cut at its bound; the same pair
// registered over and over costs nothing and still gets each frame once.
TEST_F(QarnHostileTest, ARegistrationFloodDropsOnlyTheFlooder) {
  Start();
  auto a = Connected("A"), b = Connected("B", {"PAIR"});
  Settle(*a, *b);

  Raw repeat(port_);
  ASSERT_TRUE(repeat.Send(rawbus::Hello("REPEAT")));
  ASSERT_EQ(repeat.Next().act, 70);
  const std::vector<std::pair<std::string, std::string>> same(50000, {"DUP", "o"});
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(repeat.Send(rawbus::Regist(same)));

  Raw flooder(port_);
  ASSERT_TRUE(flooder.Send(rawbus::Hello("FLOODER")));
  ASSERT_EQ(flooder.Next().act, 70);
  bool cut = false;
  for (int batch = 0; batch < 10 && !cut; ++batch) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 5000; ++i) pairs.emplace_back("F" + std::to_string(batch * 5000 + i), "o");
    cut = !flooder.Send(rawbus::Regist(pairs));
    ExpectServed(*a, *b, 2);
  }
  EXPECT_TRUE(flooder.Closed()) << broker_->Log();
  EXPECT_NE(broker_->Log().find("FLOODER"), std::string::npos);
  EXPECT_NE(broker_->Log().find("registered more than 16384 subscriptions"), std::string::npos) << broker_->Log();

  for (int i = 0; i < 3; ++i) a->Publish("DUP", i);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(repeat.Next().subject, "DUP");
  // One unregistration leaves the other registrations of the pair standing.
  ASSERT_TRUE(repeat.Send(rawbus::Unregist("DUP", "o")));
  a->Publish("DUP", 3);
  EXPECT_EQ(repeat.Next().subject, "DUP");
  EXPECT_EQ(repeat.Next(std::chrono::milliseconds(300)).act, -1);  // and only once
  ExpectServed(*a, *b, 3);
  EXPECT_TRUE(b->Quiet());
}

// Out of descriptors, the broker closes the connections it cannot take
// instead of polling the listener in a busy loop, and takes clients again
// once descriptors are free.
// The broker takes the descriptors its hard limit allows, not only the soft
// one (often 1024): a bus of many clients is served whole.
TEST_F(QarnHostileTest, ManyClientsAreServedBeyondTheSoftDescriptorLimit) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  constexpr size_t kClients = 300;
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < 2 * kClients) GTEST_SKIP() << "hard descriptor limit too low";
  Start({}, {{RLIMIT_NOFILE, 64}}, true);
  std::vector<std::unique_ptr<Raw>> clients;
  for (size_t i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<Raw>(port_));
    ASSERT_TRUE(clients.back()->Connected());
    ASSERT_TRUE(clients.back()->Send(rawbus::Hello("MANY")));
  }
  for (size_t i = 0; i < kClients; ++i) ASSERT_EQ(clients[i]->Next().act, 70) << "client " << i << "\n" << broker_->Log();
}

TEST_F(QarnHostileTest, RunningOutOfDescriptorsDoesNotSpin) {
  Start({}, {{RLIMIT_NOFILE, 32}});
  std::vector<std::unique_ptr<Raw>> held;
  bool refused = false;
  while (!refused && held.size() < 64) {
    auto raw = std::make_unique<Raw>(port_);
    ASSERT_TRUE(raw->Connected());
    ASSERT_TRUE(raw->Send(rawbus::Hello("HOLD")) || true);
    const auto answer = raw->Next(std::chrono::seconds(30));
    ASSERT_NE(answer.act, -1) << "a connection neither served nor closed; " << held.size() << " held";
    if (answer.act == 0) {
      refused = true;
    } else {
      ASSERT_EQ(answer.act, 70);
      held.push_back(std::move(raw));
    }
  }
  ASSERT_TRUE(refused);
  // More connections beyond the limit: each is closed, and the broker idles meanwhile.
  std::vector<std::unique_ptr<Raw>> pending;
  for (int i = 0; i < 5; ++i) pending.push_back(std::make_unique<Raw>(port_));
  for (auto& p : pending) EXPECT_TRUE(p->Closed());
  const double before = broker_->CpuSeconds();
  std::vector<std::unique_ptr<Raw>> more;
  for (int i = 0; i < 3; ++i) more.push_back(std::make_unique<Raw>(port_));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(broker_->CpuSeconds() - before, 1.0);
  EXPECT_NE(broker_->Log().find("cannot take new clients"), std::string::npos) << broker_->Log();

  held.resize(held.size() - 4);
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    Raw raw(port_);
    raw.Send(rawbus::Hello("AGAIN"));
    served = raw.Next(std::chrono::seconds(10)).act == 70;
  }
  EXPECT_TRUE(served);
}

// The port file is replaced through a new file of the broker's own: links
// planted at the target or at the old temporary name are not followed.
TEST_F(QarnHostileTest, ThePortFileNeverFollowsAPlantedLink) {
  const std::string folder = dir_.Path() + "/run";
  std::filesystem::create_directory(folder);
  const std::string portFile = folder + "/port";
  for (const char* victim : {"victim1", "victim2"}) std::ofstream(dir_.Path() + "/" + victim) << "keep";
  std::filesystem::create_symlink(dir_.Path() + "/victim1", portFile + ".tmp");
  std::filesystem::create_symlink(dir_.Path() + "/victim2", portFile);

  Broker broker(dir_.Path(), {"--port-file", portFile});
  const int port = broker.WaitListening(portFile);
  ASSERT_GT(port, 0) << broker.Log();
  EXPECT_EQ(ReadFile(dir_.Path() + "/victim1"), "keep");
  EXPECT_EQ(ReadFile(dir_.Path() + "/victim2"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(portFile));
  EXPECT_EQ(ReadFile(portFile), std::to_string(port) + "\n");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.path() != portFile;
  EXPECT_EQ(entries, 1);  // the planted link alone: no temporary file left

  // A folder where anyone may replace the file is refused; a sticky one (like /tmp) serves.
  const std::string open = dir_.Path() + "/open";
  std::filesystem::create_directory(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  Broker exposed(dir_.Path(), {"--port-file", open + "/port"});
  EXPECT_EQ(exposed.WaitExit(std::chrono::seconds(20)), 1);
  EXPECT_NE(exposed.Log().find("another user may replace"), std::string::npos) << exposed.Log();
  EXPECT_FALSE(std::filesystem::exists(open + "/port"));
  std::filesystem::permissions(open, std::filesystem::perms::sticky_bit, std::filesystem::perm_options::add);
  Broker sticky(dir_.Path(), {"--port-file", open + "/port"});
  EXPECT_GT(sticky.WaitListening(open + "/port"), 0) << sticky.Log();

  Broker nowhere(dir_.Path(), {"--port-file", dir_.Path() + "/missing/port"});
  EXPECT_EQ(nowhere.WaitExit(std::chrono::seconds(20)), 1);
  EXPECT_NE(nowhere.Log().find("port file"), std::string::npos) << nowhere.Log();
}

// A client of another user (uid 65534) is closed before a byte of it is read:
// it gets no acknowledgement and nothing of what flows on the bus, and what it
// publishes reaches nobody; the broker's own user is served meanwhile, and a
// storm of such connections gives only a few log lines.
TEST_F(QarnHostileTest, AnotherUsersClientIsRefusedAndSeesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "making a client of another user needs root";
  Start();
  rawbus::Bytes intrusion = rawbus::Hello("INTRUDER");
  for (const rawbus::Bytes& frame : {rawbus::Regist({{"all", "all"}}), rawbus::Data("FORGED", "o", UFC::MTree())})
    intrusion.insert(intrusion.end(), frame.begin(), frame.end());
  constexpr int kConnections = 12;
  struct Outcome {
    int connected = 0, closed = 0;
    long received = 0;
  };
  int go[2], results[2];
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(results, O_CLOEXEC), 0);
  // Forked before this process starts threads; system calls only in the child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Outcome outcomes[kConnections] = {};
    char start = 0;
    const bool became = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                        setresuid(65534, 65534, 65534) == 0;
    if (!became || read(go[0], &start, 1) != 1) _exit(3);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (Outcome& outcome : outcomes) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      outcome.connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      send(fd, intrusion.data(), intrusion.size(), MSG_NOSIGNAL);  // may meet the closed connection
      for (int waited = 0; outcome.connected && waited < 200;) {  // up to 20 s to be closed
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) == 0) {
          ++waited;
          continue;
        }
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
          outcome.closed = 1;
          break;
        }
        outcome.received += n;  // served: seen enough
        break;
      }
      close(fd);
    }
    _exit(write(results[1], outcomes, sizeof outcomes) == static_cast<ssize_t>(sizeof outcomes) ? 0 : 4);
  }
  close(go[0]);
  close(results[1]);

  auto a = Connected("A"), b = Connected("B", {"PAIR", "FORGED"});
  Settle(*a, *b);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  Outcome outcomes[kConnections] = {};
  ssize_t got = 0;
  for (int i = 0; i < 10000 && got == 0; ++i) {  // the pair is served while the intruder tries
    ExpectServed(*a, *b, 1);
    pollfd p{results[0], POLLIN, 0};
    if (poll(&p, 1, 10) == 1) got = read(results[0], outcomes, sizeof outcomes);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(go[1]);
  close(results[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "could not become uid 65534";
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof outcomes)) << "status " << status;
  for (int i = 0; i < kConnections; ++i) {
    SCOPED_TRACE("connection " + std::to_string(i));
    EXPECT_EQ(outcomes[i].connected, 1);
    EXPECT_EQ(outcomes[i].received, 0);
    EXPECT_EQ(outcomes[i].closed, 1);
  }
  ExpectServed(*a, *b, 3);
  EXPECT_EQ(b->Count("FORGED"), 0u);
  EXPECT_TRUE(b->Quiet());
  const std::string log = broker_->Log();
  EXPECT_EQ(log.find("INTRUDER"), std::string::npos) << log;
  const std::regex refused(R"(Qarn refused a connection from 127\.0\.0\.1:\d+ of uid 65534)");
  const auto lines = std::distance(std::sregex_iterator(log.begin(), log.end(), refused), std::sregex_iterator());
  EXPECT_GE(lines, 1) << log;
  EXPECT_LT(lines, kConnections) << log;
}

// A client's name goes into the log with its control characters escaped,
// so that it cannot forge a line of its own.
TEST_F(QarnHostileTest, AClientNameCannotForgeALogLine) {
  Start();
  Raw evil(port_);
  ASSERT_TRUE(evil.Send(rawbus::Hello("EVIL\n Client FORGED connected from 6.6.6.6\r")));
  ASSERT_EQ(evil.Next().act, 70);
  Raw longName(port_);
  ASSERT_TRUE(longName.Send(rawbus::Hello(std::string(20000, 'L'))));
  ASSERT_EQ(longName.Next().act, 70);
  ASSERT_TRUE(longName.Send(rawbus::Header(72, 0)));
  ASSERT_TRUE(broker_->WaitLog("said goodbye"));
  std::istringstream log(broker_->Log());
  int forged = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("FORGED") != std::string::npos) {
      ++forged;
      EXPECT_NE(line.find("EVIL\\x0A Client FORGED"), std::string::npos) << line;
    }
    EXPECT_LT(line.size(), 1000u);
  }
  EXPECT_EQ(forged, 1);
}

// The line of a client dropped at its backlog bound counts the frame that
// would have passed it.
TEST_F(QarnHostileTest, TheBacklogDropLineCountsTheFrameThatPassedTheBound) {
  Start({"--max-backlog", "1048576"});
  Raw stuck(port_);
  ASSERT_TRUE(stuck.Send(rawbus::Hello("STUCK")));
  ASSERT_EQ(stuck.Next().act, 70);
  ASSERT_TRUE(stuck.Send(rawbus::Regist({{"FLOW", "all"}})));
  auto pub = Connected("P");
  for (int i = 0; i < 2000 && broker_->Log().find("above the bound") == std::string::npos; ++i) {
    UFC::MTree tree;
    ASSERT_EQ(pub->app->Publish("FLOW", "o", FloodTree(tree, i, 'q'), 0), 1);
  }
  ASSERT_TRUE(broker_->WaitLog("above the bound"));
  std::smatch match;
  const std::string log = broker_->Log();
  ASSERT_TRUE(std::regex_search(log, match, std::regex(R"((\d+) bytes waiting, above the bound of (\d+))"))) << log;
  const size_t waiting = std::stoul(match[1]), bound = std::stoul(match[2]);
  EXPECT_EQ(bound, 1048576u);
  EXPECT_GT(waiting, bound) << log;
  EXPECT_LT(waiting, bound + 70000) << log;
}

}  // namespace
