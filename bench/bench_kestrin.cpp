// NewOrder to its confirm's OnExecutionReport through Kestrin's COM surface:
// the client's call, the core, qarn, the gateway simulator and back to an
// IDispatch sink, with the TradeNote report object made for the event. Two
// ways of calling: the dual interface's vtable and IDispatch::Invoke.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "broker/QarnBroker.h"
#include "gateway/GatewaySimulator.h"
#include "orderconn/Kestrin/Kestrin_tlb.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/win/WinUser.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// A temporary folder and registry with both servers, one broker and one
// simulator, for the whole run.
class Road {
 public:
  static Road& Get() {
    static Road road;
    return road;
  }
  int Port() const { return port_; }
  bool Ready() const { return ready_; }

 private:
  Road() {
    char pattern[] = "/tmp/benchkestrin.XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
    setenv("QX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    setenv("QARNLIB_PATH", "/nonexistent", 1);  // no client starts a broker of its own
    ready_ = Register(TRADENOTE_LIBRARY) && Register(KESTRIN_LIBRARY);
    qarn::QarnOptions options;
    options.port = 0;
    broker_ = std::make_unique<qarn::QarnBroker>(options);
    broker_->Listen();
    port_ = broker_->Port();
    std::thread([this] { broker_->Run(&stop_); }).detach();  // lives until the process ends
    gateway::GatewayOptions sim;
    sim.port = port_;
    sim.users = {{"K1", "pw-k1", 0}};
    simulator_ = std::make_unique<gateway::GatewaySimulator>(std::move(sim));
    ready_ = simulator_->Start() && ready_;
  }
  static bool Register(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto reg = h ? reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllRegisterServer")) : nullptr;
    return reg && reg() == S_OK;
  }
  std::unique_ptr<qarn::QarnBroker> broker_;
  std::unique_ptr<gateway::GatewaySimulator> simulator_;
  volatile std::sig_atomic_t stop_ = 0;
  int port_ = 0;
  bool ready_ = false;
};

// Counts the events a client receives.
class Sink final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == Kestrin_tlb::DIID_IDunmarConnectionEvents) {
      *ppv = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // lives in the benchmark
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == Kestrin_tlb::DISPID_OnConnected) ++connected;
    if (id == Kestrin_tlb::DISPID_OnLogonReply) logged = params->rgvarg[1].iVal != 0 ? 1 : -1;
    if (id == Kestrin_tlb::DISPID_OnExecutionReport) ++reports;
    return S_OK;
  }
  int connected = 0;
  int logged = 0;
  long reports = 0;
};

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

struct Bstr {
  explicit Bstr(const char16_t* s) : b(SysAllocString(s)) {}
  ~Bstr() { SysFreeString(b); }
  BSTR b;
};

void Percentiles(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// state.range(0): 0 the vtable, 1 Invoke.
void KestrinNewOrderToConfirm(benchmark::State& state) {
  Road& road = Road::Get();
  if (!road.Ready()) {
    state.SkipWithError("no registry, broker or simulator");
    return;
  }
  const bool byInvoke = state.range(0) == 1;
  ComPtr<Kestrin_tlb::IDunmarConnection> conn;
  ComPtr<TradeNote_tlb::INewTradeNote> order;
  if (FAILED(CoCreateInstance(Kestrin_tlb::CLSID_DunmarConnection, nullptr, CLSCTX_INPROC_SERVER,
                              Kestrin_tlb::IID_IDunmarConnection, conn.AsOut())) ||
      FAILED(CoCreateInstance(TradeNote_tlb::CLSID_NewTradeNote, nullptr, CLSCTX_INPROC_SERVER,
                              TradeNote_tlb::IID_INewTradeNote, order.AsOut()))) {
    state.SkipWithError("servers not registered");
    return;
  }
  Sink sink;
  ComPtr<IConnectionPointContainer> cpc;
  conn->QueryInterface(IID_IConnectionPointContainer, cpc.AsOut());
  ComPtr<IConnectionPoint> cp;
  cpc->FindConnectionPoint(Kestrin_tlb::DIID_IDunmarConnectionEvents, &cp);
  DWORD cookie = 0;
  cp->Advise(&sink, &cookie);

  Bstr app(u"BenchKestrin"), host(u"127.0.0.1"), user(u"K1"), password(u"pw-k1"), account(u"1234567");
  conn->Create(app.b);
  conn->Connect(host.b, road.Port());
  if (!PumpUntil([&] { return sink.connected > 0; })) {
    state.SkipWithError("no bus");
    return;
  }
  conn->Logon(user.b, password.b, account.b, Kestrin_tlb::ctBoth);
  if (!PumpUntil([&] { return sink.logged != 0; }) || sink.logged != 1) {
    state.SkipWithError("no logon");
    return;
  }
  Bstr symbol(u"FITX"), maturity(u"201103"), data(u"NOFILL");
  order->put_Market(TradeNote_tlb::mFutures);
  order->put_Symbol(symbol.b);
  order->put_MaturityMonthYear(maturity.b);
  order->put_Account(account.b);
  order->put_Side(TradeNote_tlb::sBuy);
  order->put_OrderType(TradeNote_tlb::otLimit);
  order->put_Price(9123.5);
  order->put_OrderQty(3);
  order->put_Data(data.b);

  LPOLESTR name = const_cast<LPOLESTR>(u"NewOrder");
  DISPID newOrder = 0;
  conn->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &newOrder);
  std::vector<double> micros;
  for (auto _ : state) {
    order->put_NID(0);  // a fresh order ID each time
    const long before = sink.reports;
    const auto start = Clock::now();
    if (byInvoke) {
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_DISPATCH;
      arg.pdispVal = order.Get();
      DISPPARAMS params{&arg, nullptr, 1, 0};
      conn->Invoke(newOrder, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    } else {
      conn->NewOrder(order.Get());
    }
    PumpUntil([&] { return sink.reports >= before + 2; });  // pending new inside the call, then the confirm
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Percentiles(state, micros);
  cp->Unadvise(cookie);
  conn->Destroy();
}
BENCHMARK(KestrinNewOrderToConfirm)
    ->ArgName("invoke")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
