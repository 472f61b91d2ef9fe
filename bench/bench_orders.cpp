// The order road: NewOrder to its confirm event through qarn and the gateway
// simulator (p50, p99, and the CPU of the calling thread per order), beside
// its floors measured in the same process with messages of the very sizes
// the road carries: two raw loopback TCP ping-pongs (client to broker to
// gateway and back is two of them), and a ping-pong between two bus clients
// through the same broker. Then the core's order rendering and confirm
// parsing per second, without the bus. The summary at the end gives each
// goal's figure and ratio.
//
// The core runs as Kestrin runs it: with its debug log on, every line echoed
// to the standard output, which this program sends to a file (as a service's
// output would go); the report goes to the original standard output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/bus/MApp.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/log/Log.h"
#include "foundation/tree/MTree.h"
#include "gateway/GatewaySimulator.h"
#include "messages/TBaseMessage.h"
#include "messages/TNewTradeNote.h"
#include "orderconn/IKestrinEventListener.h"
#include "orderconn/OrderSequences.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/records/OrderconnResources.h"

namespace {

using bench::Clock;
using bench::MicrosSince;
using bench::Percentiles;
using bench::PumpUntil;

double ThreadCpuMicros() { return bench::ThreadCpu(CLOCK_THREAD_CPUTIME_ID) * 1e6; }

// The kernel's share of this thread's CPU so far, microseconds.
double ThreadSystemMicros() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) * 1e6 + static_cast<double>(usage.ru_stime.tv_usec);
}

// The calling thread's CPU (and the kernel's part of it) and its sleeps from
// construction to Finish, per round.
class ThreadCost {
 public:
  ThreadCost()
      : cpu_(ThreadCpuMicros()), system_(ThreadSystemMicros()), sleeps_(bench::ThreadSleeps(bench::CurrentTid())) {}
  void Finish(benchmark::State& state, size_t rounds) const {
    const double n = static_cast<double>(rounds == 0 ? 1 : rounds);
    state.counters["cpu_us"] = (ThreadCpuMicros() - cpu_) / n;
    state.counters["sys_us"] = (ThreadSystemMicros() - system_) / n;
    state.counters["sleeps"] = static_cast<double>(bench::ThreadSleeps(bench::CurrentTid()) - sleeps_) / n;
  }

 private:
  double cpu_;
  double system_;
  long sleeps_;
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

// A connection core logged on as B1 over the road's broker, its debug log on
// (as the core starts) or switched off.
class Session {
 public:
  Session(int port, bool debugLog)
      : core_(nullptr, OrderconnResourceModule(), "BenchRoad", &listener_, 1) {
    UFC::EnableDebugLog(debugLog ? 1 : 0);
    UFC::TDunmarTimings quick;
    quick.connectedDelayMs = 0;
    quick.logonDelayMs = 0;
    core_.SetTimings(quick);
    core_.LoadStandardLayouts(false);
    if (core_.Connect("127.0.0.1", port) != 1 || !PumpUntil([&] { return listener_.connected > 0; })) {
      error_ = "no bus";
      return;
    }
    core_.Logon(20005, "B1", "pw-b1", "1234567", 2);
    if (!PumpUntil([&] { return listener_.logged != 0; }) || listener_.logged != 1) error_ = "no logon";
  }
  ~Session() {
    core_.Disconnect();
    UFC::EnableDebugLog(1);  // as a new core would have it
  }
  const char* Error() const { return error_; }
  // Sends the order (a fresh NID each time) and pumps until its confirm came:
  // the pending-new report comes inside NewOrder, then the confirm's.
  bool RoundTrip(TNewTradeNote& order) {
    order.SetNID(0);
    const long before = listener_.reports;
    core_.NewOrder(&order);
    return PumpUntil([&] { return listener_.reports >= before + 2; });
  }

