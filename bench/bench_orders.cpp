// The order road: NewOrder to its confirm event through qarn and the gateway
// simulator (p50, p99), beside a raw ping-pong of messages of the same sizes
// between two bus clients; and the core's order rendering and confirm
// parsing per second, without the bus.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker/QarnBroker.h"
#include "foundation/Log.h"
#include "foundation/MApp.h"
#include "foundation/MSubscriber.h"
#include "foundation/MTree.h"
#include "gateway/GatewaySimulator.h"
#include "messages/TBaseMessage.h"
#include "messages/TNewTradeNote.h"
#include "orderconn/IKestrinEventListener.h"
#include "orderconn/OrderconnResources.h"
#include "orderconn/TDunmarConnection.h"
#include "platform/win/WinUser.h"

namespace {

using Clock = std::chrono::steady_clock;

// One broker and one simulator for the whole run, in a folder of their own
// (day counters and queue files land there).
class Road {
 public:
  static Road& Get() {
    static Road road;
    return road;
  }
  int Port() const { return port_; }

 private:
  Road() {
    char pattern[] = "/tmp/benchorders.XXXXXX";
    std::filesystem::current_path(mkdtemp(pattern));
    setenv("QARNLIB_PATH", "/nonexistent", 1);  // no client starts a broker of its own
    UFC::EnableDebugLog(0);
    qarn::QarnOptions options;
    options.port = 0;
    broker_ = std::make_unique<qarn::QarnBroker>(options);
    broker_->Listen();
    port_ = broker_->Port();
    std::thread([this] { broker_->Run(&stop_); }).detach();  // lives until the process ends
    gateway::GatewayOptions sim;
    sim.port = port_;
    sim.users = {{"B1", "pw-b1", 0}};
    simulator_ = std::make_unique<gateway::GatewaySimulator>(std::move(sim));
    simulator_->Start();
  }
  std::unique_ptr<qarn::QarnBroker> broker_;
  std::unique_ptr<gateway::GatewaySimulator> simulator_;
  volatile std::sig_atomic_t stop_ = 0;
  int port_ = 0;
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

// Pumps this thread's messages until pred holds.
template <class Pred>
bool PumpUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto until = Clock::now() + limit;
  while (!pred()) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (pred()) return true;
    if (Clock::now() >= until) return false;
    WaitMessageTimeout(1);
  }
  return true;
}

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

void Percentiles(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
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
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Percentiles(state, micros);
  core.Disconnect();
}
BENCHMARK(NewOrderToConfirm)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);

// Two plain bus clients: one publishes a message of the order's size, the
// other answers with one of the confirm's size.
class Waiter : public UFC::MessageListener, public UFC::MAppListener {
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
  void WaitConnected() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return connected_; });
  }
  void WaitCount(long n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= n; });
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

class Client {
 public:
  explicit Client(UFC::MessageListener* listener, const char* subject)
      : app_(Road::Get().Port(), 8192), subscriber_("bench", subject, "all") {
    app_.SetApplicationName("benchraw");
    app_.SetListener(&waiter_);
    subscriber_.SetListener(listener != nullptr ? listener : &waiter_);
    app_.Subscribe(&subscriber_);
    pump_ = std::thread([this] { app_.Start(0); });
    while (!app_.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app_.Connect(10);
    waiter_.WaitConnected();
  }
  ~Client() {
    app_.Stop();
    pump_.join();
  }
  UFC::MApp& App() { return app_; }
  Waiter& Received() { return waiter_; }

 private:
  Waiter waiter_;
  UFC::MApp app_;
  UFC::MSubscriber subscriber_;
  std::thread pump_;
};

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
  Client client(nullptr, "RAW.CONFIRM");
  Client gatewayLike(&answerer, "RAW.ORDER");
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
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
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
