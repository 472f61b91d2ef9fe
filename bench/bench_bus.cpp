// The bus through qarn on loopback, beside two other brokers with raw
// clients of theirs (Debian's nats-server and redis-server, each skipped with
// a line when not installed): publish-to-delivery throughput of 200-byte
// messages (one publisher to one and to ten subscribers), the cost of one
// Publish at full speed, the subscribers' CPU per delivery, round trips, the
// latency of a quiet pair while another client floods, and how long a bus
// client takes to stop. Every broker runs as a process of its own. The
// "Goals" summary at the end gives each goal's figure, the peers' beside it
// and the ratio. For a median of interleaved rounds run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include "bench/BenchSupport.h"
#include "bench/BusPeers.h"
#include "broker/tests/RawFrames.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/bus/MessageListener.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/log/Log.h"
#include "foundation/tree/MTree.h"
#include "orderconn/TMdTransport.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;

// The brokers, each started on first use in a scratch folder of this run.
class Brokers {
 public:
  // The single instance is built at the first call, so the scratch folder is made and debug
  // logging turned off just before the first broker is wanted.
  static Brokers& Get() {
    static Brokers once;
    return once;
  }
  // The running broker, or null (with the reason in why) when it cannot run.
  bench::ServerProcess* Qarn() {
    // The process object is made once and kept even if it does not get ready. A later call asks
    // Ready() again on the same object and does not start a second process.
    if (!qarn_) {
      // The environment variable wins over the path built in at compile time, so another qarn
      // binary can be measured without a rebuild.
      const char* program = getenv("QARN_BENCH_PROGRAM") != nullptr ? getenv("QARN_BENCH_PROGRAM") : QARN_PROGRAM;
      const int port = bench::FreeLoopbackPort();
      qarn_ = std::make_unique<bench::ServerProcess>(
          program, std::vector<std::string>{"--port", std::to_string(port)},
          folder_ + "/qarn.log", port);
    }
    return qarn_->Ready() ? qarn_.get() : nullptr;
  }
  bench::ServerProcess* Nats() {
    if (!nats_) {
      const std::string program = bench::FindProgram("nats-server");
      // This returns before nats_ is set, so the next call looks for the program again; Missing
      // keeps the notice from being repeated.
      if (program.empty()) return Missing("nats-server");
      const int port = bench::FreeLoopbackPort();
      nats_ = std::make_unique<bench::ServerProcess>(
          program, std::vector<std::string>{"-a", "127.0.0.1", "-p", std::to_string(port)}, folder_ + "/nats.log",
          port);
    }
    return nats_->Ready() ? nats_.get() : nullptr;
  }
  bench::ServerProcess* Redis() {
    if (!redis_) {
      const std::string program = bench::FindProgram("redis-server");
      if (program.empty()) return Missing("redis-server");
      const int port = bench::FreeLoopbackPort();
      // The append-only log is off, so that writing it does not enter the broker's figures, and
      // the server's working folder is the scratch folder.
      redis_ = std::make_unique<bench::ServerProcess>(
          program,
          std::vector<std::string>{"--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                                   "no", "--dir", folder_},
          folder_ + "/redis.log", port);
    }
    return redis_->Ready() ? redis_.get() : nullptr;
  }

 private:
  Brokers() {
    // folder_ has to be set before a broker is made, because the log paths are built from it.
    folder_ = bench::EnterScratchFolder("/tmp/benchbus");
    UFC::EnableDebugLog(0);
  }
  bench::ServerProcess* Missing(const char* name) {
    // The list lasts for the whole run and is shared by both peers. A benchmark with two arguments
    // asks for its broker twice, yet the line is printed once per program.
    static std::vector<std::string> told;
    if (std::find(told.begin(), told.end(), name) == told.end()) {
      std::printf("%s is not installed (scripts/install-deps installs it): its figures are skipped.\n", name);
      told.emplace_back(name);
    }
    return nullptr;
  }
  std::string folder_;
  std::unique_ptr<bench::ServerProcess> qarn_, nats_, redis_;
};

// CPU time of all threads of this process together. The brokers are processes of their own, so
// their time is not in it.
double ProcessCpu() { return bench::ThreadCpu(CLOCK_PROCESS_CPUTIME_ID); }

// A bus client that notes the CPU clock of its socket's receive thread.
class TimedApp : public UFC::MApp {
 public:
  TimedApp(int port, int queueSize) : MApp(port, queueSize) {}
  int OnReceive(UFC::PClientSocket* socket) override {
    // The first call records the clock and thread id of the thread it runs on; later calls cost
    // one atomic load before going on to the base class.
    if (!haveClock_.load(std::memory_order_acquire)) {
      pthread_getcpuclockid(pthread_self(), &receiveClock_);
      receiveTid_ = bench::CurrentTid();
      // The flag is stored last, with release order, so a reader on another thread that sees it
      // true also sees the finished clock and thread id. Setting it earlier would let ReceiveCpu
      // read a clock that is not yet filled in.
      haveClock_.store(true, std::memory_order_release);
    }
    return MApp::OnReceive(socket);
  }
  double ReceiveCpu() const {
    // Before the first receive there is no clock to read and the result is 0. The throughput
    // benchmark settles its subscribers first, so both of its readings come from a real clock.
    return haveClock_.load(std::memory_order_acquire) ? bench::ThreadCpu(receiveClock_) : 0.0;
  }
  long ReceiveSleeps() const { return haveClock_.load(std::memory_order_acquire) ? bench::ThreadSleeps(receiveTid_) : 0; }

