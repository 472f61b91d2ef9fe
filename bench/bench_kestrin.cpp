// NewOrder to its confirm's OnExecutionReport through Kestrin's COM surface:
// the client's call, the core, qarn, the gateway simulator and back to an
// IDispatch sink, with the TradeNote report object made for the event. Two
// ways of calling: the dual interface's vtable and IDispatch::Invoke.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "gateway/GatewaySimulator.h"
#include "orderconn/Kestrin/Kestrin_tlb.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ConnectionPoint.h"

using namespace platform;
using bench::Clock;
using bench::MicrosSince;
using bench::Percentiles;
using bench::PumpUntil;

namespace {

// A temporary folder and registry with both servers, one broker and one
// simulator, for the whole run.
class Road {
 public:
  // Built on the first call and shared by both variants; a setup that failed stays failed, so each
  // of them then skips.
  static Road& Get() {
    static Road road;
    return road;
  }
  int Port() const { return broker_->Port(); }
  bool Ready() const { return ready_; }

 private:
  Road() {
    const std::string dir = bench::EnterScratchFolder("/tmp/benchkestrin");
    // Set before anything registers or creates a class, so that the servers' entries go to the
    // scratch folder.
    setenv("QX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    // Both are needed, as the benchmark creates one object from each library; if the first fails,
    // the second is not tried.
    ready_ = Register(TRADENOTE_LIBRARY) && Register(KESTRIN_LIBRARY);
    broker_ = std::make_unique<bench::InProcessBroker>();
    gateway::GatewayOptions sim;
    sim.port = broker_->Port();
    sim.users = {{"K1", "pw-k1", 0}};
    simulator_ = std::make_unique<gateway::GatewaySimulator>(std::move(sim));
    // Start comes first in the expression, so the simulator starts even after a failed
    // registration, while that failure still keeps ready_ false.
    ready_ = simulator_->Start() && ready_;
  }
  // Loads a server library and calls its exported DllRegisterServer. A library that does not load,
  // a missing export or any result but S_OK gives false.
  static bool Register(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto reg = h ? reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllRegisterServer")) : nullptr;
    return reg && reg() == S_OK;
  }
  std::unique_ptr<bench::InProcessBroker> broker_;
  // Declared after the broker, so it is destroyed before the broker whose port it uses.
  std::unique_ptr<gateway::GatewaySimulator> simulator_;
  bool ready_ = false;
};

// Counts the events a client receives.
class Sink final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The event interface is a dispinterface, called through IDispatch::Invoke alone, so the same
    // pointer answers all three IDs.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == Kestrin_tlb::DIID_IDunmarConnectionEvents) {
      *ppv = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts: references neither keep the sink alive nor delete it, so its scope alone
  // decides its lifetime.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // lives in the benchmark
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == Kestrin_tlb::DISPID_OnConnected) ++connected;
    // DISPPARAMS holds the arguments last first, so index 1 is the last but one. Zero stays free
    // to mean no reply yet, which lets the wait end on a refusal too.
    if (id == Kestrin_tlb::DISPID_OnLogonReply) logged = params->rgvarg[1].iVal != 0 ? 1 : -1;
    if (id == Kestrin_tlb::DISPID_OnExecutionReport) ++reports;
    return S_OK;
  }
  int connected = 0;
  int logged = 0;
  long reports = 0;
};

// Owns one BSTR for its scope. The COM calls need a string from SysAllocString, with its length
// prefix, not a plain literal.
struct Bstr {
  explicit Bstr(const char16_t* s) : b(SysAllocString(s)) {}
  ~Bstr() { SysFreeString(b); }
  BSTR b;
};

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
  // Advised before Connect, so that OnConnected cannot come before the sink is listening.
  cp->Advise(&sink, &cookie);

  Bstr app(u"BenchKestrin"), host(u"127.0.0.1"), user(u"K1"), password(u"pw-k1"), account(u"1234567");
  conn->Create(app.b);
  conn->Connect(host.b, road.Port());
  if (!PumpUntil([&] { return sink.connected > 0; })) {
    state.SkipWithError("no bus");
    return;
  }
  // The user and password must match the entry Road gives the simulator.
  conn->Logon(user.b, password.b, account.b, Kestrin_tlb::ctBoth);
  // A refusal ends the wait with -1 and a wait that gives up leaves 0; only 1 goes on.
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
  // Looked up once outside the loop, so the Invoke variant times the call without the name lookup.
  conn->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &newOrder);
  std::vector<double> micros;
  for (auto _ : state) {
    order->put_NID(0);  // a fresh order ID each time
    // Read before the call, because the first report arrives inside it: with 10 reports so far,
    // the round ends at 12.
    const long before = sink.reports;
    const auto start = Clock::now();
    if (byInvoke) {
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_DISPATCH;
      // Borrowed without AddRef, so the variant must not be cleared; the ComPtr keeps the order
      // alive through the call.
      arg.pdispVal = order.Get();
      DISPPARAMS params{&arg, nullptr, 1, 0};
      conn->Invoke(newOrder, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    } else {
      conn->NewOrder(order.Get());
    }
    PumpUntil([&] { return sink.reports >= before + 2; });  // pending new inside the call, then the confirm
    micros.push_back(MicrosSince(start));
  }
  Percentiles(state, micros);
  // The connection point holds a pointer to a sink on this stack, so it must let go before the
  // function returns.
  cp->Unadvise(cookie);
  conn->Destroy();
}
// Real time, because much of each round passes in waiting for the broker and simulator, which this
// thread's CPU time would not show.
BENCHMARK(KestrinNewOrderToConfirm)
    ->ArgName("invoke")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