 private:
  CountingListener listener_;
  UFC::TDunmarConnection core_;
  const char* error_ = nullptr;
};

// A bus message as it went by: subject, object, its tree, and the size of
// its data frame.
struct Seen {
  std::string subject;
  std::string object;
  std::unique_ptr<UFC::MTree> tree;
  int frameBytes = 0;
};

// Keeps the first message of a subject seen on the bus, without the sender
// address the bus client adds on delivery.
class Spy : public UFC::MessageListener {
 public:
  void OnMessage(const UFC::AnsiString& subject, const UFC::AnsiString& object, UFC::MTree* tree) override {
    std::scoped_lock lock(mutex_);
    if (seen_.tree) return;
    auto copy = std::make_unique<UFC::MTree>();
    UFC::MTreeEnumerator& nodes = tree->GetEnumerator();
    for (int i = 0; i < nodes.Count(); ++i)
      if (nodes.Item(i)->Name() != "_IP") copy->Add(new UFC::MNode(*nodes.Item(i)));
    UFC::MemoryStream frame(256);
    UFC::DataMessage::Encode(0, subject, object, *copy, frame);
    seen_.subject = UFC::SafeStr(subject);
    seen_.object = UFC::SafeStr(object);
    seen_.frameBytes = frame.Size();
    seen_.tree = std::move(copy);
  }
  bool Has() {
    std::scoped_lock lock(mutex_);
    return seen_.tree != nullptr;
  }
  Seen Take() {
    std::scoped_lock lock(mutex_);
    return std::move(seen_);
  }

 private:
  std::mutex mutex_;
  Seen seen_;
};

// One broker and one simulator for the whole run, in a folder of their own
// (day counters and queue files land there), and the order and the confirm
// of one round trip as they crossed the bus.
class Road {
 public:
  static Road& Get() {
    static Road road;
    return road;
  }
  int Port() const { return broker_->Port(); }
  const char* Error() const { return error_; }
  const Seen& OrderSeen() const { return order_; }
  const Seen& ConfirmSeen() const { return confirm_; }

 private:
  Road() {
    bench::EnterScratchFolder("/tmp/benchorders");
    broker_ = std::make_unique<bench::InProcessBroker>();
    gateway::GatewayOptions sim;
    sim.port = broker_->Port();
    sim.users = {{"B1", "pw-b1", 0}};
    simulator_ = std::make_unique<gateway::GatewaySimulator>(std::move(sim));
    simulator_->Start();
    Spy orders;
    Spy confirms;
    {
      bench::Node orderSpy(Port(), "TO.DMX.FUT", "benchspy", &orders);
      bench::Node confirmSpy(Port(), "CONFIRM.FUT", "benchspy", &confirms);
      Session session(Port(), false);
      auto order = Order("NOFILL");
      if (session.Error() != nullptr || !session.RoundTrip(*order) ||
          !PumpUntil([&] { return orders.Has() && confirms.Has(); })) {
        error_ = "no round trip to measure";
      }
    }
    order_ = orders.Take();
    confirm_ = confirms.Take();
  }
  std::unique_ptr<bench::InProcessBroker> broker_;
  std::unique_ptr<gateway::GatewaySimulator> simulator_;
  Seen order_;
  Seen confirm_;
  const char* error_ = nullptr;
};

// state.range(0): 1 the debug log on, as the core starts; 0 switched off.
void NewOrderToConfirm(benchmark::State& state) {
  Road& road = Road::Get();
  if (road.Error() != nullptr) {
    state.SkipWithError(road.Error());
    return;
  }
  Session session(road.Port(), state.range(0) == 1);
  if (session.Error() != nullptr) {
    state.SkipWithError(session.Error());
    return;
  }
  auto order = Order("NOFILL");
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  const ThreadCost cost;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!session.RoundTrip(*order)) {
      state.SkipWithError("a confirm did not come");
      break;
    }
    micros.push_back(MicrosSince(start));
  }
  cost.Finish(state, micros.size());
  Percentiles(state, micros);
}
BENCHMARK(NewOrderToConfirm)
    ->ArgName("debuglog")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(3000);

// Answers each order-sized message with the confirm the road carried.
class Answerer : public UFC::MessageListener {
 public:
  void OnMessage(const UFC::AnsiString&, const UFC::AnsiString&, UFC::MTree*) override {
    app->Publish(subject.c_str(), object.c_str(), *tree, 0);
  }
  UFC::MApp* app = nullptr;
  std::string subject;
  std::string object;
  const UFC::MTree* tree = nullptr;
};

