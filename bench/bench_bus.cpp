// Publish-to-delivery throughput of 200-byte frames (one publisher to one and
// to ten subscribers) through qarn on loopback, beside the floor of a plain
// loopback TCP stream of the same bytes through a relay; the bus client's CPU
// per delivered frame; and the round-trip latency of a small tree. The
// summary at the end gives each goal's figure and ratio.
#include "bench/BenchSupport.h"
#include "broker/QarnBroker.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/log/Log.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "foundation/bus/MessageListener.h"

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
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One broker for the whole run, in a folder of its own (queue files land there).
class BrokerOnce {
 public:
  static BrokerOnce& Get() {
    static BrokerOnce once;
    return once;
  }
  int Port() const { return broker_->Port(); }
  // CPU time of the broker's thread, seconds.
  double CpuSeconds() const { return bench::ThreadCpu(broker_->CpuClock()); }

 private:
  BrokerOnce() {
    bench::EnterScratchFolder("/tmp/benchbus");
    qarn::QarnOptions options;
    options.maxBacklog = 256u * 1024u * 1024u;
    broker_ = std::make_unique<bench::InProcessBroker>(options);
  }
  std::unique_ptr<bench::InProcessBroker> broker_;
};

double ProcessCpu() { return bench::ThreadCpu(CLOCK_PROCESS_CPUTIME_ID); }

