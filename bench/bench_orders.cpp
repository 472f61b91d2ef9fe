// The order road: NewOrder to its confirm event through qarn and the gateway
// simulator (p50, p99), beside a raw ping-pong of messages of the same sizes
// between two bus clients; and the core's order rendering and confirm
// parsing per second, without the bus.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "foundation/log/Log.h"
#include "foundation/bus/MApp.h"
#include "foundation/tree/MTree.h"
#include "gateway/GatewaySimulator.h"
#include "messages/TBaseMessage.h"
#include "messages/TNewTradeNote.h"
#include "orderconn/IKestrinEventListener.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/TDunmarConnection.h"

namespace {

using bench::Clock;
using bench::MicrosSince;
using bench::Percentiles;
using bench::PumpUntil;

// One broker and one simulator for the whole run, in a folder of their own
// (day counters and queue files land there).
class Road {
 public:
  static Road& Get() {
    static Road road;
    return road;
  }
  int Port() const { return broker_->Port(); }

 private:
  Road() {
    bench::EnterScratchFolder("/tmp/benchorders");
    UFC::EnableDebugLog(0);
    broker_ = std::make_unique<bench::InProcessBroker>();
    gateway::GatewayOptions sim;
    sim.port = broker_->Port();
    sim.users = {{"B1", "pw-b1", 0}};
    simulator_ = std::make_unique<gateway::GatewaySimulator>(std::move(sim));
    simulator_->Start();
  }
  std::unique_ptr<bench::InProcessBroker> broker_;
  std::unique_ptr<gateway::GatewaySimulator> simulator_;
};

class CountingListener : public UFC::IKestrinEventListener {
 public:
  void OnConnected() override { ++connected; }
  void OnDisconnected() override {}
  void OnLogonReply(const char*, bool ok, int) override { logged = ok ? 1 : -1; }
  void OnExecutionReport(TBaseMessage*, bool) override { ++reports; }
  void OnRecoverFinished(int) override {}
  int connected = 0;
  int logged = 0;
  long reports = 0;
};

std::unique_ptr<TNewTradeNote> Order(const char* data) {
  auto o = std::make_unique<TNewTradeNote>();
  o->SetMarket(0);
  o->SetSymbol("FITX");
  o->SetMaturityMonthYear("201103");
  o->SetAccount("1234567");
  o->SetSide(1);
  o->SetOrderType(2);
  o->SetPrice(9123.5);
  o->SetOrderQty(3);
  o->SetData(data);
  return o;
}

// NewOrder (its pending-new report comes inside the call) to the confirm's
// execution report, the order answered by a confirm alone.
void NewOrderToConfirm(benchmark::State& state) {
  Road& road = Road::Get();
  CountingListener listener;
  UFC::TDunmarConnection core(nullptr, OrderconnResourceModule(), "BenchRoad", &listener, 1);
  UFC::EnableDebugLog(0);
  UFC::TDunmarTimings quick;
  quick.connectedDelayMs = 0;
  quick.logonDelayMs = 0;
  core.SetTimings(quick);
  core.LoadStandardLayouts(false);
  if (core.Connect("127.0.0.1", road.Port()) != 1 || !PumpUntil([&] { return listener.connected > 0; })) {
    state.SkipWithError("no bus");
    return;
  }
  core.Logon(20005, "B1", "pw-b1", "1234567", 2);
  if (!PumpUntil([&] { return listener.logged != 0; }) || listener.logged != 1) {
    state.SkipWithError("no logon");
    return;
  }
  std::vector<double> micros;
  for (auto _ : state) {
    auto order = Order("NOFILL");
    const long before = listener.reports;
    const auto start = Clock::now();
    core.NewOrder(order.get());
    PumpUntil([&] { return listener.reports >= before + 2; });  // pending new, then the confirm
    micros.push_back(MicrosSince(start));
  }
  Percentiles(state, micros);
  core.Disconnect();
}
BENCHMARK(NewOrderToConfirm)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);

void OrderSized(UFC::MTree& tree) {
  tree.Add(new UFC::MNode("ORDER", std::string(74, '0').c_str()));
  tree.AddInt("NID", 12329);
  tree.Add(new UFC::MNode("ID", "B1"));
}

void ConfirmSized(UFC::MTree& tree) {
  tree.Add(new UFC::MNode("CONFIRM_ORDER", std::string(90, '0').c_str()));
  tree.AddInt("NID", 12329);
  tree.Add(new UFC::MNode("KEY", "B1,NOFILL"));
  tree.Add(new UFC::MNode("PBNO", "P000001"));
  tree.Add(new UFC::MNode("PVC", "01"));
}

class Answerer : public UFC::MessageListener {
 public:
  void OnMessage(const UFC::AnsiString&, const UFC::AnsiString&, UFC::MTree*) override {
    UFC::MTree answer;
    ConfirmSized(answer);
    app->Publish("RAW.CONFIRM", "B1", answer, 0);
  }
  UFC::MApp* app = nullptr;
};

void RawPingPongOfTheSameSizes(benchmark::State& state) {
  Answerer answerer;
  const int port = Road::Get().Port();
  bench::Node client(port, "RAW.CONFIRM", "benchraw");
  bench::Node gatewayLike(port, "RAW.ORDER", "benchraw", &answerer);
  answerer.app = &gatewayLike.App();
  UFC::MTree order;
  OrderSized(order);
  while (client.Received().Count() == 0) {  // until the answering subscription stands
    client.App().Publish("RAW.ORDER", "B1", order, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  long expected = client.Received().Count();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    client.App().Publish("RAW.ORDER", "B1", order, 0);
    client.Received().WaitCount(++expected);
    micros.push_back(MicrosSince(start));
  }
  Percentiles(state, micros);
}
BENCHMARK(RawPingPongOfTheSameSizes)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);

// Rendering alone: a logged-off core renders the order and publishes nothing.
void OrderRender(benchmark::State& state) {
  CountingListener listener;
  UFC::TDunmarConnection core(nullptr, OrderconnResourceModule(), "BenchRender", &listener, 0);
  UFC::EnableDebugLog(0);
  core.LoadStandardLayouts(false);
  auto order = Order("");
  order->SetNID(4137);  // a client's NID: no counter is needed
  for (auto _ : state) core.NewOrder(order.get());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OrderRender);

// Parsing a futures confirm into a report and handing it over.
void ConfirmParse(benchmark::State& state) {
  CountingListener listener;
  UFC::TDunmarConnection core(nullptr, OrderconnResourceModule(), "BenchParse", &listener, 0);
  UFC::EnableDebugLog(0);
  core.LoadStandardLayouts(false);
  const std::string record =
      "    00010509  F999000AB1231234567 TXFC1  20110300000000SL0091235000030000   0003000300001234";
  UFC::MTree tree;
  tree.Add(new UFC::MNode("CONFIRM_ORDER", record.c_str()));
  tree.AddInt("NID", 12329);
  tree.Add(new UFC::MNode("KEY", "B1,D"));
  tree.Add(new UFC::MNode("PBNO", "P000001"));
  tree.Add(new UFC::MNode("PVC", "01"));
  for (auto _ : state) core.OnMessage("CONFIRM.FUT", "B1", &tree);
  if (listener.reports != static_cast<long>(state.iterations())) state.SkipWithError("a confirm was dropped");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConfirmParse);

}  // namespace

BENCHMARK_MAIN();