// The same trees between two bus clients through the same broker, on
// subjects of the same lengths: the calling thread publishes and waits.
void BusPingPongOfTheSameSizes(benchmark::State& state) {
  Road& road = Road::Get();
  if (road.Error() != nullptr) {
    state.SkipWithError(road.Error());
    return;
  }
  const Seen& order = road.OrderSeen();
  const Seen& confirm = road.ConfirmSeen();
  const std::string orderSubject = "TO.RAW.FUT";     // as long as "TO.DMX.FUT"
  const std::string confirmSubject = "CONFIRM.RAW";  // as long as "CONFIRM.FUT"
  Answerer answerer;
  answerer.subject = confirmSubject;
  answerer.object = confirm.object;
  answerer.tree = confirm.tree.get();
  bench::Node client(road.Port(), confirmSubject.c_str(), "benchraw");
  bench::Node gatewayLike(road.Port(), orderSubject.c_str(), "benchraw", &answerer);
  answerer.app = &gatewayLike.App();
  while (client.Received().Count() == 0) {  // until the answering subscription stands
    client.App().Publish(orderSubject.c_str(), order.object.c_str(), *order.tree, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  long expected = client.Received().Count();
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  const ThreadCost cost;
  for (auto _ : state) {
    const auto start = Clock::now();
    client.App().Publish(orderSubject.c_str(), order.object.c_str(), *order.tree, 0);
    client.Received().WaitCount(++expected);
    micros.push_back(MicrosSince(start));
  }
  cost.Finish(state, micros.size());
  Percentiles(state, micros);
}
BENCHMARK(BusPingPongOfTheSameSizes)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);

bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t done = ::send(fd, p, n, MSG_NOSIGNAL);
    if (done <= 0) return false;
    p += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

bool ReceiveAll(int fd, char* p, size_t n) {
  while (n > 0) {
    const ssize_t done = ::recv(fd, p, n, 0);
    if (done <= 0) return false;
    p += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// A loopback TCP connection to a thread that answers each order-sized
// message with a confirm-sized one: the floor of one hop there and back.
class TcpEcho {
 public:
  TcpEcho(size_t orderBytes, size_t confirmBytes) : order_(orderBytes, 'o'), confirm_(confirmBytes, 'c') {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (listener >= 0) ::close(listener);
      return;
    }
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client_ < 0 || ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(listener);
      return;
    }
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (server < 0) return;
    const int one = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    server_ = std::thread([this, server] {
      std::string in(order_.size(), '\0');
      while (ReceiveAll(server, in.data(), in.size()) && SendAll(server, confirm_.data(), confirm_.size())) {
      }
      ::close(server);
    });
  }
  ~TcpEcho() {
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    if (client_ >= 0) ::close(client_);
  }
  bool Ready() const { return server_.joinable(); }
  bool PingPong() {
    std::string in(confirm_.size(), '\0');
    return SendAll(client_, order_.data(), order_.size()) && ReceiveAll(client_, in.data(), in.size());
  }

 private:
  std::string order_;
  std::string confirm_;
  int client_ = -1;
  std::thread server_;
};

// The network's share of the road: the order's frame to the broker and on to
// the gateway, the confirm's frame back the same way; two ping-pongs of
// those sizes on raw loopback TCP.
void TcpPingPongsOfTheSameSizes(benchmark::State& state) {
  Road& road = Road::Get();
  if (road.Error() != nullptr) {
    state.SkipWithError(road.Error());
    return;
  }
  TcpEcho echo(static_cast<size_t>(road.OrderSeen().frameBytes), static_cast<size_t>(road.ConfirmSeen().frameBytes));
  if (!echo.Ready()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!echo.PingPong() || !echo.PingPong()) {
      state.SkipWithError("the loopback connection broke");
      break;
    }
    micros.push_back(MicrosSince(start));
  }
  state.counters["order_bytes"] = road.OrderSeen().frameBytes;
  state.counters["confirm_bytes"] = road.ConfirmSeen().frameBytes;
  Percentiles(state, micros);
}
BENCHMARK(TcpPingPongsOfTheSameSizes)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);

// Rendering alone: a logged-off core renders the order and publishes nothing.
// state.range(0): the debug log on (1) or off (0).
void OrderRender(benchmark::State& state) {
  CountingListener listener;
  UFC::TDunmarConnection core(nullptr, OrderconnResourceModule(), "BenchRender", &listener, 0);
  UFC::EnableDebugLog(state.range(0) == 1 ? 1 : 0);
  core.LoadStandardLayouts(false);
  auto order = Order("");
  order->SetNID(4137);  // a client's NID: no counter is needed
  for (auto _ : state) core.NewOrder(order.get());
  state.SetItemsProcessed(state.iterations());
  UFC::EnableDebugLog(1);
}
BENCHMARK(OrderRender)->ArgName("debuglog")->Arg(1)->Arg(0);

