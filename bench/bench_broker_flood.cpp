// Delivery latency (p50, p99) of one publisher/subscriber pair of small
// trees through qarn: on an idle broker (mode 0), beside a client that
// publishes 60 KB frames at full speed to a subscriber that reads them
// (mode 1, with the flood's delivered rate), and beside a client holding
// 16384 registrations (mode 2); with the broker's peak resident memory.
// And the delivery time of a 200 KB frame (with a small one behind it) sent
// 100 ms after 80 clients stopped in the middle of 1 MB frames, having filled
// the broker's shared room for unfinished frames (goal: under 1 s), with the
// time from their last byte to the delivery.
#include "bench/BenchSupport.h"
#include "broker/tests/RawFrames.h"
#include "foundation/log/Log.h"
#include "foundation/bus/MApp.h"
#include "foundation/tree/MTree.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;

// One qarn process for the whole run, in a folder of its own.
class BrokerProcess {
 public:
  static BrokerProcess& Get() {
    static BrokerProcess once;
    return once;
  }
  int Port() const { return qarn_->Ready() ? qarn_->Port() : 0; }
  double PeakMegabytes() const {
    std::ifstream in("/proc/" + std::to_string(qarn_->Pid()) + "/status");
    const std::string status{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::stod(status.substr(at + 6)) / 1024.0;
  }

 private:
  BrokerProcess() {
    const std::string folder = bench::EnterScratchFolder("/tmp/benchflood");
    const char* program = getenv("QARN_BENCH_PROGRAM") != nullptr ? getenv("QARN_BENCH_PROGRAM") : QARN_PROGRAM;
    const int port = bench::FreeLoopbackPort();
    qarn_ = std::make_unique<bench::ServerProcess>(program, std::vector<std::string>{"--port", std::to_string(port)},
                                                   folder + "/qarn.log", port);
    std::atexit([] { Get().qarn_.reset(); });
  }
  std::unique_ptr<bench::ServerProcess> qarn_;
};

// A client that publishes 60 KB frames as fast as the broker takes them.
class Flood {
 public:
  Flood() : raw_(BrokerProcess::Get().Port()) {
    raw_.Send(rawbus::Hello("FLOODER"));
    raw_.Next();
    batch_ = rawbus::LargeFloodBatch("FLOOD", 32);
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

// A client that sends most of a large frame and then nothing more.
class Staller {
 public:
  Staller(int port, const rawbus::Bytes& part) : raw_(port), part_(part) {
    raw_.Send(rawbus::Hello("STALLER"));
    raw_.Next();
    fcntl(raw_.Fd(), F_SETFL, O_NONBLOCK);
  }
  // Sends what the socket takes now; the bytes sent.
  size_t Push() {
    const ssize_t n = send(raw_.Fd(), part_.data() + sent_, part_.size() - sent_, MSG_NOSIGNAL);
    if (n <= 0) return 0;
    sent_ += static_cast<size_t>(n);
    return static_cast<size_t>(n);
  }

 private:
  rawbus::Raw raw_;
  const rawbus::Bytes& part_;
  size_t sent_ = 0;
};

void LargeFrameBesideStallers(benchmark::State& state) {
  constexpr int kStallers = 80;
  UFC::EnableDebugLog(0);
  const int port = BrokerProcess::Get().Port();
  bench::Node a(port, "UNUSED"), b(port, "MID");
  UFC::MTree mid, small;
  mid.Add(new UFC::MNode("PAD", std::string(200000, 'm').c_str()));
  bench::SmallTree(small, 1);
  const rawbus::Bytes big = rawbus::DataOfSize("STALL", 1000000, 0);
  const rawbus::Bytes part(big.begin(), big.end() - 1000);
  long expected = 0;
  std::vector<double> millis, sinceStalled;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Staller>> stallers;
    for (int i = 0; i < kStallers; ++i) stallers.push_back(std::make_unique<Staller>(port, part));
    // Until the broker takes no more of them: the ones it has room for have
    // sent all they will, the others wait for room.
    auto lastByte = Clock::now();
    while (Clock::now() - lastByte < std::chrono::milliseconds(100)) {
      size_t moved = 0;
      for (auto& s : stallers) moved += s->Push();
      if (moved > 0) lastByte = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto sent = Clock::now();
    a.App().Publish("MID", "x", mid, 0);
    a.App().Publish("MID", "x", small, 0);
    expected += 2;
    if (!b.Received().WaitCountFor(expected, std::chrono::seconds(120))) {
      state.SkipWithError("the frames beside the stallers did not arrive within 120 s");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    state.SetIterationTime(seconds);
    millis.push_back(seconds * 1000.0);
    sinceStalled.push_back(std::chrono::duration<double, std::milli>(Clock::now() - lastByte).count());
    stallers.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the broker lets them go
  }
  std::sort(millis.begin(), millis.end());
  if (!millis.empty()) {
    state.counters["p50_ms"] = millis[millis.size() / 2];
    state.counters["max_ms"] = millis.back();
    // The worst case: a frame sent just as the stallers stop.
    std::sort(sinceStalled.begin(), sinceStalled.end());
    state.counters["since_stalled_max_ms"] = sinceStalled.back();
  }
}
BENCHMARK(LargeFrameBesideStallers)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void PairLatency(benchmark::State& state) {
  const bool flooded = state.range(0) == 1;
  std::unique_ptr<Registrations> registrations;
  if (state.range(0) == 2) registrations = std::make_unique<Registrations>();
  UFC::EnableDebugLog(0);
  const int port = BrokerProcess::Get().Port();
  bench::Node a(port, "UNUSED"), b(port, "PAIR");
  UFC::MTree tree;
  bench::SmallTree(tree, 1);
  while (b.Received().Count() == 0) {  // until b's registration stands
    a.App().Publish("PAIR", "x", tree, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::unique_ptr<bench::Node> floodSubscriber;
  std::unique_ptr<Flood> flood;
  if (flooded) {
    floodSubscriber = std::make_unique<bench::Node>(port, "FLOOD");
    flood = std::make_unique<Flood>();
    floodSubscriber->Received().WaitCountFor(1000);  // in full flow
  }
  const long floodBefore = flooded ? floodSubscriber->Received().Count() : 0;
  const double seconds = bench::TimePairRoundTrips(state, a, b, tree);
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