// A bus client that notes the CPU clock of its socket's receive thread.
class TimedApp : public UFC::MApp {
 public:
  TimedApp(int port, int queueSize) : MApp(port, queueSize) {}
  int OnReceive(UFC::PClientSocket* socket) override {
    if (!haveClock_.load(std::memory_order_acquire)) {
      pthread_getcpuclockid(pthread_self(), &receiveClock_);
      receiveTid_ = bench::CurrentTid();
      haveClock_.store(true, std::memory_order_release);
    }
    return MApp::OnReceive(socket);
  }
  double ReceiveCpu() const {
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
  explicit Node(const char* subject) : BasicNode(BrokerOnce::Get().Port(), subject) {}
  // CPU of the receive and pump threads, seconds.
  double ReceiveCpu() const { return App().ReceiveCpu(); }
  // Times the receive and pump threads went to sleep.
  long ReceivingSleeps() const { return App().ReceiveSleeps() + PumpSleeps(); }
};

// Publishes until every subscriber has the frame, so that the subscriptions stand.
void Settle(Node& publisher, std::vector<std::unique_ptr<Node>>& subscribers, const char* subject) {
  UFC::MTree tree;
  bench::SmallTree(tree, -1);
  while (true) {
    publisher.App().Publish(subject, "x", tree, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool all = true;
    for (auto& s : subscribers) all = all && s->Received().Count() > 0;
    if (all) return;
  }
}

constexpr int kFrameBytes = 200;
constexpr int kBatch = 10000;

// A tree whose data frame on subject and object "x" is exactly kFrameBytes long.
void FrameTree(UFC::MTree& tree, const char* subject) {
  tree.AddInt("N", 0);
  UFC::MemoryStream probe(256);
  UFC::DataMessage::Encode(0, subject, "x", tree, probe);
  const int pad = kFrameBytes - probe.Size() - 16;  // the PAD node's name, size and type
  tree.Add(new UFC::MNode("PAD", UFC::MNode::kBytes, pad, nullptr));
}

// One publisher to n subscribers: deliveries per second, and the CPU that
// the subscribers' receive and pump threads, and all bus client threads
// together (the whole process but the broker), spend per delivered frame.
void Throughput(benchmark::State& state) {
  const int subscriberCount = static_cast<int>(state.range(0));
  const char* subject = subscriberCount == 1 ? "TP1" : "TP10";
  UFC::EnableDebugLog(0);
  Node publisher("UNUSED");
  std::vector<std::unique_ptr<Node>> subscribers;
  for (int i = 0; i < subscriberCount; ++i) subscribers.push_back(std::make_unique<Node>(subject));
  Settle(publisher, subscribers, subject);
  std::vector<long> base;
  for (auto& s : subscribers) base.push_back(s->Received().Count());

  UFC::MTree tree;
  FrameTree(tree, subject);
  double receiving = 0, pumping = 0;
  long sleeps = 0, pumpSleeps = 0;
  for (auto& s : subscribers) {
    receiving -= s->ReceiveCpu();
    pumping -= s->PumpCpu();
    sleeps -= s->ReceivingSleeps();
    pumpSleeps -= s->PumpSleeps();
  }
  double client = BrokerOnce::Get().CpuSeconds() - ProcessCpu();
  long sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) publisher.App().Publish(subject, "x", tree, 0);
    sent += kBatch;
    for (size_t i = 0; i < subscribers.size(); ++i) subscribers[i]->Received().WaitCount(base[i] + sent);
  }
  for (auto& s : subscribers) {
    receiving += s->ReceiveCpu();
    pumping += s->PumpCpu();
    sleeps += s->ReceivingSleeps();
    pumpSleeps += s->PumpSleeps();
  }
  client += ProcessCpu() - BrokerOnce::Get().CpuSeconds();
  const double deliveries = static_cast<double>(sent) * subscriberCount;
  state.SetItemsProcessed(sent);  // frames published per second, each delivered to every subscriber
  state.counters["deliveries/s"] = benchmark::Counter(deliveries, benchmark::Counter::kIsRate);
  state.counters["sub_cpu_us"] = (receiving + pumping) * 1e6 / deliveries;
  state.counters["recv_us"] = receiving * 1e6 / deliveries;
  state.counters["pump_us"] = pumping * 1e6 / deliveries;
  state.counters["client_cpu_us"] = client * 1e6 / deliveries;
  state.counters["sub_sleeps"] = static_cast<double>(sleeps) / deliveries;
  state.counters["pump_sleeps"] = static_cast<double>(pumpSleeps) / deliveries;
  state.SetLabel("200-byte frames; cpu per delivery");
}
BENCHMARK(Throughput)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same 200-byte frames as a plain loopback TCP stream, one send
// per frame, through a relay thread that reads up to 64 KiB at a time and
// writes what it read to each of n receivers.
class Relay {
 public:
  explicit Relay(int receivers) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    ::listen(listener, 64);
    const auto pair = [&](int& near, int& far) {
      near = ::socket(AF_INET, SOCK_STREAM, 0);
      ::connect(near, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      far = ::accept(listener, nullptr, nullptr);
      const int one = 1;
      ::setsockopt(near, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(far, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    };
    pair(sender_, in_);
    received_.assign(static_cast<size_t>(receivers), 0);
    for (int i = 0; i < receivers; ++i) {
      int near = -1, far = -1;
      pair(near, far);
      receivers_.push_back(near);
      outs_.push_back(far);
    }
    ::close(listener);
    relay_ = std::thread([this] {
      std::vector<char> buffer(64 * 1024);
      for (;;) {
        const ssize_t n = ::read(in_, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (int out : outs_) WriteAll(out, buffer.data(), static_cast<size_t>(n));
      }
      for (int out : outs_) ::shutdown(out, SHUT_WR);
    });
    for (size_t i = 0; i < receivers_.size(); ++i) {
      readers_.emplace_back([this, i] {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
          const ssize_t n = ::read(receivers_[i], buffer.data(), buffer.size());
          if (n <= 0) break;
          {
            std::scoped_lock lock(mutex_);
            received_[i] += static_cast<long>(n);
          }
          changed_.notify_all();
        }
      });
    }
  }
  ~Relay() {
    ::shutdown(sender_, SHUT_WR);
    relay_.join();
    for (auto& r : readers_) r.join();
    for (int fd : receivers_) ::close(fd);
    for (int fd : outs_) ::close(fd);
    ::close(in_);
    ::close(sender_);
  }
  void Send(const std::vector<char>& frame) { WriteAll(sender_, frame.data(), frame.size()); }
  void WaitEach(long bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      for (long r : received_)
        if (r < bytes) return false;
      return true;
    });
  }