// Parsing a futures confirm into a report and handing it over.
void ConfirmParse(benchmark::State& state) {
  CountingListener listener;
  UFC::TDunmarConnection core(nullptr, OrderconnResourceModule(), "BenchParse", &listener, 0);
  UFC::EnableDebugLog(state.range(0) == 1 ? 1 : 0);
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
  UFC::EnableDebugLog(1);
}
BENCHMARK(ConfirmParse)->ArgName("debuglog")->Arg(1)->Arg(0);

// What an accepted logon does with the day counters: the earlier days' files
// removed (none here, as on most days), today's six attached, and detached
// at the logoff.
void DayCountersAtLogon(benchmark::State& state) {
  Road::Get();  // a scratch folder of the run's own
  UFC::OrderSequences sequences;
  for (auto _ : state) {
    sequences.OpenOrderSequences("BenchStart.U1", 5, 1);
    sequences.CloseOrderSequences();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DayCountersAtLogon)->UseRealTime();

void Summary(const bench::Recorder& r, std::ostream& out) {
  const std::string withLog = "NewOrderToConfirm/debuglog:1/iterations:3000/real_time";
  const std::string withoutLog = "NewOrderToConfirm/debuglog:0/iterations:3000/real_time";
  const std::string bus = "BusPingPongOfTheSameSizes/iterations:3000/real_time";
  const std::string tcp = "TcpPingPongsOfTheSameSizes/iterations:3000/real_time";
  const double p50 = r.Get(withLog, "p50_us"), cpu = r.Get(withLog, "cpu_us");
  const double tcpP50 = r.Get(tcp, "p50_us"), busCpu = r.Get(bus, "cpu_us");
  char line[320];
  out << "\nGoals (the order road with the debug log on and echoed, as Kestrin runs):\n";
  if (p50 > 0 && tcpP50 > 0) {
    std::snprintf(line, sizeof line,
                  "  NewOrder -> confirm p50: %.0f us; two raw TCP ping-pongs of %.0f and %.0f bytes: %.0f us; "
                  "ratio %.2f (goal <= 3)\n",
                  p50, r.Get(tcp, "order_bytes"), r.Get(tcp, "confirm_bytes"), tcpP50, p50 / tcpP50);
    out << line;
  }
  if (cpu > 0 && busCpu > 0) {
    std::snprintf(line, sizeof line,
                  "  CPU of the calling thread per order: %.1f us; bus ping-pong of the same sizes: %.1f us; "
                  "ratio %.2f (goal <= 1.2)\n",
                  cpu, busCpu, cpu / busCpu);
    out << line;
  }
  if (r.Get(withoutLog, "p50_us") > 0) {
    std::snprintf(line, sizeof line, "  with the debug log off: p50 %.0f us, CPU %.1f us per order; bus ping-pong p50 %.0f us\n",
                  r.Get(withoutLog, "p50_us"), r.Get(withoutLog, "cpu_us"), r.Get(bus, "p50_us"));
    out << line;
  }
  if (r.Ns("DayCountersAtLogon/real_time") > 0) {
    std::snprintf(line, sizeof line,
                  "  day counters at logon (the earlier days' removed, today's attached): %.0f us of CPU\n",
                  r.Ns("DayCountersAtLogon/real_time") / 1e3);
    out << line;
  }
  const double render = r.Get("OrderRender/debuglog:1", "items_per_second");
  if (render > 0) {
    std::snprintf(line, sizeof line, "  orders rendered through the core: %.0f k/s (%.0f k/s with the debug log off)\n",
                  render / 1e3, r.Get("OrderRender/debuglog:0", "items_per_second") / 1e3);
    out << line;
  }
}

}  // namespace

// Every debug line is echoed to the standard output: it goes to a file here,
// the report to the original standard output.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::cout.flush();
  std::fflush(stdout);
  char echoPath[] = "/tmp/benchorders-echo.XXXXXX";
  const int echo = ::mkstemp(echoPath);
  const int report = ::dup(1);
  if (echo < 0 || report < 0) return 1;
  ::dup2(echo, 1);
  ::close(echo);
  std::ofstream out("/dev/fd/" + std::to_string(report));
  bench::Recorder reporter;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Summary(reporter, out);
  std::fflush(stdout);
  ::unlink(echoPath);
  benchmark::Shutdown();
  return 0;
}