 private:
  std::atomic<bool> haveClock_{false};
  clockid_t receiveClock_{};
  pid_t receiveTid_ = 0;
};

// A bus client whose receive and pump threads are timed.
class Node : public bench::BasicNode<TimedApp> {
 public:
  Node(int port, const char* subject) : BasicNode(port, subject) {}
  double ReceiveCpu() const { return App().ReceiveCpu(); }
  long ReceivingSleeps() const { return App().ReceiveSleeps() + PumpSleeps(); }
};

constexpr int kFrameBytes = 200;
// Frames published before the publisher waits for its subscribers. The wait bounds what can queue
// up for one subscriber to 10,000 frames of 200 bytes, about 2 MB.
constexpr int kBatch = 10000;
// What a peer's message carries: the bytes of our frame after its header.
constexpr int kPeerPayload = kFrameBytes - 20;

// A tree whose data frame on subject and object "x" is exactly kFrameBytes long.
void FrameTree(UFC::MTree& tree, const char* subject) {
  tree.AddInt("N", 0);
  // The frame without its padding is encoded once just to learn its size. Subject and object are
  // part of the frame, so the probe must use the subject that is published later, and an object as
  // long as "x".
  UFC::MemoryStream probe(256);
  UFC::DataMessage::Encode(0, subject, "x", tree, probe);
  // If the probe came to 60 bytes, pad would be 200 - 60 - 16 = 124, and 60 + 16 + 124 gives 200
  // again. The subject must be short enough to leave pad at zero or more.
  const int pad = kFrameBytes - probe.Size() - 16;  // the PAD node's name, size and type
  tree.Add(new UFC::MNode("PAD", UFC::MNode::kBytes, pad, nullptr));
}

// Publishes until every subscriber has the frame, so that the subscriptions stand.
template <class Publish, class Counts>
void Settle(Publish publish, Counts counts) {
  // Publishing is repeated because a frame sent before the subscription stands may reach nobody.
  // The loop ends when counts() is true and has no time limit, so callers first check that their
  // broker runs.
  while (true) {
    publish();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (counts()) return;
  }
}

// One publisher to n subscribers through qarn: deliveries per second, the
// time of one Publish while the publisher goes at full speed, and the CPU
// that the subscribers' receive and pump threads, and all bus client threads
// together, spend per delivered frame.
void QarnThroughput(benchmark::State& state) {
  bench::ServerProcess* broker = Brokers::Get().Qarn();
  if (broker == nullptr) return state.SkipWithError("qarn did not start");
  const int subscriberCount = static_cast<int>(state.range(0));
  // The two runs use different subjects. The frame stays at 200 bytes in both, since FrameTree
  // measures with the subject it is given.
  const char* subject = subscriberCount == 1 ? "TP1" : "TP10";
  // Nothing in this benchmark publishes on "UNUSED", so the publisher has no deliveries to handle
  // beside its sending.
  Node publisher(broker->Port(), "UNUSED");
  std::vector<std::unique_ptr<Node>> subscribers;
  for (int i = 0; i < subscriberCount; ++i) subscribers.push_back(std::make_unique<Node>(broker->Port(), subject));
  UFC::MTree small;
  bench::SmallTree(small, -1);
  Settle([&] { publisher.App().Publish(subject, "x", small, 0); },
         [&] {
           for (auto& s : subscribers)
             if (s->Received().Count() == 0) return false;
           return true;
         });
  // The settling frames are already in the counters, so the waits below count from here and not
  // from zero.
  std::vector<long> base;
  for (auto& s : subscribers) base.push_back(s->Received().Count());

  UFC::MTree tree;
  FrameTree(tree, subject);
  // Each total starts as minus the reading before the loop and gets the reading after it added:
  // 2.0 s before and 5.5 s after leave 3.5 s. Connecting and settling thus stay out of the
  // figures.
  double receiving = 0, pumping = 0, publishing = 0;
  long sleeps = 0;
  for (auto& s : subscribers) {
    receiving -= s->ReceiveCpu();
    pumping -= s->PumpCpu();
    sleeps -= s->ReceivingSleeps();
  }
  double client = -ProcessCpu();
  double brokerCpu = -broker->CpuSeconds();
  long sent = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) publisher.App().Publish(subject, "x", tree, 0);
    // Taken before the wait, so publish_us covers the Publish calls and not the time until
    // delivery.
    publishing += bench::MicrosSince(start);
    sent += kBatch;
    // The target is cumulative, as sent is not reset between iterations: after the third batch a
    // subscriber must stand at its base plus 30,000. Waiting for the slowest one makes the
    // iteration's wall time cover full delivery.
    for (size_t i = 0; i < subscribers.size(); ++i) subscribers[i]->Received().WaitCount(base[i] + sent);
  }
  for (auto& s : subscribers) {
    receiving += s->ReceiveCpu();
    pumping += s->PumpCpu();
    sleeps += s->ReceivingSleeps();
  }
  client += ProcessCpu();
  brokerCpu += broker->CpuSeconds();
  // With ten subscribers one batch of 10,000 frames makes 100,000 deliveries. Items processed
  // below counts the frames sent, not the deliveries.
  const double deliveries = static_cast<double>(sent) * subscriberCount;
  state.SetItemsProcessed(sent);
  state.counters["deliveries/s"] = benchmark::Counter(deliveries, benchmark::Counter::kIsRate);
  state.counters["publish_us"] = publishing / static_cast<double>(sent);
  // The CPU readings are in seconds and become microseconds here; publishing above was already
  // summed in microseconds.
  state.counters["sub_cpu_us"] = (receiving + pumping) * 1e6 / deliveries;
  state.counters["recv_us"] = receiving * 1e6 / deliveries;
  state.counters["pump_us"] = pumping * 1e6 / deliveries;
  // This takes in the whole process, so the publisher and the benchmark's own thread count here as
  // well as the subscribers.
  state.counters["client_cpu_us"] = client * 1e6 / deliveries;
  state.counters["sub_sleeps"] = static_cast<double>(sleeps) / deliveries;
  state.counters["broker_cpu_us"] = brokerCpu * 1e6 / deliveries;
  state.SetLabel("200-byte frames");
}
// Real time makes the rate counters divide by wall time, which fits work done on other threads and
// in another process. It also adds "/real_time" to the run name, which Summary spells out when it
// looks the figures up.
BENCHMARK(QarnThroughput)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through a peer broker with its raw clients: the publisher posts to
// its flusher, which writes what has gathered in one write.
template <class Client>
void PeerThroughput(benchmark::State& state, bench::ServerProcess* broker, const char* name) {
  if (broker == nullptr) return state.SkipWithError((std::string(name) + " is not running").c_str());
  const int subscriberCount = static_cast<int>(state.range(0));
  const std::string subject = subscriberCount == 1 ? "TP1" : "TP10";
  Client publisher(broker->Port(), "");
  std::vector<std::unique_ptr<Client>> subscribers;
  for (int i = 0; i < subscriberCount; ++i) subscribers.push_back(std::make_unique<Client>(broker->Port(), subject));
  bool ok = publisher.Ok();
  for (auto& s : subscribers) ok = ok && s->Ok();
  if (!ok) return state.SkipWithError((std::string(name) + ": a client could not connect").c_str());
  // The protocol text is built once and reused, so the cost of formatting it is not in the
  // publishing time.
  const std::string message = Client::Pub(subject, std::string(kPeerPayload, 'x'));
  // Settling uses Write, while the measured loop uses Post and so goes through the flusher.
  Settle([&] { publisher.Write(message); },
         [&] {
           for (auto& s : subscribers)
             if (s->Received().Value() == 0) return false;
           return true;
         });
  std::vector<long> base;
  for (auto& s : subscribers) base.push_back(s->Received().Value());
  double publishing = 0;
  double brokerCpu = -broker->CpuSeconds();
  long sent = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) publisher.Post(message);
    publishing += bench::MicrosSince(start);
    sent += kBatch;
    for (size_t i = 0; i < subscribers.size(); ++i) {
      // A failed wait ends the run before its counters are set, so a run that lost messages
      // reports no throughput.
      if (!subscribers[i]->Received().Wait(base[i] + sent)) {
        state.SkipWithError((std::string(name) + ": messages were lost").c_str());
        return;
      }
    }
  }
  state.SetItemsProcessed(sent);
  state.counters["deliveries/s"] =
      benchmark::Counter(static_cast<double>(sent) * subscriberCount, benchmark::Counter::kIsRate);
  state.counters["publish_us"] = publishing / static_cast<double>(sent);
  // brokerCpu still holds minus the first reading, so adding the second gives the CPU time spent
  // in between.
  state.counters["broker_cpu_us"] =
      (broker->CpuSeconds() + brokerCpu) * 1e6 / (static_cast<double>(sent) * subscriberCount);
  state.SetLabel(std::to_string(kPeerPayload) + "-byte payloads");
}
// The broker is asked for inside the benchmark, so a run whose filter leaves out the NATS
// benchmarks does not start that server.
void NatsThroughput(benchmark::State& state) {
  PeerThroughput<peers::Nats>(state, Brokers::Get().Nats(), "nats-server");
}
void RedisThroughput(benchmark::State& state) {
  PeerThroughput<peers::Redis>(state, Brokers::Get().Redis(), "redis-server");
}
BENCHMARK(NatsThroughput)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RedisThroughput)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// One client publishes a small tree; a second answers it on another subject.
class Echo : public UFC::MessageListener {
 public:
  explicit Echo(UFC::MApp* app) : app_(app) {}
  void OnMessage(const UFC::AnsiString&, const UFC::AnsiString& object, UFC::MTree* tree) override {
    // The answer is published from within the callback, with the tree and object as they came, so
    // the requester gets back a frame of the same content.
    app_->Publish("PONG", object, *tree, 0);
  }