 private:
  static void WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd, p, n);
      if (w <= 0) return;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  int sender_ = -1, in_ = -1;
  std::vector<int> receivers_, outs_;
  std::thread relay_;
  std::vector<std::thread> readers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<long> received_;
};

void RelayFloor(benchmark::State& state) {
  const int receivers = static_cast<int>(state.range(0));
  Relay relay(receivers);
  const std::vector<char> frame(kFrameBytes, 'x');
  long sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) relay.Send(frame);
    sent += kBatch;
    relay.WaitEach(sent * kFrameBytes);
  }
  state.SetItemsProcessed(sent);
  state.counters["deliveries/s"] =
      benchmark::Counter(static_cast<double>(sent) * receivers, benchmark::Counter::kIsRate);
  state.SetLabel("200-byte frames, plain TCP relay");
}
BENCHMARK(RelayFloor)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// One client publishes a small tree; a second answers it on another subject.
class Echo : public UFC::MessageListener {
 public:
  explicit Echo(UFC::MApp* app) : app_(app) {}
  void OnMessage(const UFC::AnsiString&, const UFC::AnsiString& object, UFC::MTree* tree) override {
    app_->Publish("PONG", object, *tree, 0);
  }

 private:
  UFC::MApp* app_;
};

void RoundTrip(benchmark::State& state) {
  UFC::EnableDebugLog(0);
  Node client("PONG");
  Node echoer("UNUSED");
  Echo echo(&echoer.App());
  UFC::MSubscriber ping("echo", "PING", "all");
  ping.SetListener(&echo);
  echoer.App().Subscribe(&ping);
  UFC::MTree tree;
  bench::SmallTree(tree, 1);
  // Until the echo answers, its subscription has not reached the broker.
  while (client.Received().Count() == 0) {
    client.App().Publish("PING", "x", tree, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  long expected = client.Received().Count();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = bench::Clock::now();
    client.App().Publish("PING", "x", tree, 0);
    client.Received().WaitCount(++expected);
    micros.push_back(bench::MicrosSince(start));
  }
  bench::Percentiles(state, micros);
  echoer.App().Unsubscribe(&ping);
}
BENCHMARK(RoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(5000);

void Summary(const bench::Recorder& r) {
  std::printf("\nGoals:\n");
  for (const char* n : {"1", "10"}) {
    const double bus = r.Get(std::string("Throughput/") + n + "/real_time", "deliveries/s");
    const double floor = r.Get(std::string("RelayFloor/") + n + "/real_time", "deliveries/s");
    std::printf("  1 -> %-2s 200-byte frames: %.0f deliveries/s; relay floor %.0f/s; ratio to floor/2 %.2f (goal >= 1)\n",
                n, bus, floor, floor > 0 ? bus / (floor / 2) : 0.0);
  }
  for (const char* n : {"1", "10"}) {
    const std::string run = std::string("Throughput/") + n + "/real_time";
    std::printf("  1 -> %-2s CPU per delivered frame: subscriber (receive + pump) %.2f us (goal <= 1); all client threads %.2f us\n",
                n, r.Get(run, "sub_cpu_us"), r.Get(run, "client_cpu_us"));
    // A thread that outruns its sender sleeps between frames; each sleep and
    // wake-up is paid in the figure above.
    std::printf("         subscriber sleeps per delivered frame: %.3f (pump %.3f)\n", r.Get(run, "sub_sleeps"),
                r.Get(run, "pump_sleeps"));
  }
  const std::string rt = "RoundTrip/iterations:5000/real_time";
  std::printf("  round trip: p50 %.0f us, p99 %.0f us (goal: no worse than before)\n", r.Get(rt, "p50_us"),
              r.Get(rt, "p99_us"));
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, Summary); }
