// Delivery latency (p50, p99) of one publisher/subscriber pair of small
// trees through qarn: on an idle broker (mode 0), beside a client that
// publishes 60 KB frames at full speed to a subscriber that reads them
// (mode 1, with the flood's delivered rate), and beside a client holding
// 16384 registrations (mode 2); with the broker's peak resident memory.
#include "broker/tests/RawFrames.h"
#include "foundation/Log.h"
#include "foundation/MApp.h"
#include "foundation/MAppListener.h"
#include "foundation/MSubscriber.h"
#include "foundation/MTree.h"
#include "foundation/MessageListener.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One qarn process for the whole run, in a folder of its own.
class BrokerProcess {
 public:
  static BrokerProcess& Get() {
    static BrokerProcess once;
    return once;
  }
  int Port() const { return port_; }
  double PeakMegabytes() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    const std::string status{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::stod(status.substr(at + 6)) / 1024.0;
  }

 private:
  BrokerProcess() {
    char pattern[] = "/tmp/benchflood.XXXXXX";
    folder_ = mkdtemp(pattern);
    std::filesystem::current_path(folder_);
    setenv("QARNLIB_PATH", "/nonexistent", 1);  // no client starts a broker of its own
    const char* program = getenv("QARN_BENCH_PROGRAM") != nullptr ? getenv("QARN_BENCH_PROGRAM") : QARN_PROGRAM;
    const std::string portFile = folder_ + "/port", log = folder_ + "/qarn.log";
    std::vector<std::string> args = {program, "--port", "0", "--port-file", portFile};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 2000 && port_ == 0; ++i) {
      std::ifstream in(portFile);
      if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::atexit([] { Get().Stop(); });
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  std::string folder_;
  pid_t pid_ = -1;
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
  bool WaitCount(long target, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= target; });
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
  explicit Node(const char* subject)
      : app_(BrokerProcess::Get().Port(), 8192), subscriber_("bench", subject, "all") {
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

// A client that publishes 60 KB frames as fast as the broker takes them.
class Flood {
 public:
  Flood() : raw_(BrokerProcess::Get().Port()) {
    raw_.Send(rawbus::Hello("FLOODER"));
    raw_.Next();
    const std::string padding(60000, 'f');
    for (int i = 0; i < 32; ++i) {
      UFC::MTree tree;
      tree.AddInt("N", i);
      tree.Add(new UFC::MNode("PAD", padding.c_str()));
      const rawbus::Bytes frame = rawbus::Data("FLOOD", "o", tree);
      batch_.insert(batch_.end(), frame.begin(), frame.end());
    }
    thread_ = std::thread([this] {
      while (!stop_ && raw_.Send(batch_)) sent_ += 32;
    });
  }
  ~Flood() {
    stop_ = true;
    shutdown(raw_.Fd(), SHUT_RDWR);
    thread_.join();
  }
  size_t FrameBytes() const { return batch_.size() / 32; }

 private:
  rawbus::Raw raw_;
  rawbus::Bytes batch_;
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

void SmallTree(UFC::MTree& tree, int n) {
  tree.AddInt("N", n);
  tree.Add(new UFC::MNode("55", "TXFF7"));
  tree.Add(new UFC::MNode("44", 17250.5));
  tree.AddInt("38", 3);
}

// A client that holds many registrations and reads nothing it does not get.
class Registrations {
 public:
  Registrations() : raw_(BrokerProcess::Get().Port()) {
    raw_.Send(rawbus::Hello("MANY"));
    raw_.Next();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 16384; ++i) pairs.emplace_back("R" + std::to_string(i), "o");
    raw_.Send(rawbus::Regist(pairs));
  }

 private:
  rawbus::Raw raw_;
};

void PairLatency(benchmark::State& state) {
  const bool flooded = state.range(0) == 1;
  std::unique_ptr<Registrations> registrations;
  if (state.range(0) == 2) registrations = std::make_unique<Registrations>();
  UFC::EnableDebugLog(0);
  Node a("UNUSED"), b("PAIR");
  UFC::MTree tree;
  SmallTree(tree, 1);
  while (b.Received().Count() == 0) {  // until b's registration stands
    a.App().Publish("PAIR", "x", tree, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::unique_ptr<Node> floodSubscriber;
  std::unique_ptr<Flood> flood;
  if (flooded) {
    floodSubscriber = std::make_unique<Node>("FLOOD");
    flood = std::make_unique<Flood>();
    floodSubscriber->Received().WaitCount(1000);  // in full flow
  }
  const long floodBefore = flooded ? floodSubscriber->Received().Count() : 0;
  const auto start = Clock::now();
  long expected = b.Received().Count();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto sent = Clock::now();
    a.App().Publish("PAIR", "x", tree, 0);
    if (!b.Received().WaitCount(++expected)) {
      state.SkipWithError("a frame of the pair did not arrive");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  if (flooded) {
    const double frames = static_cast<double>(floodSubscriber->Received().Count() - floodBefore);
    state.counters["flood_MB_per_s"] = frames * static_cast<double>(flood->FrameBytes()) / seconds / 1e6;
    flood.reset();
  }
  state.counters["broker_peak_MB"] = BrokerProcess::Get().PeakMegabytes();
}
BENCHMARK(PairLatency)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