 private:
  // Not owned; the client must outlive this listener.
  UFC::MApp* app_;
};

// The frame of the round trip's small tree, for the peers' payloads.
int SmallFrameBytes() {
  UFC::MTree tree;
  bench::SmallTree(tree, 1);
  UFC::MemoryStream stream(128);
  // "PING" and "x" are what the round trip publishes. The pair benchmark's subject "PAIR" has the
  // same four letters' length, so this size serves there too.
  UFC::DataMessage::Encode(0, "PING", "x", tree, stream);
  return stream.Size();
}

void QarnRoundTrip(benchmark::State& state) {
  bench::ServerProcess* broker = Brokers::Get().Qarn();
  if (broker == nullptr) return state.SkipWithError("qarn did not start");
  Node client(broker->Port(), "PONG");
  // The node's own subscription stays idle; the requests come through the ping subscriber added
  // below. A round trip thus goes from client through qarn to echoer, and from there through qarn
  // back to client.
  Node echoer(broker->Port(), "UNUSED");
  Echo echo(&echoer.App());
  UFC::MSubscriber ping("echo", "PING", "all");
  ping.SetListener(&echo);
  echoer.App().Subscribe(&ping);
  UFC::MTree tree;
  bench::SmallTree(tree, 1);
  // The test looks at the answers that reach client, so it passes once both the PING and the PONG
  // subscription stand.
  Settle([&] { client.App().Publish("PING", "x", tree, 0); }, [&] { return client.Received().Count() > 0; });
  // Settling may have sent several requests. Their late answers must be in before expected is
  // read, or the first timed wait could be met by an old answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  long expected = client.Received().Count();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    client.App().Publish("PING", "x", tree, 0);
    // One request is under way at a time, so the count that satisfies this wait belongs to the
    // request just sent.
    client.Received().WaitCount(++expected);
    micros.push_back(bench::MicrosSince(start));
  }
  bench::Percentiles(state, micros);
  // The locals are destroyed in reverse order, ping and echo before echoer, so the subscription is
  // taken out while both still exist.
  echoer.App().Unsubscribe(&ping);
}
// The fixed iteration count becomes part of the run name, as in
// "QarnRoundTrip/iterations:5000/real_time". Summary looks for exactly that text, so change both
// together.
BENCHMARK(QarnRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(5000);

// The same with a peer: each lone request written at once, as any client does.
template <class Client>
void PeerRoundTrip(benchmark::State& state, bench::ServerProcess* broker, const char* name) {
  if (broker == nullptr) return state.SkipWithError((std::string(name) + " is not running").c_str());
  // Takes off the same 20 header bytes as kPeerPayload, so that the peer's message carries what
  // follows the header in our frame.
  const std::string payload(static_cast<size_t>(SmallFrameBytes() - 20), 'p');
  // Declared before echoer, whose callback holds a reference to it, and so destroyed after it.
  // Answers leave on this connection and not on the one that receives the requests.
  Client answers(broker->Port(), "");
  Client echoer(broker->Port(), "PING", [&answers](std::string_view bytes) {
    answers.Write(Client::Pub("PONG", bytes));
  });
  Client client(broker->Port(), "PONG");
  Client requests(broker->Port(), "");
  if (!answers.Ok() || !echoer.Ok() || !client.Ok() || !requests.Ok())
    return state.SkipWithError((std::string(name) + ": a client could not connect").c_str());
  const std::string request = Client::Pub("PING", payload);
  Settle([&] { requests.Write(request); }, [&] { return client.Received().Value() > 0; });
  // Lets the answers to the settling requests arrive before they are counted, as in QarnRoundTrip.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  long expected = client.Received().Value();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    requests.Write(request);
    if (!client.Received().Wait(++expected)) return state.SkipWithError("an answer was lost");
    micros.push_back(bench::MicrosSince(start));
  }
  bench::Percentiles(state, micros);
}
void NatsRoundTrip(benchmark::State& state) { PeerRoundTrip<peers::Nats>(state, Brokers::Get().Nats(), "nats-server"); }
void RedisRoundTrip(benchmark::State& state) {
  PeerRoundTrip<peers::Redis>(state, Brokers::Get().Redis(), "redis-server");
}
BENCHMARK(NatsRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(5000);
BENCHMARK(RedisRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(5000);

// A client that publishes 60 KB frames as fast as qarn takes them, raw.
class LargeFlood {
 public:
  explicit LargeFlood(int port) : raw_(port) {
    raw_.Send(rawbus::Hello("FLOODER"));
    // One reply to the greeting is read before the flood begins.
    raw_.Next();
    // The batch is finished before the thread starts; the thread just sends the same bytes again
    // and again, so building frames does not slow the flood.
    batch_ = rawbus::LargeFloodBatch("FLOOD", 32);
    thread_ = std::thread([this] {
      while (!stop_ && raw_.Send(batch_)) {
      }
    });
  }
  ~LargeFlood() {
    stop_ = true;
    // The thread may be blocked in a send on a full socket, where it cannot see stop_. Shutting
    // the socket down makes that send fail, so the loop ends and join returns; raw_ is destroyed
    // after that.
    shutdown(raw_.Fd(), SHUT_RDWR);
    thread_.join();
  }

 private:
  rawbus::Raw raw_;
  rawbus::Bytes batch_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A bus client that publishes 200-byte frames as fast as Publish returns.
class SmallFlood {
 public:
  explicit SmallFlood(int port) : app_(port, "UNUSED") {
    // The tree is filled before the thread that reads it starts. The object "o" used below is as
    // long as the "x" it was measured with, so these frames are 200 bytes too.
    FrameTree(tree_, "FLOOD");
    thread_ = std::thread([this] {
      while (!stop_) app_.App().Publish("FLOOD", "o", tree_, 0);
    });
  }
  ~SmallFlood() {
    // The loop looks at the flag between two calls of Publish, so join waits for the call in
    // progress to return.
    stop_ = true;
    thread_.join();
  }

 private:
  Node app_;
  UFC::MTree tree_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Delivery latency of a quiet pair of bus clients through qarn: alone (mode
// 0), beside a raw client flooding 60 KB frames (mode 1), and beside a bus
// client flooding 200-byte frames (mode 2), each flood read by a subscriber.
void PairLatency(benchmark::State& state) {
  bench::ServerProcess* broker = Brokers::Get().Qarn();
  if (broker == nullptr) return state.SkipWithError("qarn did not start");
  const int port = broker->Port();
  // a publishes and b receives; the latency is that of a single delivery, without an echo.
  Node a(port, "UNUSED"), b(port, "PAIR");
  UFC::MTree tree;
  bench::SmallTree(tree, 1);
  Settle([&] { a.App().Publish("PAIR", "x", tree, 0); }, [&] { return b.Received().Count() > 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::unique_ptr<Node> floodSubscriber;
  std::unique_ptr<LargeFlood> large;
  std::unique_ptr<SmallFlood> small;
  if (state.range(0) > 0) {
    // The reader subscribes before the flood starts, and its count shows when the flood is
    // flowing. With mode 0 all three pointers stay null.
    floodSubscriber = std::make_unique<Node>(port, "FLOOD");
    if (state.range(0) == 1)
      large = std::make_unique<LargeFlood>(port);
    else
      small = std::make_unique<SmallFlood>(port);
    // That is about 60 MB of large frames or 20 MB of small ones before the timing starts.
    floodSubscriber->Received().WaitCountFor(state.range(0) == 1 ? 1000 : 100000);  // in full flow
  }
  // Frames received while the flood got going are subtracted, so the rate covers the timed stretch
  // alone.
  const long floodBefore = floodSubscriber ? floodSubscriber->Received().Count() : 0;
  const double seconds = bench::TimePairRoundTrips(state, a, b, tree);
  if (floodSubscriber)
    state.counters["flood_frames/s"] =
        static_cast<double>(floodSubscriber->Received().Count() - floodBefore) / seconds;
  // Stops whichever flood ran; the other pointer is null and its reset does nothing.
  large.reset();
  small.reset();
}
BENCHMARK(PairLatency)->ArgName("flood")->Arg(0)->Arg(1)->Arg(2)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same with NATS and its raw clients: a pair alone (flood 0), and beside
// a client posting 60 KB messages as fast as its flusher writes them to a
// subscriber that reads them (flood 1).
void NatsPairLatency(benchmark::State& state) {
  bench::ServerProcess* broker = Brokers::Get().Nats();
  if (broker == nullptr) return state.SkipWithError("nats-server is not running");
  peers::Nats a(broker->Port(), ""), b(broker->Port(), "PAIR");
  if (!a.Ok() || !b.Ok()) return state.SkipWithError("nats-server: a client could not connect");
  const std::string message = peers::Nats::Pub("PAIR", std::string(static_cast<size_t>(SmallFrameBytes() - 20), 'p'));
  Settle([&] { a.Write(message); }, [&] { return b.Received().Value() > 0; });
  std::unique_ptr<peers::Nats> floodSubscriber, flooder;
  std::thread floodThread;
  std::atomic<bool> stop{false};
  if (state.range(0) == 1) {
    floodSubscriber = std::make_unique<peers::Nats>(broker->Port(), "FLOOD");
    flooder = std::make_unique<peers::Nats>(broker->Port(), "");
    const std::string large = peers::Nats::Pub("FLOOD", std::string(60000, 'f'));
    // The message is captured by copy because large ends with this block while the thread goes on.
    // The flooder and the stop flag are captured by reference and live until the function returns.
    floodThread = std::thread([&, large] {
      while (!stop) flooder->Post(large);
    });
    floodSubscriber->Received().Wait(1000, std::chrono::seconds(30));  // in full flow
  }
  const long floodBefore = floodSubscriber ? floodSubscriber->Received().Value() : 0;
  const auto start = Clock::now();
  long expected = b.Received().Value();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto sent = Clock::now();
    a.Write(message);
    if (!b.Received().Wait(++expected, std::chrono::seconds(30))) {
      state.SkipWithError("a message of the pair did not arrive");
      // Leaves the loop and not the function, so that the flood thread is still stopped and joined
      // below. Destroying a std::thread that is still joinable would end the whole program.
      break;
    }
    micros.push_back(bench::MicrosSince(sent));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  bench::Percentiles(state, micros);
  if (floodSubscriber) {
    state.counters["flood_frames/s"] = static_cast<double>(floodSubscriber->Received().Value() - floodBefore) / seconds;
    stop = true;
    floodThread.join();
  }
}
BENCHMARK(NatsPairLatency)->ArgName("flood")->Arg(0)->Arg(1)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// How long a connected bus client takes to stop: Stop and then destruction
// (mode 0), destruction with the pump still running (mode 1), and the
// destruction of the order connection's transport, a window-marshalled
// client on its pump thread (mode 2).
void StopClient(benchmark::State& state) {
  bench::ServerProcess* broker = Brokers::Get().Qarn();
  if (broker == nullptr) return state.SkipWithError("qarn did not start");
  const int mode = static_cast<int>(state.range(0));
  std::vector<double> millis;
  for (auto _ : state) {
    double seconds = 0;
    if (mode < 2) {
      // This is the plain node of the bench namespace, not the timed Node defined above.
      auto node = std::make_unique<bench::Node>(broker->Port(), "STOP");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pump waits for frames
      const auto start = Clock::now();
      if (mode == 0) node->App().Stop();
      // Destruction is inside the timed stretch in both modes; mode 0 merely has an explicit Stop
      // before it.
      node.reset();
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } else {
      // Declared before the transport that holds a pointer to it, so it is still there while the
      // transport is destroyed.
      bench::Counter listener;
      auto transport = std::make_unique<UFC::TMdTransport>(nullptr, &listener, "stopbench", 1);
      transport->Connect("127.0.0.1", broker->Port());
      // The timing must begin with a connected client, so the connection is awaited first.
      bench::PumpUntil([&] { return listener.IsConnected(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const auto start = Clock::now();
      transport.reset();
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    // With manual time, just the stopping counts; connecting and the 20 ms pause are left out.
    state.SetIterationTime(seconds);
    millis.push_back(seconds * 1e3);
  }
  std::sort(millis.begin(), millis.end());
  // For the ten sorted values this is index 5, the sixth, which is the upper of the two middle
  // ones.
  state.counters["stop_ms"] = millis[millis.size() / 2];
  state.counters["stop_max_ms"] = millis.back();
}
BENCHMARK(StopClient)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void Summary(const bench::Recorder& r) {
  std::printf("\nGoals (ratio: ours over the peer's, or the goal over ours; a goal is met at 1.00 or more):\n");
  for (const char* n : {"1", "10"}) {
    // Gives names such as "QarnThroughput/10/real_time", which must match the registered name,
    // arguments and options to the letter.
    const std::string tail = std::string("/") + n + "/real_time";
    const double ours = r.Get("QarnThroughput" + tail, "deliveries/s");
    const double nats = r.Get("NatsThroughput" + tail, "deliveries/s");
    const double redis = r.Get("RedisThroughput" + tail, "deliveries/s");
    std::printf("  1 -> %-2s 200-byte messages, deliveries/s: qarn %.0f k", n, ours / 1e3);
    // A peer without a positive figure is reported as not measured, which also keeps the ratio
    // from dividing by zero.
    if (nats > 0)
      std::printf("; NATS %.0f k (ratio %.2f)", nats / 1e3, ours / nats);
    else
      std::printf("; NATS not measured");
    if (redis > 0)
      std::printf("; Redis %.0f k (ratio %.2f)", redis / 1e3, ours / redis);
    else
      std::printf("; Redis not measured");
    std::printf(" (goal >= 1.0 both)\n");
    std::printf("         broker CPU per delivery: qarn %.2f us, NATS %.2f us, Redis %.2f us\n",
                r.Get("QarnThroughput" + tail, "broker_cpu_us"), r.Get("NatsThroughput" + tail, "broker_cpu_us"),
                r.Get("RedisThroughput" + tail, "broker_cpu_us"));
  }
  const double publish = r.Get("QarnThroughput/1/real_time", "publish_us");
  // For a goal of the form "at most", the ratio is the goal over our figure: 0.50 us against 1 us
  // prints 2.00.
  std::printf("  one Publish at full speed: %.2f us (goal <= 1 us: ratio %.2f); a NATS/Redis post to its flusher %.2f / %.2f us\n",
              publish, publish > 0 ? 1.0 / publish : 0.0, r.Get("NatsThroughput/1/real_time", "publish_us"),
              r.Get("RedisThroughput/1/real_time", "publish_us"));
  for (const char* n : {"1", "10"}) {
    const std::string run = std::string("QarnThroughput/") + n + "/real_time";
    const double cpu = r.Get(run, "sub_cpu_us");
    std::printf("  1 -> %-2s subscriber CPU per delivered frame (receive + pump): %.2f us", n, cpu);
    if (std::string(n) == "10") std::printf(" (goal <= 1 us: ratio %.2f)", cpu > 0 ? 1.0 / cpu : 0.0);
    std::printf(" (receive %.2f, pump %.2f); all client threads %.2f us; sleeps per frame %.3f\n", r.Get(run, "recv_us"),
                r.Get(run, "pump_us"), r.Get(run, "client_cpu_us"), r.Get(run, "sub_sleeps"));
  }
  // The p99 of the pair alone is the yardstick for both floods below.
  const double idle = r.Get("PairLatency/flood:0/iterations:3000/real_time", "p99_us");
  for (const char* mode : {"1", "2"}) {
    const std::string run = std::string("PairLatency/flood:") + mode + "/iterations:3000/real_time";
    const double flooded = r.Get(run, "p99_us");
    // With an idle p99 of 50 us and a flooded one of 80 us this prints 1.60 x and a ratio of 2 *
    // 50 / 80 = 1.25.
    std::printf("  a pair's p99 beside a client flooding %s at full speed: %.0f us, %.2f x its idle %.0f us "
                "(goal < 2 x: ratio %.2f); flood %.0f frames/s\n",
                std::string(mode) == "1" ? "60 KB frames" : "200-byte frames", flooded, idle > 0 ? flooded / idle : 0.0,
                idle, flooded > 0 ? 2.0 * idle / flooded : 0.0, r.Get(run, "flood_frames/s"));
  }
  const double natsIdle = r.Get("NatsPairLatency/flood:0/iterations:3000/real_time", "p99_us");
  const double natsFlooded = r.Get("NatsPairLatency/flood:1/iterations:3000/real_time", "p99_us");
  if (natsIdle > 0)
    std::printf("         NATS beside: a pair's p99 %.0f us beside a 60 KB flood, %.2f x its idle %.0f us; flood %.0f frames/s\n",
                natsFlooded, natsFlooded / natsIdle, natsIdle,
                r.Get("NatsPairLatency/flood:1/iterations:3000/real_time", "flood_frames/s"));
  // The order follows the mode numbers of StopClient, as the loop uses mode as the index.
  const char* stops[] = {"Stop, then destruction", "destruction with the pump running",
                         "the order connection's transport destroyed"};
  for (int mode = 0; mode < 3; ++mode) {
    const std::string run = "StopClient/mode:" + std::to_string(mode) + "/iterations:10/manual_time";
    const double worst = r.Get(run, "stop_max_ms");
    // The goal is held against the worst stop and not the median: a worst of 20 ms gives 50 / 20 =
    // 2.50.
    std::printf("  stopping a bus client, %s: median %.1f ms, worst %.1f ms (goal <= 50 ms: ratio %.2f)\n",
                stops[mode], r.Get(run, "stop_ms"), worst, worst > 0 ? 50.0 / worst : 0.0);
  }
  const double rt50 = r.Get("QarnRoundTrip/iterations:5000/real_time", "p50_us");
  const double rt99 = r.Get("QarnRoundTrip/iterations:5000/real_time", "p99_us");
  std::printf("  round trip of a small tree (a lone message each way): p50 %.0f us, p99 %.0f us", rt50, rt99);
  // These names are put in front of "RoundTrip" to form the benchmark's name, so their capitals
  // matter.
  for (const char* peer : {"Nats", "Redis"}) {
    const std::string run = std::string(peer) + "RoundTrip/iterations:5000/real_time";
    const double p50 = r.Get(run, "p50_us");
    // The peer's p50 over ours, so 60 us against our 40 us prints 1.50, and more than 1 means that
    // qarn is faster.
    if (p50 > 0)
      std::printf("; %s p50 %.0f us, p99 %.0f us (ratio of p50 %.2f)", peer, p50, r.Get(run, "p99_us"), p50 / rt50);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, Summary); }
