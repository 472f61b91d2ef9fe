// Publish-to-delivery throughput (one publisher to one and to ten
// subscribers) and round-trip latency of a small tree, through qarn on loopback.
#include "broker/QarnBroker.h"
#include "foundation/Log.h"
#include "foundation/MApp.h"
#include "foundation/MAppListener.h"
#include "foundation/MSubscriber.h"
#include "foundation/MTree.h"
#include "foundation/MessageListener.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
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
  int Port() const { return port_; }

 private:
  BrokerOnce() {
    char pattern[] = "/tmp/benchbus.XXXXXX";
    std::filesystem::current_path(mkdtemp(pattern));
    setenv("QARNLIB_PATH", "/nonexistent", 1);  // no client starts a broker of its own
    qarn::QarnOptions options;
    options.port = 0;
    options.maxBacklog = 256u * 1024u * 1024u;
    broker_ = std::make_unique<qarn::QarnBroker>(options);
    broker_->Listen();
    port_ = broker_->Port();
    thread_ = std::thread([this] { broker_->Run(&stop_); });
    thread_.detach();  // lives until the process ends
  }
  std::unique_ptr<qarn::QarnBroker> broker_;
  std::thread thread_;
  volatile std::sig_atomic_t stop_ = 0;
  int port_ = 0;
};

class Counter : public UFC::MessageListener, public UFC::MAppListener {
 public:
  void OnMessage(const UFC::AnsiString&, const UFC::AnsiString&, UFC::MTree*) override {
    {
      std::scoped_lock lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  void OnConnected() override {
    {
      std::scoped_lock lock(mutex_);
      connected_ = true;
    }
    changed_.notify_all();
  }
  void OnStatus(int) override {}
  void OnDisconnected() override {}
  void WaitCount(long target) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= target; });
  }
  void WaitConnected() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return connected_; });
  }
  long Count() {
    std::scoped_lock lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long count_ = 0;
  bool connected_ = false;
};

// A bus client with its pump thread and one subscription.
class Node {
 public:
  Node(const char* subject) : app_(BrokerOnce::Get().Port(), 8192), subscriber_("bench", subject, "all") {
    app_.SetApplicationName("bench");
    app_.SetListener(&counter_);
    subscriber_.SetListener(&counter_);
    app_.Subscribe(&subscriber_);
    pump_ = std::thread([this] { app_.Start(0); });
    while (!app_.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app_.Connect(10);
    counter_.WaitConnected();
  }
  ~Node() {
    app_.Stop();
    pump_.join();
  }
  UFC::MApp& App() { return app_; }
  Counter& Received() { return counter_; }

 private:
  Counter counter_;
  UFC::MApp app_;
  UFC::MSubscriber subscriber_;
  std::thread pump_;
};

void SmallTree(UFC::MTree& tree, int n) {
  tree.AddInt("N", n);
  tree.Add(new UFC::MNode("55", "TXFF7"));
  tree.Add(new UFC::MNode("44", 17250.5));
  tree.AddInt("38", 3);
}

// Publishes until every subscriber has the frame, so that the subscriptions stand.
void Settle(Node& publisher, std::vector<std::unique_ptr<Node>>& subscribers, const char* subject) {
  UFC::MTree tree;
  SmallTree(tree, -1);
  while (true) {
    publisher.App().Publish(subject, "x", tree, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool all = true;
    for (auto& s : subscribers) all = all && s->Received().Count() > 0;
    if (all) return;
  }
}

void Throughput(benchmark::State& state) {
  const int subscriberCount = static_cast<int>(state.range(0));
  constexpr int kBatch = 10000;
  const char* subject = subscriberCount == 1 ? "TP1" : "TP10";
  UFC::EnableDebugLog(0);
  Node publisher("UNUSED");
  std::vector<std::unique_ptr<Node>> subscribers;
  for (int i = 0; i < subscriberCount; ++i) subscribers.push_back(std::make_unique<Node>(subject));
  Settle(publisher, subscribers, subject);
  std::vector<long> base;
  for (auto& s : subscribers) base.push_back(s->Received().Count());

  UFC::MTree tree;
  SmallTree(tree, 0);
  long sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) publisher.App().Publish(subject, "x", tree, 0);
    sent += kBatch;
    for (size_t i = 0; i < subscribers.size(); ++i) subscribers[i]->Received().WaitCount(base[i] + sent);
  }
  state.SetItemsProcessed(sent);  // frames published per second, each delivered to every subscriber
  state.counters["deliveries/s"] =
      benchmark::Counter(static_cast<double>(sent) * subscriberCount, benchmark::Counter::kIsRate);
}
BENCHMARK(Throughput)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  SmallTree(tree, 1);
  // Until the echo answers, its subscription has not reached the broker.
  while (client.Received().Count() == 0) {
    client.App().Publish("PING", "x", tree, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  long expected = client.Received().Count();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    client.App().Publish("PING", "x", tree, 0);
    client.Received().WaitCount(++expected);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  echoer.App().Unsubscribe(&ping);
}
BENCHMARK(RoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
