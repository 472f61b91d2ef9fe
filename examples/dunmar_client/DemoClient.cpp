/*
 * Drives an order connection through a fixed script of steps by COM calls made by name, and
 * returns 0 once the script is complete. Run creates the connection, advises a Sink, builds the
 * steps and pumps messages. The Sink passes events to OnEvent, which records what arrived and
 * calls Advance; Advance moves on when the current step's condition holds and starts the next one.
 * A TimeLimit thread posts a message when the script takes too long, and Finish sets the exit code
 * and ends the loop.
 */
#include "DemoClient.h"

#include "orderconn/Kestrin/Kestrin_tlb.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComString.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/win/WinUser.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

using namespace platform;
using namespace Kestrin_tlb;

namespace demo {

namespace {

constexpr UINT kMsgTimeLimit = WM_USER + 1;
constexpr const char* kWindowClass = "DunmarDemoClient";
DemoClient* gClient = nullptr;  // of the window procedure; one client per program
std::FILE* gOut = stdout;

void Print(const std::string& line) {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  // struct tm stops at whole seconds, so the milliseconds come from the remainder: 1234567 ms
  // since the epoch gives 567.
  const int millis =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  struct tm local {};
  localtime_r(&seconds, &local);
  std::fprintf(gOut, "%02d:%02d:%02d.%03d  %s\n", local.tm_hour, local.tm_min, local.tm_sec, millis, line.c_str());
  // Flushed line by line, so the log is complete up to the last event even if the program stops
  // abruptly.
  std::fflush(gOut);
}

VARIANT Text(const std::string& s) { return VariantOfBstr(SysAllocStringUtf8(s)); }
VARIANT Long(int32_t n) { return VariantOfI4(n); }
VARIANT Double(double d) { return VariantOfR8(d); }
VARIANT Bool(bool b) { return VariantOfBool(b); }
// Takes a reference of its own for the VARIANT. Invoke clears its arguments and so releases that
// one, while the caller's reference stays good for reading the object after the call.
VARIANT Object(IDispatch* d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = d;
  d->AddRef();
  return v;
}

// A name the object does not know gives DISPID_UNKNOWN, which Invoke below reports as
// DISP_E_UNKNOWNNAME without calling the object.
DISPID IdOf(IDispatch* d, const char* name) {
  std::u16string wide = Utf16FromUtf8(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  return id;
}

// Invokes by name with arguments in call order (consumed).
HRESULT Invoke(IDispatch* d, const char* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
               std::string* error = nullptr) {
  const DISPID id = IdOf(d, name);
  // IDispatch wants the arguments last first: {host, port} in call order becomes rgvarg[0] = port,
  // rgvarg[1] = host. OnEvent undoes the same order for incoming events.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // A property put must name its new value with DISPID_PROPERTYPUT; other calls pass no named
  // arguments.
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = flags == DISPATCH_PROPERTYPUT;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), isPut ? &put : nullptr,
                    static_cast<UINT>(reversed.size()), isPut ? 1u : 0u};
  EXCEPINFO info{};
  const HRESULT hr = id == DISPID_UNKNOWN
                         ? DISP_E_UNKNOWNNAME
                         : d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, nullptr);
  if (hr == DISP_E_EXCEPTION && error) *error = Utf8FromUtf16(BstrView(info.bstrDescription));
  // The strings of the EXCEPINFO belong to the caller and are freed once the description has been
  // copied. After a call that filled nothing they are null, which SysFreeString accepts.
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  // reversed holds bitwise copies of the same VARIANTs, so only args is cleared; clearing both
  // would free each string and release each object twice.
  for (VARIANT& v : args) VariantClear(&v);
  return hr;
}

// The result of the put is dropped, so a property that was not accepted shows only in how the
// later steps turn out.
void Set(IDispatch* d, const char* name, VARIANT value) { Invoke(d, name, DISPATCH_PROPERTYPUT, {value}, nullptr); }

