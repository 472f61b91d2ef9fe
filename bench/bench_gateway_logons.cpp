// The gateway simulator taking logons as fast as it answers them, with its
// session table nearly empty (one user, who ends its own oldest session at
// each logon beyond 64) and full (64 users of 64 sessions each: 4,096). A
// logon should cost about the same in both: its table work is a few lookups.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "gateway/BusMessage.h"
#include "gateway/GatewaySimulator.h"

namespace {

constexpr int kBatch = 1000;

// One broker for the run, in a folder of its own (the client's queue file lands there).
int BrokerPort() {
  static const std::string folder = bench::EnterScratchFolder("/tmp/benchgatewaylogons");
  static bench::InProcessBroker broker;
  return broker.Port();
}

void LogonsIntoTheSessionTable(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  gateway::GatewayOptions options;
  options.port = BrokerPort();
  for (int u = 0; u < users; ++u) options.users.push_back({"U" + std::to_string(u), "pw", 0});
  gateway::GatewaySimulator simulator(std::move(options));
  if (!simulator.Start()) {
    state.SkipWithError("no broker");
    return;
  }
  bench::Node client(BrokerPort(), "OG.ADMIN");  // hears every reply under "all"
  long sent = 0;
  auto logOn = [&](int count) {
    for (int i = 0; i < count; ++i, ++sent) {
      const std::string user = "U" + std::to_string(sent % users);
      UFC::MTree tree;
      gateway::FillTree({gateway::IntField("CMD", 10001), gateway::TextField("ID", user),
                         gateway::TextField("PASSWD", "pw")},
                        tree);
      client.App().Publish("OG.ADMIN", (user + "@bench." + std::to_string(sent)).c_str(), tree, 0);
    }
    return client.Received().WaitCountFor(sent);
  };
  if (!logOn(users * 64)) {  // every user at its bound
    state.SkipWithError("replies missing");
    return;
  }
  state.counters["sessions"] = static_cast<double>(simulator.Sessions().size());
  double micros = 0;
  for (auto _ : state) {
    const auto start = bench::Clock::now();
    if (!logOn(kBatch)) {
      state.SkipWithError("replies missing");
      return;
    }
    micros += bench::MicrosSince(start);
  }
  state.counters["us_per_logon"] = micros / (static_cast<double>(state.iterations()) * kBatch);
  simulator.Stop();
}
BENCHMARK(LogonsIntoTheSessionTable)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