// Stays VT_EMPTY when the property cannot be read. The caller owns the result and must clear it.
VARIANT Get(IDispatch* d, const char* name) {
  VARIANT r;
  VariantInit(&r);
  Invoke(d, name, DISPATCH_PROPERTYGET, {}, &r);
  return r;
}
// A property coerced to vt and read from field; 0 when it is no number.
template <class T>
T GetNumber(IDispatch* d, const char* name, VARTYPE vt, T VARIANT::*field) {
  VARIANT r = Get(d, name);
  VARIANT n;
  VariantInit(&n);
  const T value = SUCCEEDED(VariantChangeType(&n, &r, 0, vt)) ? n.*field : 0;
  VariantClear(&r);
  return value;
}
int32_t GetLong(IDispatch* d, const char* name) { return GetNumber(d, name, VT_I4, &VARIANT::lVal); }
double GetDouble(IDispatch* d, const char* name) { return GetNumber(d, name, VT_R8, &VARIANT::dblVal); }
// Unlike the numeric getters this converts nothing: a property that is not a BSTR reads as an
// empty string.
std::string GetText(IDispatch* d, const char* name) {
  VARIANT r = Get(d, name);
  std::string s = r.vt == VT_BSTR ? Utf8FromUtf16(BstrView(r.bstrVal)) : std::string();
  VariantClear(&r);
  return s;
}

// The value is the index into the table, so the entries must keep their order, and the bound of 14
// must grow with them. A value outside the table prints as "?".
const char* ExecTypeName(int32_t v) {
  static const char* const kNames[] = {"None",     "PendingNew", "New",     "PendingReplace", "Replaced",
                                       "PendingCancel", "Canceled", "PartiallyFilled", "Filled", "QuoteAccept",
                                       "Expired",  "Rejected",   "OrderStatus", "QuoteRequestAccept"};
  return v >= 0 && v < 14 ? kNames[v] : "?";
}
// Agrees with ExecTypeName up to 11 (Rejected) but not at 12, which is QuoteRequestAccept here and
// OrderStatus there, so the two tables cannot be merged.
const char* OrdStatusName(int32_t v) {
  static const char* const kNames[] = {"None",  "PendingNew", "New",     "PendingReplace", "Replaced",
                                       "PendingCancel", "Canceled", "PartiallyFilled", "Filled", "QuoteAccept",
                                       "Expired", "Rejected", "QuoteRequestAccept"};
  return v >= 0 && v < 13 ? kNames[v] : "?";
}

std::string Number(double d) {
  char buf[32];
  // %g keeps six significant digits and drops trailing zeros: 17500.0 prints as 17500 and 105.5 as
  // 105.5.
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

// The client's event sink: a plain IDispatch that answers for the event interface.
class Sink final : public RefCountedObject<IDispatch> {
 public:
  explicit Sink(DemoClient* client) : client_(client) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Whoever fires the events may ask the sink for the event interface by its own id. That is a
    // dispinterface, called through IDispatch alone, so the request is answered with the IDispatch
    // pointer.
    return RefCountedObject::QueryInterface(riid == DIID_IDunmarConnectionEvents ? IID_IDispatch : riid, ppv);
  }
  HRESULT GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Names are not resolved here; the source must fire with the DISPIDs of the event interface,
  // which OnEvent switches on.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    // Runs the client's handling inside the source's call, so objects in params can be read only
    // until this returns.
    client_->OnEvent(id, params);
    return S_OK;
  }

 private:
  // Private, so that the object can go only through Release and not by delete or at the end of a
  // scope.
  ~Sink() override = default;
  // Not owned. The client must outlive the subscription, which Run ends with Unadvise before it
  // returns.
  DemoClient* client_;
};

LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgTimeLimit && gClient) {
    gClient->OnTimeLimit();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Posts the time-limit message to the client's window unless stopped first.
class TimeLimit {
 public:
  TimeLimit(HWND window, std::chrono::seconds limit)
      : thread_([this, window, limit] {
          std::unique_lock lock(mutex_);
          // wait_for returns the value of stop_, so the message is posted only when the limit
          // passed with no stop. Posting, instead of calling the client from here, keeps
          // OnTimeLimit on the thread that runs the message loop, and the client's state needs no
          // lock.
          if (!cv_.wait_for(lock, limit, [this] { return stop_; })) PostMessage(window, kMsgTimeLimit, 0, 0);
        }) {}
  ~TimeLimit() {
    {
      std::scoped_lock lock(mutex_);
      // Set under the mutex, so the change cannot fall between the thread's look at stop_ and its
      // going to sleep, where the notification would be lost.
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  // Must stay the last member: members are constructed in the order declared, and the thread uses
  // the mutex, the condition and stop_ as soon as it starts.
  std::thread thread_;
};

}  // namespace

DemoClient::DemoClient(DemoOptions options) : options_(std::move(options)) {
  // The window procedure and Print are plain functions, so they reach the client and its output
  // through these globals. A second client alive at the same time would take both over.
  gClient = this;
  gOut = options_.out;
}

DemoClient::~DemoClient() {
  // Run releases the connection and clears the pointer at its normal end, so this matters when Run
  // returned early, for example because the sink could not be advised.
  if (connection_) connection_->Release();
  if (sink_) sink_->Release();
  gClient = nullptr;
}

// Logs the call, makes it and logs a failure with its code and, if there is one, the object's own
// description. The log shows the text in shown and not args, so the caller decides what is
// visible: Logon passes asterisks for the password. The line is printed before the call so that
// events raised during it appear below it.
HRESULT DemoClient::CallConnection(const char* member, std::vector<VARIANT> args, const std::string& shown,
                                   VARIANT* result) {
  Print("-> " + std::string(member) + "(" + shown + ")");
  std::string error;
  const HRESULT hr = Invoke(connection_, member, DISPATCH_METHOD, std::move(args), result, &error);
  if (FAILED(hr)) {
    char code[16];
    // The cast prints the bits of the negative HRESULT: DISP_E_UNKNOWNNAME appears as 0x80020006.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    Print("   " + std::string(member) + " failed " + code + (error.empty() ? "" : ": " + error));
  }
  return hr;
}

// Gives null when the ProgID is unknown or the object cannot be created; otherwise the caller owns
// the one reference.
IDispatch* DemoClient::NewMessage(const char16_t* progId) {
  CLSID clsid{};
  IDispatch* d = nullptr;
  if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d))))
    return nullptr;
  return d;
}

// Takes over the caller's reference to the order and releases it at the end. A null order ends the
// demo with code 1, so the steps can pass on what NewMessage gave them without a check. The 0
// returned then is a NID that HasReport never matches.
int32_t DemoClient::SendOrder(const char* kind, IDispatch* order, const std::string& shown) {
  if (order == nullptr) {
    Print("   cannot create the TradeNote object: is TradeNote registered?");
    Finish(1);
    return 0;
  }
  CallConnection(kind, {Object(order)}, shown);
  const int32_t nid = GetLong(order, "NID");  // drawn by Kestrin during the call
  Print("   " + std::string(kind) + " sent with NID=" + std::to_string(nid));
  order->Release();
  return nid;
}

std::string DemoClient::NextMaturity() const {
  if (!options_.maturity.empty()) return options_.maturity;
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // tm_mon counts from 0, so + 2 is the calendar number of next month: January gives 0 + 2 = 2,
  // December gives 11 + 2 = 13 and turns into month 1 of the next year.
  int year = local.tm_year + 1900, month = local.tm_mon + 2;
  if (month > 12) {
    month = 1;
    ++year;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
  return buf;
}

// Copies the matching reports in order of arrival, so a caller that keeps overwriting a value ends
// with the latest one.
std::vector<SeenReport> DemoClient::ReportsOf(int32_t nid) const {
  std::vector<SeenReport> out;
  for (const SeenReport& r : reports_)
    if (r.nid == nid) out.push_back(r);
  return out;
}

bool DemoClient::HasReport(int32_t nid, int32_t orderStatus) const {
  // The NID is 0 when the order could not be created, and a report without a NID also reads as 0;
  // the two must not match.
  if (nid == 0) return false;
  for (const SeenReport& r : reports_)
    if (r.nid == nid && r.orderStatus == orderStatus) return true;
  return false;
}

void DemoClient::BuildSteps() {
  using namespace TradeNote_tlb;
  // Builds a limit buy order for the futures symbol, or null if the object cannot be created. The
  // steps that use it capture it by value, because they run after BuildSteps has returned.
  auto futuresOrder = [this](int32_t qty, double price, const std::string& data) {
    IDispatch* o = NewMessage(u"TradeNote.NewTradeNote");
    if (o) {
      Set(o, "Market", Long(mFutures));
      Set(o, "Symbol", Text(options_.futuresSymbol));
      Set(o, "MaturityMonthYear", Text(NextMaturity()));
      Set(o, "Account", Text(options_.account));
      Set(o, "Side", Long(sBuy));
      Set(o, "OrderType", Long(otLimit));
      Set(o, "TimeInForce", Long(tifROD));
      Set(o, "OrderQty", Long(qty));
      Set(o, "Price", Double(price));
      Set(o, "Data", Text(data));  // tells the gateway simulator how to answer
    }
    return o;
  };
  const std::string futuresShown = options_.futuresSymbol + " " + NextMaturity() + " buy ";

  // Each step has a name, an action that Advance runs once and a condition it tests afterwards and
  // again on later events. Steps whose condition is a constant true wait for nothing. The order
  // matters: later steps use the logon, the NIDs and the reports that earlier ones left behind.
  steps_ = {
      {"create",
       [this] {
         CallConnection("Create", {Text("DunmarDemo")}, "AppName=DunmarDemo");
         // A fill that completes the order then reads OrdStatus Filled.
         Print("-> EnableFilledStatus = true");
         Invoke(connection_, "EnableFilledStatus", DISPATCH_PROPERTYPUT, {Bool(true)}, nullptr);
       },
       [] { return true; }},
      {"connect",
       [this] {
         CallConnection("Connect", {Text(options_.host), Long(options_.port)},
                        options_.host + ", " + std::to_string(options_.port));
       },
       [this] { return connected_ > 0; }},
      {"log on",
       [this] {
         CallConnection("Logon", {Text(options_.user), Text(options_.password), Text(options_.account), Long(ctBoth)},
                        "ID=" + options_.user + ", PASSWD=********, ACCOUNT=" + options_.account + ", Type=ctBoth");
       },
       [this] { return logonAccepted_; }},
      {"futures order filled in parts",
       [=, this] {
         // The step waits for osFilled, so a report of a partial fill is recorded but does not end
         // it.
         futuresNid_ = SendOrder("NewOrder", futuresOrder(5, 17500, "FILLS=2/3;TMP"),
                                 futuresShown + "5 @ 17500, gateway: FILLS=2/3;TMP");
       },
       [this] { return HasReport(futuresNid_, osFilled); }},
      {"options order",
       [this] {
         IDispatch* o = NewMessage(u"TradeNote.NewTradeNote");
         if (o) {
           Set(o, "Market", Long(mOptions));
           Set(o, "Symbol", Text(options_.optionsSymbol));
           Set(o, "MaturityMonthYear", Text(NextMaturity()));
           Set(o, "StrikePrice", Double(17500));
           Set(o, "EventType", Long(evtCall));
           Set(o, "Account", Text(options_.account));
           Set(o, "Side", Long(sSell));
           Set(o, "OrderType", Long(otLimit));
           Set(o, "TimeInForce", Long(tifROD));
           Set(o, "OrderQty", Long(2));
           Set(o, "Price", Double(105));
           Set(o, "Data", Text("NOFILL"));
         }
         optionsNid_ = SendOrder("NewOrder", o,
                                 options_.optionsSymbol + " " + NextMaturity() + " 17500 call sell 2 @ 105, gateway: NOFILL");
       },
       [this] { return HasReport(optionsNid_, osNew); }},
      {"cancel the options order",
       [this] {
         std::string orderID;
         // The cancel needs the OrderID, which came with the reports on the options order; the
         // last one that is not empty wins.
         for (const SeenReport& r : ReportsOf(optionsNid_))
           if (!r.orderID.empty()) orderID = r.orderID;
         IDispatch* c = NewMessage(u"TradeNote.CancelTradeNote");
         if (c) {
           Set(c, "Market", Long(mOptions));
           Set(c, "Symbol", Text(options_.optionsSymbol));
           Set(c, "MaturityMonthYear", Text(NextMaturity()));
           Set(c, "StrikePrice", Double(17500));
           Set(c, "EventType", Long(evtCall));
           Set(c, "Account", Text(options_.account));
           Set(c, "Side", Long(sSell));
           Set(c, "OrderType", Long(otLimit));
           Set(c, "TimeInForce", Long(tifROD));
           Set(c, "OrderID", Text(orderID));
           Set(c, "CancelNID", Long(optionsNid_));
         }
         // The cancel request gets a NID of its own, and the step accepts a Canceled report under
         // either that one or the NID of the original order.
         cancelNid_ = SendOrder("CancelOrder", c, "OrderID=" + orderID + ", CancelNID=" + std::to_string(optionsNid_));
       },
       [this] { return HasReport(optionsNid_, osCanceled) || HasReport(cancelNid_, osCanceled); }},
      {"order refused with a text",
       [=, this] {
         refusedNid_ = SendOrder("NewOrder", futuresOrder(1, 99999, "REFUSE=05/Price out of range"),
                                 futuresShown + "1 @ 99999, gateway: REFUSE=05");
       },
       [this] {
         // Both must be in the same report: a rejection without a text does not complete the step.
         for (const SeenReport& r : ReportsOf(refusedNid_))
           if (r.orderStatus == osRejected && !r.text.empty()) return true;
         return false;
       }},
      {"account locked, then an order",
       [=, this] {
         // With the account locked the order is expected to come back Rejected. The next step
         // unlocks it again.
         CallConnection("LockThisAE", {Bool(true)}, "Locked=true");
         lockedNid_ = SendOrder("NewOrder", futuresOrder(1, 17500, ""), futuresShown + "1 @ 17500");
       },
       [this] { return HasReport(lockedNid_, osRejected); }},
      {"account unlocked",
       [this] { CallConnection("LockThisAE", {Bool(false)}, "Locked=false"); },
       [] { return true; }},
      {"recover",
       [this] {
         // Set before the call, so that reports replayed while Recover is still running are
         // counted too. OnRecoverFinished clears it.
         recovering_ = true;
         CallConnection("Recover", {Text("000000"), Long(rtAll), Long(rmAll)}, "BeginTime=000000, rtAll, rmAll");
       },
       [this] { return recoverFinished_ > 0 && replayedReports_ > 0; }},
      {"news",
       [this] {
         IDispatch* n = NewMessage(u"TradeNote.NewsMessage");
         // This object does not go through SendOrder, so the null check and the Release are done
         // here.
         if (n == nullptr) {
           Finish(1);
           return;
         }
         CallConnection("NewsRequest", {Object(n)}, "NewsMessage");
         n->Release();
       },
       [this] { return news_ > 0; }},
      {"disconnect", [this] { CallConnection("Disconnect", {}, ""); }, [] { return true; }},
      {"destroy", [this] { CallConnection("Destroy", {}, ""); }, [] { return true; }},
  };
}

void DemoClient::Advance() {
  // Without this guard, an event raised inside step.start() would test the step's condition before
  // the action had stored its NID.
  if (advancing_ || finished_) return;  // a nested event: the outer call carries on
  advancing_ = true;
  while (!finished_ && current_ < steps_.size()) {
    Step& step = steps_[current_];
    if (!stepStarted_) {
      stepStarted_ = true;
      Print("== step " + std::to_string(current_ + 1) + ": " + step.name);
      step.start();
      // Goes straight on to the condition, since the events it waits for may already have come
      // during start(), and no further event might follow to trigger another look.
      continue;
    }
    if (!step.done()) break;
    ++current_;
    stepStarted_ = false;
  }
  if (!finished_ && current_ == steps_.size()) Finish(0);
  advancing_ = false;
}

// The first call decides the exit code and later ones are ignored. The quit message wakes a
// GetMessage that is waiting, so the loop in Run sees the end.
void DemoClient::Finish(int code) {
  if (finished_) return;
  finished_ = true;
  exitCode_ = code;
  PostQuitMessage(code);
}

void DemoClient::OnTimeLimit() {
  if (finished_) return;
  // Counts from 1, as the step lines printed by Advance do.
  Print("!! time limit reached waiting for step " + std::to_string(current_ + 1) + ": " +
        (current_ < steps_.size() ? steps_[current_].name : "?"));
  Finish(1);
}

void DemoClient::OnEvent(DISPID dispid, DISPPARAMS* params) {
  // Arguments arrive last first.
  auto arg = [&](UINT declared) -> VARIANT* {
    if (params == nullptr || declared >= params->cArgs) return nullptr;
    // With three arguments, arg(0) reads rgvarg[2] and arg(2) reads rgvarg[0]. An index beyond the
    // arguments gives null, which the cases below check for.
    return &params->rgvarg[params->cArgs - 1 - declared];
  };
  switch (dispid) {
    case DISPID_OnConnected:
      ++connected_;
      Print("<- OnConnected");
      break;
    case DISPID_OnDisconnected:
      ++disconnected_;
      Print("<- OnDisconnected");
      break;
    case DISPID_OnLogonReply: {
      ++logonReplies_;
      VARIANT* text = arg(0);
      VARIANT* accept = arg(1);
      VARIANT* cid = arg(2);
      const std::string reply = text && text->vt == VT_BSTR ? Utf8FromUtf16(BstrView(text->bstrVal)) : "";
      // Only a non-zero VT_I2 counts as acceptance; a missing argument or another type is treated
      // as a refusal.
      logonAccepted_ = accept && accept->vt == VT_I2 && accept->iVal != 0;
      Print("<- OnLogonReply IsAccept=" + std::to_string(logonAccepted_ ? 1 : 0) +
            " ConnectionID=" + std::to_string(cid && cid->vt == VT_I4 ? cid->lVal : 0) + " Reply=\"" + reply + "\"");
      if (!logonAccepted_) {
        Print("!! the gateway refused the logon");
        Finish(1);
      }
      break;
    }
    case DISPID_OnExecutionReport: {
      VARIANT* msg = arg(0);
      VARIANT* dup = arg(1);
      // A report without an object is not recorded, but Advance below still runs.
      if (msg == nullptr || msg->vt != VT_DISPATCH || msg->pdispVal == nullptr) break;
      IDispatch* r = msg->pdispVal;  // valid only during this event: read it now
      SeenReport s;
      s.nid = GetLong(r, "NID");
      s.execType = GetLong(r, "ExecType");
      s.orderStatus = GetLong(r, "OrderStatus");
      s.orderQty = GetLong(r, "OrderQty");
      s.cumQty = GetLong(r, "CumQty");
      s.leavesQty = GetLong(r, "LeavesQty");
      s.price = GetDouble(r, "Price");
      s.lastPx = GetDouble(r, "LastPx");
      s.lastQty = GetLong(r, "LastQty");
      s.orderID = GetText(r, "OrderID");
      s.text = GetText(r, "Text");
      s.possDup = dup && dup->vt == VT_I2 && dup->iVal != 0;
      if (recovering_) ++replayedReports_;
      reports_.push_back(s);
      // Fields that are zero or empty, such as LastQty on a report without a fill, are left out of
      // the line to keep it short.
      Print("<- OnExecutionReport NID=" + std::to_string(s.nid) + " ExecType=" + ExecTypeName(s.execType) +
            " OrdStatus=" + OrdStatusName(s.orderStatus) + " Qty=" + std::to_string(s.orderQty) +
            " Cum=" + std::to_string(s.cumQty) + " Leaves=" + std::to_string(s.leavesQty) +
            " Price=" + Number(s.price) + (s.lastQty != 0 ? " LastQty=" + std::to_string(s.lastQty) : "") +
            (s.lastPx != 0 ? " LastPx=" + Number(s.lastPx) : "") +
            (s.orderID.empty() ? "" : " OrderID=" + s.orderID) + (s.possDup ? " PossDup" : "") +
            (s.text.empty() ? "" : " Text=\"" + s.text + "\""));
      break;
    }
    case DISPID_OnRecoverFinished: {
      VARIANT* count = arg(0);
      ++recoverFinished_;
      recovering_ = false;
      // -1 marks a count that was missing or not VT_I4, as distinct from a recovery of 0 reports.
      recoverCount_ = count && count->vt == VT_I4 ? count->lVal : -1;
      Print("<- OnRecoverFinished Count=" + std::to_string(recoverCount_) + " (replayed reports received: " +
            std::to_string(replayedReports_) + ")");
      break;
    }
    case DISPID_OnNews: {
      VARIANT* msg = arg(0);
      ++news_;
      std::string line = "<- OnNews";
      if (msg && msg->vt == VT_DISPATCH && msg->pdispVal) {
        line += " ID=" + std::to_string(GetLong(msg->pdispVal, "ID")) + " Headline=\"" +
                GetText(msg->pdispVal, "Headline") + "\"";
      }
      Print(line);
      break;
    }
    default:
      Print("<- event " + std::to_string(dispid));
      break;
  }
  // Reached after each kind of event, the unknown ones included, since any recorded change may
  // complete the current step. After Finish it returns at once.
  Advance();
}

int DemoClient::Run() {
  CoInitialize(nullptr);
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(u"Kestrin.DunmarConnection", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&connection_)))) {
    Print("!! Kestrin.DunmarConnection is not registered (run DllRegisterServer of libKestrin.so)");
    return 1;
  }
  Print("created Kestrin.DunmarConnection by its ProgID");

  IConnectionPointContainer* cpc = nullptr;
  IConnectionPoint* cp = nullptr;
  sink_ = new Sink(this);
  // The chain stops at the first failure, so cp, or both pointers, may still be null in the
  // cleanup below.
  if (FAILED(connection_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc))) ||
      FAILED(cpc->FindConnectionPoint(DIID_IDunmarConnectionEvents, &cp)) || FAILED(cp->Advise(sink_, &cookie_))) {
    Print("!! cannot advise the event sink");
    if (cp) cp->Release();
    if (cpc) cpc->Release();
    return 1;
  }
  Print("advised an IDispatch sink through FindConnectionPoint, cookie " + std::to_string(cookie_));

  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &WindowProc;
  wc.lpszClassName = kWindowClass;
  RegisterClassEx(&wc);
  // A message-only window: it is never shown and exists to receive the time-limit message on this
  // thread.
  HWND window = CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

  BuildSteps();
  {
    // The inner scope ends the timer thread before DestroyWindow below, so it cannot post to a
    // window that is gone.
    TimeLimit limit(window, options_.timeLimit);
    // Starts the first step; from then on the events drive the script. The whole script may finish
    // within this call, which is why the loop tests finished_ before it waits for a message.
    Advance();
    MSG msg;
    while (!finished_ && GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // From here on no event reaches the sink, not even one raised by the Destroy call below.
  cp->Unadvise(cookie_);
  cp->Release();
  cpc->Release();
  // A complete run has called Destroy as its last step; one that was cut short does it here.
  if (!finished_ || exitCode_ != 0) CallConnection("Destroy", {}, "");
  connection_->Release();
  // Cleared so that the destructor does not release the connection a second time.
  connection_ = nullptr;
  DestroyWindow(window);
  CoUninitialize();

  Print(exitCode_ == 0 ? "== every expected event arrived" : "== the demo did not complete");
  return exitCode_;
}

}  // namespace demo
