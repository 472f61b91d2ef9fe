// Orders end to end: the real qarn on loopback, the gateway simulator
// in-process, a logged-on core on the test's thread with a fixed clock. The
// render table compares what the simulator captured with records built
// field by field from the layouts; the roads follow orders through their
// confirms and fills.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/io/Exception.h"
#include "gateway/GatewaySimulator.h"
#include "messages/TCancelTradeNote.h"
#include "messages/TExecutionReportMessage.h"
#include "messages/TNewTradeNote.h"
#include "messages/TNewsMessage.h"
#include "messages/TOrderStatusRequest.h"
#include "messages/TQuoteCancelMessage.h"
#include "messages/TQuoteMessage.h"
#include "messages/TQuoteRequestMessage.h"
#include "messages/TReplaceTradeNote.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/tests/OrderTestSupport.h"
#include "orderconn/tests/RecordingListener.h"
#include "orderconn/tests/SimulatorFixture.h"
#include "testing/fakebroker/BusTestSupport.h"

using coretest::PumpFor;
using coretest::PumpUntil;
using ordertest::LayoutRecord;
using ordertest::Report;
using std::chrono::milliseconds;
using UFC::TDunmarConnection;

namespace {

// The single time limit handed to the condition waits in these tests. Running out of it turns a
// lost message into a failed expectation instead of a hang, so it can be generous without slowing
// a passing run.
constexpr auto kPatience = milliseconds(30000);

// 17:05:09.123 local: MessageTime 10509 (the hour shifted by 8).
UFC::PDateTime Fixed() { return ordertest::FixedTime(2026, 12, 18, 17, 5, 9, 123); }

// A name of its own per core, so that day counters of parallel tests never meet.
std::string AppName() {
  // The process ID separates test processes running at the same time and the counter separates
  // cores inside one process, giving names such as Road4711x0 and then Road4711x1. The counter is
  // atomic, so two threads asking at once would still get different names.
  static std::atomic<int> counter{0};
  return "Road" + std::to_string(getpid()) + "x" + std::to_string(counter++);
}

// Fixture shared by the tests below. A test makes a core with LoggedOnCore, sends through it, then
// looks at both ends: Captured shows what reached the simulator, Reports what came back to the
// listener.
class OrderRoad : public ordertest::SimulatorFixture {
 protected:
  void SetUp() override {
    // A1 is the user LoggedOnCore takes by default, and its name is what the render table expects
    // in the bus object and the ID field. R1 is used for the connection that logs on with type 1
    // and may not send.
    StartQarnAndSimulator({{"A1", "pw-a1", 0}, {"ADM", "pw-adm", 1}, {"R1", "pw-r1", 0}});
  }

  // Builds a core and takes it through connect and logon by pumping events on the calling thread.
  // The core keeps a pointer to the listener, so callers declare the listener first and it is
  // destroyed last. EXPECT is used instead of ASSERT because a function that returns a value
  // cannot contain ASSERT; after a failed step the core is still returned and later checks fail
  // too.
  std::unique_ptr<TDunmarConnection> LoggedOnCore(ordertest::RecordingListener& listener, const char* user = "A1",
                                                  const char* password = "pw-a1", int type = 2,
                                                  bool optionsForFutures = false) {
    // Held in a named string so that the pointer from c_str stays valid for the whole constructor
    // call.
    const std::string app = AppName();
    auto core = std::make_unique<TDunmarConnection>(nullptr, OrderconnResourceModule(), app.c_str(), &listener, 1);
    UFC::TDunmarTimings quick;
    quick.connectedDelayMs = 10;
    quick.connectPollMs = 10;
    quick.logonDelayMs = 10;
    // The short delays, the layouts and the clock are all in place before Connect, so that no step
    // of the connection runs on the default timings and no order can be rendered without a layout.
    core->SetTimings(quick);
    core->LoadStandardLayouts(optionsForFutures);
    // With this clock the rendered time is a constant: 17 plus 8 is 25, which wraps to hour 1, and
    // 01:05:09 written as a number is 10509. PATS records and pending-new reports show the hour 17
    // unshifted.
    core->SetClock(Fixed);
    EXPECT_EQ(core->Connect("127.0.0.1", port_), 1);
    // Logon has to wait for the connected event, which reaches the listener only while this thread
    // pumps.
    EXPECT_TRUE(PumpUntil([&] { return listener.Connected() > 0; }, kPatience));
    core->Logon(20005, user, password, "1234567", type);
    EXPECT_TRUE(PumpUntil([&] { return !listener.Logons().empty(); }, kPatience));
    EXPECT_TRUE(core->IsLoggedOn());
    return core;
  }

  // The next order the simulator captures (the n-th, counted from 0).
  gateway::ReceivedOrder Captured(size_t n) {
    // The index n counts from the start of the test, across every core that sent to this
    // simulator, so a caller must know how many orders went before. When the order is missing, an
    // empty ReceivedOrder is returned, which keeps the index inside the vector and lets the
    // caller's own comparisons fail readably.
    EXPECT_TRUE(sim_->WaitOrders(n + 1, kPatience)) << "order " << n << " never arrived";
    const auto orders = sim_->Orders();
    return orders.size() > n ? orders[n] : gateway::ReceivedOrder{};
  }

  // Pumps until `n` reports have come; returns them all.
  std::vector<Report> Reports(ordertest::RecordingListener& listener, size_t n) {
    // The number n is a running total since the listener was last cleared, not the number of new
    // reports. A test that has seen 3 and expects 3 more asks for 6. More than n may be returned
    // if several arrive in one pump.
    EXPECT_TRUE(PumpUntil([&] { return listener.Reports().size() >= n; }, kPatience))
        << "got " << listener.Reports().size() << " of " << n << " reports";
    return listener.Reports();
  }
};

// ---- orders of every kind --------------------------------------------------------

std::unique_ptr<TNewTradeNote> Futures(const char* symbol = "FITX", double price = 9123.5, int qty = 3) {
  // The base order for most rows; each row changes just what it tests. Symbol FITX with maturity
  // 201103 goes out as TXFC1: the exchange's root TXF, C for the third month and 1 for the last
  // digit of the year. The price 9123.5 goes out with two decimals as 912350.
  auto o = std::make_unique<TNewTradeNote>();
  o->SetMarket(0);
  o->SetSymbol(symbol);
  o->SetMaturityMonthYear("201103");
  o->SetAccount("1234567");
  o->SetSide(1);
  o->SetOrderType(2);
  o->SetPrice(price);
  o->SetOrderQty(qty);
  return o;
}

// Fills in the routing fields of every session at once, though each layout takes only its own:
// sessions 0 and 2 use the exchange code and order type, session 1 the trade kind and object
// broker, the later sessions neither. The rows therefore also show that fields foreign to a
// session are left out.
std::unique_ptr<TNewTradeNote> Stock(int market, int session, int side = 2) {
  auto o = std::make_unique<TNewTradeNote>();
  o->SetMarket(market);
  o->SetTradingSessionID(session);
  o->SetSymbol("2330");
  o->SetAccount("7654321");
  o->SetSide(side);
  o->SetPrice(58.05);
  o->SetOrderQty(2);
  o->SetTSEExchangeCode("3");
  o->SetTSEOrderType("2");
  o->SetTSETradeKind("1");
  o->SetTSEObjectBroker("9A8B");
  o->SetTSEStockSeqNo(7);
  // The free text of a new stock order is set under the key EN and is expected in the record's
  // KEEP field.
  o->SetString("EN", "K");
  return o;
}

// The futures order record (FUT_R010, or another layout) of Futures().
LayoutRecord FuturesRecord(const char* function = "01", int layout = 21001) {
  // Holds the values a plain Futures() must produce, so a row lists only its differences. The
  // function code is 01 for a new order, 02 for a replace, 03 for a cancel and 05 for a status
  // request. With layout 22001 the caller must add TimeInForce, which that layout expects as R
  // when the order sets none.
  LayoutRecord r(layout);
  r.Set("FunctionCode", function)
      .Set("MessageTime", "10509")
      .Set("BrokerID", "F999000")
      .Set("OrderID", "00000")
      .Set("Account", "1234567")
      .Set("AccountFlag", " ")
      .Set("Symbol", "TXFC1")
      .Set("MaturityMonthYear", "201103")
      .Set("StrikePrice", "0")
      .Set("Side", "B")
      .Set("OrderType", "L")
      .Set("Price", "912350")
      .Set("Qty", "3")
      .Set("OpenOffsetFlag", "0")
      .Set("ClearMemberID", "F999");
  return r;
}

// A TSE or OTC order record of Stock() in its session's layout.
LayoutRecord StockRecord(int layout, const char* function, const char* price = "5805") {
  // The function code depends on the session as well as the action. In sessions 0 to 2 a new buy
  // is 01, a new sell 02, a replace 03, a cancel 04 and a status request 05. From session 3 on a
  // new order is 01 whatever its side, and in session 4 a cancel is 02, a replace 03 and a status
  // request 04. Routing fields are left for the caller to set.
  LayoutRecord r(layout);
  r.Set("FunctionCode", function)
      .Set("MessageTime", "10509")
      .Set("BrokerID", "7000")
      .Set("OrderID", "00000")
      .Set("Account", "7654321")
      .Set("AccountFlag", " ")
      .Set("Symbol", "2330")
      .Set("Price", price)
      .Set("Qty", "2")
      .Set("Side", "S")
      .Set("STK-SEQ-NO", "7")
      .Set("KEEP", "K");
  return r;
}

// One case of the render table: how to make the message, which of the core's calls sends it, and
// what must come out. The constructor exists so that the two hooks can be left off most rows.
struct Row {
  using Hook = std::function<void(TDunmarConnection&)>;
  Row(const char* label, std::function<std::unique_ptr<TBaseMessage>()> make,
      void (TDunmarConnection::*send)(TBaseMessage*), const char* subject, std::string data, std::string record,
      Hook before = {}, Hook after = {})
      : label(label),
        make(std::move(make)),
        send(send),
        subject(subject),
        data(std::move(data)),
        record(std::move(record)),
        before(std::move(before)),
        after(std::move(after)) {}

  const char* label;
  // A factory and not a finished message, because the message must be made after the before hook
  // has run and sending writes a NID into it.
  std::function<std::unique_ptr<TBaseMessage>()> make;
  // The core's sending calls share this signature, which lets one loop drive new orders, cancels,
  // replaces, status requests and quotes alike.
  void (TDunmarConnection::*send)(TBaseMessage*);
  const char* subject;  // null: nothing may be sent
  std::string data;     // the object's part after the comma
  std::string record;
  // The core is shared by the whole table, so whatever this hook changes has to be put back by the
  // after hook, or the rows that follow would be rendered with the changed setting.
  Hook before;  // optional
  Hook after;   // optional
};

// Sends each row through one logged-on core and compares the captured record with the expected
// text byte for byte. Each row leaves exactly one order at the simulator, its own or a sentinel,
// which is what keeps the capture index in step.
TEST_F(OrderRoad, RenderTable) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  const auto N = &TDunmarConnection::NewOrder;
  const auto C = &TDunmarConnection::CancelOrder;
  const auto R = &TDunmarConnection::ReplaceOrder;
  const auto S = &TDunmarConnection::OrderStatusRequest;
  const auto Q = &TDunmarConnection::Quote;
  const auto QC = &TDunmarConnection::QuoteCancel;
  const auto QR = &TDunmarConnection::QuoteRequest;

  const std::string patsDate = "2026/12/18";
  // Shared by the two hooks of the last row: the first stores the day's counter here, the second
  // restores it. It is declared before the rows because their lambdas hold a reference to it.
  int32_t saved = 0;
  std::vector<Row> rows = {
      {"futures limit, exchange symbol", [] { return Futures(); }, N, "TO.DMX.FUT", "", FuturesRecord().Text()},
      {"futures market order: price 0",
       [] {
         // The order still carries the price 9123.5 from Futures(). Order type 1 makes it M in the
         // record and forces the price to 0, whatever the client set.
         auto o = Futures();
         o->SetOrderType(1);
         return o;
       },
       N, "TO.DMX.FUT", "", FuturesRecord().Set("OrderType", "M").Set("Price", "0").Text()},
      {"futures with the new symbols",
       [] { return Futures(); }, N, "TO.DMX.FUT", "", FuturesRecord().Set("Symbol", "FITX").Text(),
       [](TDunmarConnection& c) { c.UseNewFuturesSymbol = true; },
       [](TDunmarConnection& c) { c.UseNewFuturesSymbol = false; }},
      {"futures in the options layout loaded into their slot",
       [] { return Futures(); }, N, "TO.DMX.FUT", "", FuturesRecord("01", 22001).Set("TimeInForce", "R").Text(),
       [](TDunmarConnection& c) { c.LoadFuturesLayouts(22001, 22002, 22003, 22004, 22005, 22010, "INI"); },
       [](TDunmarConnection& c) { c.LoadFuturesLayouts(21001, 21002, 21003, 22004, 21004, 22010, "INI"); }},
      {"futures through their renderer bound to a layout of no slot",
       [] { return Futures(); }, N, "TO.DMX.FUT", "", FuturesRecord("01", 22001).Set("TimeInForce", "R").Text(),
       [](TDunmarConnection& c) {
         static UFC::TFixedFormat options;  // outlives the core's use of it
         // ASSERT inside a lambda leaves only the lambda. If the load fails, the renderer keeps
         // its old layout and the row then fails on the record comparison instead of ending the
         // test.
         ASSERT_TRUE(c.LoadLayout(22001, "INI", options));
         c.GetNewOrderRender(0, 0)->SetFormat(&options);
       },
       [](TDunmarConnection& c) { c.LoadFuturesLayouts(21001, 21002, 21003, 22004, 21004, 22010, "INI"); }},
      {"futures DATA travels in the object",
       [] {
         // DATA is not part of the fixed-width record. It follows the user name in the bus object,
         // here as A1,X1, so the record must equal that of an order without DATA.
         auto o = Futures();
         o->SetData("X1");
         return o;
       },
       N, "TO.DMX.FUT", "X1", FuturesRecord().Text()},
      {"a long DATA travels whole",
       [] {
         auto o = Futures();
         o->SetData(std::string(20000, 'd').c_str());
         return o;
       },
       N, "TO.DMX.FUT", std::string(20000, 'd'), FuturesRecord().Text()},
      {"futures broker, account flag, position effect, strike",
       [] {
         // Two fields that look related are independent: the order's own broker ID replaces
         // F999000 in BrokerID, while ClearMemberID stays F999. Position effect 4 becomes a blank,
         // where an order that sets none gets 0, and the strike 98.5 is written with two decimals
         // as 9850.
         auto o = Futures();
         o->SetBrokerID("F123456");
         o->SetAccountFlag("A");
         o->SetPositionEffect(4);
         o->SetStrikePrice(98.5);
         return o;
       },
       N, "TO.DMX.FUT", "",
       FuturesRecord()
           .Set("BrokerID", "F123456")
           .Set("AccountFlag", "A")
           .Set("OpenOffsetFlag", " ")
           .Set("StrikePrice", "9850")
           .Text()},
      {"a SRC of 14 characters is rendered",
       [] {
         // One character below the limit. A SRC of fewer than 15 characters is ignored and the
         // order is rendered from its fields; the next row shows that 15 is already enough to be
         // sent unchanged.
         auto o = Futures();
         o->SetString("SRC", "ABCDEFGHIJKLMN");
         return o;
       },
       N, "TO.DMX.FUT", "", FuturesRecord().Text()},
      {"a SRC of exactly 15 characters goes out as it is",
       [] {
         auto o = Futures();
         o->SetString("SRC", "ABCDEFGHIJKLMNO");
         return o;
       },
       N, "TO.DMX.FUT", "", "ABCDEFGHIJKLMNO"},
      {"a cancel's ready-made record is its Src",
       [] {
         // The key is spelled Src for cancels and replaces but SRC for new orders and status
         // requests, and the two spellings are separate entries. Setting both, with different
         // texts, shows which one is read.
         auto o = std::make_unique<TCancelTradeNote>();
         o->SetMarket(0);
         o->SetString("Src", "CANCEL-RECORD-0001");
         o->SetString("SRC", "NOT-THIS-ONE-00001");
         return o;
       },
       C, "TO.DMX.FUT", "", "CANCEL-RECORD-0001"},
      {"a replace's ready-made record is its Src",
       [] {
         auto o = std::make_unique<TReplaceTradeNote>();
         o->SetMarket(2);
         o->SetString("Src", "REPLACE-RECORD-001");
         o->SetString("SRC", "NOT-THIS-ONE-00001");
         return o;
       },
       R, "TO.TSE", "", "REPLACE-RECORD-001"},
      {"a status request's ready-made record is its SRC",
       [] {
         auto o = std::make_unique<TOrderStatusRequest>();
         o->SetMarket(3);
         o->SetString("SRC", "STATUS-RECORD-0001");
         o->SetString("Src", "NOT-THIS-ONE-00001");
         return o;
       },
       S, "TO.OTC", "", "STATUS-RECORD-0001"},
      {"a SRC of 20 characters goes out as it is",
       [] {
         auto o = Futures();
         o->SetString("SRC", "ABCDEFGHIJKLMNOPQRST");
         return o;
       },
       N, "TO.DMX.FUT", "", "ABCDEFGHIJKLMNOPQRST"},
      {"options: price scaled by 3 decimals",
       [] {
         // Reuses the futures order and turns it into an option: market 1 selects the subject, and
         // the maturity is cleared because the symbol already carries strike and month. The price
         // has three decimals here, so 12.5 becomes 12500. Time in force 2 is written as I.
         auto o = Futures("TXO09800C1", 12.5, 2);
         o->SetMarket(1);
         o->SetMaturityMonthYear("");
         o->SetTimeInForce(2);
         o->SetPositionEffect(1);
         o->SetSide(2);
         return o;
       },
       N, "TO.DMX.OPT", "",
       LayoutRecord(22001)
           .Set("FunctionCode", "01")
           .Set("MessageTime", "10509")
           .Set("BrokerID", "F999000")
           .Set("OrderID", "00000")
           .Set("Account", "1234567")
           .Set("AccountFlag", " ")
           .Set("Symbol", "TXO09800C1")
           .Set("Side", "S")
           .Set("OrderType", "L")
           .Set("Price", "12500")
           .Set("Qty", "2")
           .Set("TimeInForce", "I")
           .Set("OpenOffsetFlag", "1")
           .Set("ClearMemberID", "F999")
           .Text()},
      {"options: time in force 3 is F, position effect 3",
       [] {
         auto o = Futures("TXO09800C1", 12.5, 2);
         o->SetMarket(1);
         o->SetMaturityMonthYear("");
         o->SetTimeInForce(3);
         o->SetPositionEffect(3);
         return o;
       },
       N, "TO.DMX.OPT", "",
       LayoutRecord(22001)
           .Set("FunctionCode", "01")
           .Set("MessageTime", "10509")
           .Set("BrokerID", "F999000")
           .Set("OrderID", "00000")
           .Set("Account", "1234567")
           .Set("AccountFlag", " ")
           .Set("Symbol", "TXO09800C1")
           .Set("Side", "B")
           .Set("OrderType", "L")
           .Set("Price", "12500")
           .Set("Qty", "2")
           .Set("TimeInForce", "F")
           .Set("OpenOffsetFlag", "3")
           .Set("ClearMemberID", "F999")
           .Text()},
      {"futures position effect 2",
       [] {
         auto o = Futures();
         o->SetPositionEffect(2);
         return o;
       },
       N, "TO.DMX.FUT", "", FuturesRecord().Set("OpenOffsetFlag", "2").Text()},
      {"TSE session 0, sell", [] { return Stock(2, 0); }, N, "TO.TSE", "",
       StockRecord(23001, "02").Set("ExchangeCode", "3").Set("TSEOrderType", "2").Text()},
      {"TSE session 0, buy", [] { return Stock(2, 0, 1); }, N, "TO.TSE", "",
       StockRecord(23001, "01").Set("Side", "B").Set("ExchangeCode", "3").Set("TSEOrderType", "2").Text()},
      {"TSE session 1 (odd lot)", [] { return Stock(2, 1); }, N, "TO.TSE", "",
       StockRecord(23002, "02").Set("TradeKind", "1").Set("ObjectBroker", "9A8B").Text()},
      {"TSE session 2", [] { return Stock(2, 2); }, N, "TO.TSE", "",
       StockRecord(23003, "02").Set("ExchangeCode", "3").Set("TSEOrderType", "2").Text()},
      {"TSE session 3", [] { return Stock(2, 3); }, N, "TO.TSE", "", StockRecord(23008, "01").Text()},
      {"TSE session 4: 4 decimals", [] { return Stock(2, 4); }, N, "TO.TSE", "",
       StockRecord(23010, "01", "580500").Text()},
      {"TSE session 5", [] { return Stock(2, 5); }, N, "TO.TSE", "", StockRecord(23012, "01").Text()},
      {"TSE session 6", [] { return Stock(2, 6); }, N, "TO.TSE", "", StockRecord(23014, "01").Text()},
      {"OTC session 0", [] { return Stock(3, 0); }, N, "TO.OTC", "",
       StockRecord(24001, "02").Set("ExchangeCode", "3").Set("TSEOrderType", "2").Text()},
      {"OTC session 4", [] { return Stock(3, 4); }, N, "TO.OTC", "", StockRecord(24008, "01", "580500").Text()},
      {"TSE free text cut before a lead byte",
       [] {
         // The text is one two-byte Big5 character, but KEEP has room for one byte only. Sending
         // the lead byte alone would leave half a character that could swallow the byte after it,
         // so the field is expected blank.
         auto o = Stock(2, 4);
         o->SetString("EN", "\xA4\xA4");
         return o;
       },
       N, "TO.TSE", "", StockRecord(23010, "01", "580500").Set("KEEP", " ").Text()},
      {"identifying texts that fill their fields exactly",
       [] {
         auto o = Futures();
         // Six characters for a field of five, yet accepted, because the last one is a blank and
         // is dropped. AB1234, also six long, is refused further down.
         o->SetOrderID("AB123 ");
         o->SetBrokerID("F123456");
         return o;
       },
       N, "TO.DMX.FUT", "", FuturesRecord().Set("OrderID", "AB123").Set("BrokerID", "F123456").Text()},
      {"futures cancel",
       [] {
         // A cancel is given no order type and no quantity. The record is still expected to carry
         // L and the price, with a quantity of 0.
         auto o = std::make_unique<TCancelTradeNote>();
         o->SetMarket(0);
         o->SetSymbol("FITX");
         o->SetMaturityMonthYear("201103");
         o->SetAccount("1234567");
         o->SetOrderID("AB123");
         o->SetSide(1);
         o->SetPrice(9123.5);
         return o;
       },
       C, "TO.DMX.FUT", "", FuturesRecord("03").Set("OrderID", "AB123").Set("Qty", "0").Text()},
      {"TSE cancel, session 0",
       [] {
         auto o = std::make_unique<TCancelTradeNote>();
         o->SetMarket(2);
         o->SetSymbol("2330");
         o->SetAccount("7654321");
         o->SetOrderID("X0001");
         o->SetSide(2);
         o->SetPrice(58.05);
         o->SetTSEExchangeCode("3");
         o->SetTSEOrderType("2");
         return o;
       },
       C, "TO.TSE", "",
       StockRecord(23001, "04").Set("OrderID", "X0001").Set("Qty", "0").Set("ExchangeCode", "3").Set("TSEOrderType", "2").Text()},
      {"TSE cancel, session 4",
       [] {
         // Session 4 writes four decimals, so 58.05 becomes 580500 where session 0 writes 5805.
         // The cancel sets no free text and no sequence number, hence the empty KEEP and the 0.
         auto o = std::make_unique<TCancelTradeNote>();
         o->SetMarket(2);
         o->SetTradingSessionID(4);
         o->SetSymbol("2330");
         o->SetAccount("7654321");
         o->SetSide(2);
         o->SetPrice(58.05);
         return o;
       },
       C, "TO.TSE", "", StockRecord(23010, "02", "580500").Set("Qty", "0").Set("KEEP", "").Set("STK-SEQ-NO", "0").Text()},
      {"futures replace",
       [] {
         // Replace and cancel must name the order by the ID the exchange gave it; a new order goes
         // out with 00000 in the same field.
         auto o = std::make_unique<TReplaceTradeNote>();
         o->SetMarket(0);
         o->SetSymbol("FITX");
         o->SetMaturityMonthYear("201103");
         o->SetAccount("1234567");
         o->SetOrderID("AB123");
         o->SetSide(1);
         o->SetOrderType(2);
         o->SetPrice(9123.5);
         o->SetOrderQty(3);
         return o;
       },
       R, "TO.DMX.FUT", "", FuturesRecord("02").Set("OrderID", "AB123").Text()},
      {"TSE replace, session 1",
       [] {
         auto o = std::make_unique<TReplaceTradeNote>();
         o->SetMarket(2);
         o->SetTradingSessionID(1);
         o->SetSymbol("2330");
         o->SetAccount("7654321");
         o->SetSide(2);
         o->SetPrice(58.05);
         o->SetOrderQty(2);
         o->SetTSETradeKind("1");
         o->SetTSEObjectBroker("9A8B");
         return o;
       },
       R, "TO.TSE", "",
       StockRecord(23002, "03").Set("TradeKind", "1").Set("ObjectBroker", "9A8B").Set("KEEP", "").Set("STK-SEQ-NO", "0").Text()},
      {"TSE replace, session 4: routing of sessions 0 and 2",
       [] {
         // The trade kind and object broker of session 1 are not set here, and the expected record
         // has no routing field beyond the common ones.
         auto o = std::make_unique<TReplaceTradeNote>();
         o->SetMarket(2);
         o->SetTradingSessionID(4);
         o->SetSymbol("2330");
         o->SetAccount("7654321");
         o->SetSide(2);
         o->SetPrice(58.05);
         o->SetOrderQty(2);
         return o;
       },
       R, "TO.TSE", "", StockRecord(23010, "03", "580500").Set("KEEP", "").Set("STK-SEQ-NO", "0").Text()},
      {"futures status request",
       [] {
         // The maturity letter counts from A for month 1, so month 0 falls on the character just
         // before A, which is the at sign; the year digit is 0. A change to the symbol translation
         // must keep this result in mind, since it is what a futures status request sends.
         auto o = std::make_unique<TOrderStatusRequest>();
         o->SetMarket(0);
         o->SetSymbol("FITX");
         o->SetAccount("1234567");
         o->SetOrderID("AB123");
         o->SetSide(1);
         return o;
       },
       S, "TO.DMX.FUT", "",
       // A status request has no maturity of its own: the base's "000000" makes the symbol TXF@0.
       FuturesRecord("05")
           .Set("OrderID", "AB123")
           .Set("Symbol", "TXF@0")
           .Set("MaturityMonthYear", "0")
           .Set("Price", "0")
           .Set("Qty", "0")
           .Text()},
      {"TSE status request, session 0",
       [] {
         // A status request carries neither price nor quantity, so both are expected as 0 and not
         // as blanks. The routing fields are still filled in.
         auto o = std::make_unique<TOrderStatusRequest>();
         o->SetMarket(2);
         o->SetSymbol("2330");
         o->SetAccount("7654321");
         o->SetSide(2);
         o->SetTSEExchangeCode("3");
         o->SetTSEOrderType("2");
         return o;
       },
       S, "TO.TSE", "",
       StockRecord(23001, "05", "0").Set("Qty", "0").Set("ExchangeCode", "3").Set("TSEOrderType", "2")
           .Set("KEEP", "").Set("STK-SEQ-NO", "0").Text()},
      {"OTC status request, session 1",
       [] {
         auto o = std::make_unique<TOrderStatusRequest>();
         o->SetMarket(3);
         o->SetTradingSessionID(1);
         o->SetSymbol("6488");
         o->SetAccount("7654321");
         o->SetSide(2);
         o->SetTSETradeKind("1");
         o->SetTSEObjectBroker("9A8B");
         return o;
       },
       S, "TO.OTC", "",
       StockRecord(24002, "05", "0").Set("Symbol", "6488").Set("Qty", "0").Set("TradeKind", "1")
           .Set("ObjectBroker", "9A8B").Set("KEEP", "").Set("STK-SEQ-NO", "0").Text()},
      {"OTC status request, session 2",
       [] {
         // Session 2 takes the exchange code and order type again, unlike session 1 in the row
         // before, which takes trade kind and object broker.
         auto o = std::make_unique<TOrderStatusRequest>();
         o->SetMarket(3);
         o->SetTradingSessionID(2);
         o->SetSymbol("6488");
         o->SetAccount("7654321");
         o->SetSide(2);
         o->SetTSEExchangeCode("3");
         o->SetTSEOrderType("2");
         return o;
       },
       S, "TO.OTC", "",
       StockRecord(24003, "05", "0").Set("Symbol", "6488").Set("Qty", "0").Set("ExchangeCode", "3")
           .Set("TSEOrderType", "2").Set("KEEP", "").Set("STK-SEQ-NO", "0").Text()},
      {"TSE cancel, session 1",
       [] {
         auto o = std::make_unique<TCancelTradeNote>();
         o->SetMarket(2);
         o->SetTradingSessionID(1);
         o->SetSymbol("2330");
         o->SetAccount("7654321");
         o->SetOrderID("X0001");
         o->SetSide(2);
         o->SetPrice(58.05);
         o->SetTSETradeKind("1");
         o->SetTSEObjectBroker("9A8B");
         return o;
       },
       C, "TO.TSE", "",
       StockRecord(23002, "04").Set("OrderID", "X0001").Set("Qty", "0").Set("TradeKind", "1")
           .Set("ObjectBroker", "9A8B").Set("KEEP", "").Set("STK-SEQ-NO", "0").Text()},
      {"OTC cancel, session 1",
       [] {
         auto o = std::make_unique<TCancelTradeNote>();
         o->SetMarket(3);
         o->SetTradingSessionID(1);
         o->SetSymbol("6488");
         o->SetAccount("7654321");
         o->SetSide(2);
         o->SetPrice(58.05);
         o->SetTSETradeKind("1");
         o->SetTSEObjectBroker("9A8B");
         return o;
       },
       C, "TO.OTC", "",
       StockRecord(24002, "04").Set("Symbol", "6488").Set("Qty", "0").Set("TradeKind", "1")
           .Set("ObjectBroker", "9A8B").Set("KEEP", "").Set("STK-SEQ-NO", "0").Text()},
      {"TSE status request, session 4",
       [] {
         auto o = std::make_unique<TOrderStatusRequest>();
         o->SetMarket(2);
         o->SetTradingSessionID(4);
         o->SetSymbol("2330");
         o->SetAccount("7654321");
         o->SetSide(2);
         // On a status request the KEEP text comes from SetTSEKeep, whereas new stock orders in
         // this table supply it under the key EN.
         o->SetTSEKeep("Z");
         return o;
       },
       S, "TO.TSE", "", StockRecord(23010, "04", "0").Set("Qty", "0").Set("KEEP", "Z").Set("STK-SEQ-NO", "0").Text()},
      {"options quote",
       [] {
         // Both sides of a quote go into one record. Prices for market 1 have three decimals, so
         // 10.5 and 11 become 10500 and 11000. With no quote ID set, OrderID is 00000.
         auto o = std::make_unique<TQuoteMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1");
         o->SetAccount("1234567");
         o->SetBidPrice(10.5);
         o->SetAskPrice(11);
         o->SetBidQty(5);
         o->SetAskQty(6);
         o->SetTimeInForce(1);
         return o;
       },
       Q, "TO.DMX.OPT", "",
       LayoutRecord(22008)
           .Set("FunctionCode", "1")
           .Set("MessageTime", "10509")
           .Set("BrokerID", "F999000")
           .Set("OrderID", "00000")
           .Set("Account", "1234567")
           .Set("AccountFlag", " ")
           .Set("Symbol", "TXO09800C1")
           .Set("BidPrice", "10500")
           .Set("AskPrice", "11000")
           .Set("BidQty", "5")
           .Set("AskQty", "6")
           .Set("TimeInForce", "R")
           .Set("ClearMemberID", "F999")
           .Text()},
      {"futures quote with a quote ID, time in force 2",
       [] {
         // The layout is the same 22008 as for options, but the number of decimals follows the
         // market: 1.5 becomes 150 with two decimals. The quote ID lands in the OrderID field, a
         // missing account becomes seven blanks, and time in force 2 is Q here where an order
         // would show I.
         auto o = std::make_unique<TQuoteMessage>();
         o->SetMarket(0);
         o->SetSymbol("TXFC1");
         o->SetQuoteID("QQ001");
         o->SetBidPrice(1.5);
         o->SetTimeInForce(2);
         return o;
       },
       Q, "TO.DMX.FUT", "",
       LayoutRecord(22008)
           .Set("FunctionCode", "1")
           .Set("MessageTime", "10509")
           .Set("BrokerID", "F999000")
           .Set("OrderID", "QQ001")
           .Set("Account", "       ")
           .Set("AccountFlag", " ")
           .Set("Symbol", "TXFC1")
           .Set("BidPrice", "150")
           .Set("TimeInForce", "Q")
           .Set("ClearMemberID", "F999")
           .Text()},
      {"quote cancel",
       [] {
         // A quote cancel differs from a quote in its function code, 3 instead of 1, and in
         // leaving OrderID blank where a quote without an ID gets 00000. Time in force is R
         // although the message sets none.
         auto o = std::make_unique<TQuoteCancelMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1");
         o->SetAccount("1234567");
         o->SetBidPrice(10.5);
         return o;
       },
       QC, "TO.DMX.OPT", "",
       LayoutRecord(22008)
           .Set("FunctionCode", "3")
           .Set("MessageTime", "10509")
           .Set("BrokerID", "F999000")
           .Set("OrderID", "")
           .Set("Account", "1234567")
           .Set("AccountFlag", " ")
           .Set("Symbol", "TXO09800C1")
           .Set("BidPrice", "10500")
           .Set("TimeInForce", "R")
           .Set("ClearMemberID", "F999")
           .Text()},
      {"quote request: the core's broker ID",
       [] {
         // The message's own broker ID and its DATA are set so that their absence can be seen: the
         // record must hold the core's F999000, and the bus object must be A1 alone.
         auto o = std::make_unique<TQuoteRequestMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1");
         o->SetBrokerID("ZZZ");
         o->SetString("DATA", "ignored");
         return o;
       },
       QR, "TO.DMX.OPT", "", LayoutRecord(22006).Set("BrokerID", "F999000").Set("Symbol", "TXO09800C1").Text()},
      {"PATS stop order",
       [] {
         // Markets 4 and 5 both go to TO.PATS. The record is text of key=value pairs ended by a
         // bar, not a fixed layout: the symbol's trailing blanks are trimmed, prices have six
         // decimals, order type 3 is STP, and the time is the clock's own with milliseconds.
         auto o = std::make_unique<TNewTradeNote>();
         o->SetMarket(5);
         o->SetSymbol("ES  ");
         o->SetMaturityMonthYear("201103");
         o->SetAccount("1234567");
         o->SetSide(2);
         o->SetOrderType(3);
         o->SetEventType(2);
         o->SetPrice(1.5);
         o->SetOrderQty(1);
         return o;
       },
       N, "TO.PATS", "",
       "cmd=0|exh=0|spx=0.000000|pxb=1|cp=P|oid=00000|acc=1234567|oty=STP|sym=ES|mmy=201103|qty=1|px=1.500000|bs=S|"
       "ct=1|stkpx=0.000000|dt=" + patsDate + "|rct=17:05:09.123|cd=S001|"},
      {"PATS cancel",
       [] {
         // A PATS cancel has its own, shorter list of pairs: cmd is 1, the order type is the fixed
         // word CXL, and there is no maturity.
         auto o = std::make_unique<TCancelTradeNote>();
         o->SetMarket(4);
         o->SetSymbol("ES");
         o->SetOrderID("P9");
         o->SetAccount("1234567");
         o->SetSide(1);
         return o;
       },
       C, "TO.PATS", "",
       "cmd=1|exh=0|oid=P9|acc=1234567|oty=CXL|sym=ES|qty=0|px=0.000000|bs=B|ct=0|stkpx=0.000000|dt=" + patsDate +
           "|rct=17:05:09.123|cd=S001|"},
      // ---- nothing may go out ----
      {"OTC session 3 has no layout", [] { return Stock(3, 3); }, N, nullptr, "", ""},
      {"status request for PATS",
       [] {
         // This is dropped silently. The expected text is empty, so the call must neither send nor
         // raise.
         auto o = std::make_unique<TOrderStatusRequest>();
         o->SetMarket(4);
         return o;
       },
       S, nullptr, "", ""},
      // (the record column holds the reason raised, or "" for none)
      {"quantity wider than its field", [] { return Futures("FITX", 9123.5, 10000); }, N, nullptr, "",
       "Order refused: Qty [10000] does not fit its field."},
      {"account wider than its field",
       [] {
         auto o = Futures();
         // Eight digits for a field of seven. Cutting the number would book the order on someone
         // else's account, so the whole order is refused.
         o->SetAccount("12345678");
         return o;
       },
       N, nullptr, "", "Order refused: Account [12345678] does not fit its field."},
      {"account not a number",
       [] {
         auto o = Futures();
         // Seven characters, so the width is right and only the number check can refuse it.
         o->SetAccount("12A4567");
         return o;
       },
       N, nullptr, "", "Order refused: Account [12A4567] is not a number."},
      {"order ID wider than its field",
       [] {
         auto o = Futures();
         o->SetOrderID("AB1234");
         return o;
       },
       N, nullptr, "", "Order refused: OrderID [AB1234] does not fit its field."},
      {"cancel of an order ID wider than its field",
       [] {
         // Cut to five characters the ID would be AB123, which could name a different live order.
         // Refusing is what keeps a cancel from hitting the wrong one.
         auto o = std::make_unique<TCancelTradeNote>();
         o->SetMarket(0);
         o->SetSymbol("FITX");
         o->SetMaturityMonthYear("201103");
         o->SetAccount("1234567");
         o->SetOrderID("AB1234");
         return o;
       },
       C, nullptr, "", "Order refused: OrderID [AB1234] does not fit its field."},
      {"broker ID wider than its field",
       [] {
         auto o = Futures();
         o->SetBrokerID("F1234567");
         return o;
       },
       N, nullptr, "", "Order refused: BrokerID [F1234567] does not fit its field."},
      {"TSE symbol wider than its field, Big5 as well",
       [] {
         auto o = Stock(2, 0);
         // One letter and six two-byte characters make 13 bytes, and the width is counted in
         // bytes. The reason must quote the value without damaging the double-byte characters.
         o->SetSymbol("A\xA4\xA4\xA4\xA4\xA4\xA4");
         return o;
       },
       N, nullptr, "", "Order refused: Symbol [A\xA4\xA4\xA4\xA4\xA4\xA4] does not fit its field."},
      // The reason names the client's value as one short line.
      {"account holding a line end",
       [] {
         auto o = Futures();
         // The reason shows the line end as the four characters \x0A, so a message written to a
         // log stays on one line. The doubled backslash in the expected text is one backslash at
         // run time.
         o->SetAccount("12\n34");
         return o;
       },
       N, nullptr, "", "Order refused: Account [12\\x0A34] is not a number."},
      {"symbol far wider than its field",
       [] {
         auto o = Stock(2, 0);
         // Only the first 32 characters of the value are quoted, followed by three dots, which
         // keeps the reason short however long the input is.
         o->SetSymbol(std::string(60000, 'S').c_str());
         return o;
       },
       N, nullptr, "", "Order refused: Symbol [" + std::string(32, 'S') + "...] does not fit its field."},
      {"quote quantity wider than its field",
       [] {
         auto o = std::make_unique<TQuoteMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1");
         // The same width limit as for an order's quantity: 10000 has one digit too many for a
         // field that ends at 9999. The reason begins with Quote, so the caller can tell which
         // kind of message was refused.
         o->SetBidQty(10000);
         return o;
       },
       Q, nullptr, "", "Quote refused: BidQty [10000] does not fit its field."},
      {"quote account wider than its field",
       [] {
         auto o = std::make_unique<TQuoteMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1");
         o->SetAccount("12345678");
         o->SetBidQty(1);
         return o;
       },
       Q, nullptr, "", "Quote refused: Account [12345678] does not fit its field."},
      {"quote account not a number",
       [] {
         auto o = std::make_unique<TQuoteMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1");
         o->SetAccount("ACC0001");
         return o;
       },
       Q, nullptr, "", "Quote refused: Account [ACC0001] is not a number."},
      {"quote ID wider than its field",
       [] {
         auto o = std::make_unique<TQuoteMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1");
         // The client called it a quote ID, but the reason names the record field it was meant
         // for, OrderID.
         o->SetQuoteID("QQ0001");
         return o;
       },
       Q, nullptr, "", "Quote refused: OrderID [QQ0001] does not fit its field."},
      {"quote request symbol wider than its field",
       [] {
         auto o = std::make_unique<TQuoteRequestMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1-0123456789");
         return o;
       },
       QR, nullptr, "", "QuoteRequest refused: Symbol [TXO09800C1-0123456789] does not fit its field."},
      {"price not a number", [] { return Futures("FITX", std::nan(""), 3); }, N, nullptr, "", ""},
      {"strike price not a number",
       [] {
         auto o = Futures();
         // NaN has no digits to write, and comparisons with it are false, so a range check alone
         // could let it through. These rows expect a silent drop, without a raised reason.
         o->SetStrikePrice(std::nan(""));
         return o;
       },
       N, nullptr, "", ""},
      {"quote bid not a number",
       [] {
         auto o = std::make_unique<TQuoteMessage>();
         o->SetMarket(1);
         o->SetSymbol("TXO09800C1");
         o->SetBidPrice(std::nan(""));
         o->SetAskPrice(11);
         o->SetAskQty(1);
         return o;
       },
       Q, nullptr, "", ""},
      {"PATS price not a number",
       [] {
         auto o = std::make_unique<TNewTradeNote>();
         o->SetMarket(4);
         o->SetSymbol("ES");
         o->SetOrderQty(1);
         o->SetPrice(std::nan(""));
         return o;
       },
       N, nullptr, "", ""},
      {"PATS value holding a separator",
       [] {
         auto o = std::make_unique<TNewTradeNote>();
         o->SetMarket(4);
         // The bar ends a pair in the PATS text. Sent as it is, this symbol would be read as
         // symbol ES followed by an extra quantity of 999, so nothing may go out.
         o->SetSymbol("ES|qty=999");
         o->SetOrderQty(1);
         return o;
       },
       N, nullptr, "", ""},
      {"PATS value holding a line end",
       [] {
         auto o = std::make_unique<TNewTradeNote>();
         o->SetMarket(4);
         o->SetSymbol("ES");
         o->SetAccount("12\n34");
         return o;
       },
       N, nullptr, "", ""},
      {"no order ID left for the day", [] { return Futures(); }, N, nullptr, "", "No order ID left for today.",
       [&saved](TDunmarConnection& c) {
         // Moves counter 1 to its end so that no ID can be drawn, and keeps the old value. It must
         // be restored before the sentinel is sent, because the sentinel needs an order ID too.
         saved = c.Sequences().CounterValue(1);
         c.Sequences().SetCounterValue(1, 1048576);
       },
       [&saved](TDunmarConnection& c) { c.Sequences().SetCounterValue(1, saved); }},
  };

  // Index of the next order expected at the simulator. It goes up by one in either branch below; a
  // row that sent two orders or none would shift the rows after it.
  size_t captured = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Clearing first means that the first report seen below can only belong to this row.
    listener.Clear();
    if (row.before) row.before(*core);
    std::unique_ptr<TBaseMessage> order = row.make();
    std::string refusal;
    // A refusal is raised as an exception by the sending call. Catching it here keeps the text for
    // comparison and lets the remaining rows run.
    try {
      ((*core).*(row.send))(order.get());
    } catch (const UFC::Exception& e) {
      refusal = e.what();
    }
    // Runs before the sentinel and before the checks, so the sentinel goes out under the standard
    // settings even if the row failed.
    if (row.after) row.after(*core);
    const int32_t nid = order->GetNID();
    // Read without pumping since the send, so only a report delivered inside the call itself can
    // be seen. One that came later through the event loop would not count.
    const bool pendingNew = !listener.Reports().empty() && listener.Reports()[0].Get("39") == "1";
    if (row.subject == nullptr) {
      EXPECT_EQ(refusal, row.record) << "a refusal raises its reason";
      EXPECT_FALSE(pendingNew);
      // A sentinel shows that nothing went out before it.
      auto sentinel = Futures();
      // That something was not sent cannot be waited for directly. The sentinel goes through the
      // same path, so if the next captured order is the sentinel, the row before it sent nothing;
      // otherwise the message shows the record that slipped out.
      sentinel->SetData("SENTINEL");
      core->NewOrder(sentinel.get());
      const gateway::ReceivedOrder got = Captured(captured++);
      EXPECT_EQ(got.data, "SENTINEL") << "something was sent: " << got.record;
      continue;
    }
    EXPECT_EQ(refusal, "");
    // A pending-new report is expected for rendered new orders, not for PATS and not for
    // ready-made records. The two ready-made texts are named here one by one, so a new row with a
    // ready-made SRC sent by NewOrder has to be added to this condition.
    const bool isNew = row.send == N && std::string(row.subject) != "TO.PATS" && row.record.size() >= 15 &&
                       row.record != "ABCDEFGHIJKLMNOPQRST" && row.record != "ABCDEFGHIJKLMNO";
    EXPECT_EQ(pendingNew, isNew) << "a pending-new report comes inside NewOrder, for new orders only";
    const gateway::ReceivedOrder got = Captured(captured++);
    EXPECT_EQ(got.message.subject, row.subject);
    EXPECT_EQ(got.user, "A1");
    EXPECT_EQ(got.data, row.data);
    // The bus object is the user alone when there is no DATA, without a trailing comma, and
    // otherwise user, comma, DATA.
    EXPECT_EQ(got.message.object, row.data.empty() ? std::string("A1") : "A1," + row.data);
    // The sending call writes the NID into the caller's message; the same number must travel with
    // the order, since reports are matched to orders by it.
    EXPECT_EQ(got.nid, nid);
    EXPECT_NE(nid, 0);
    EXPECT_EQ(got.message.Text("ID"), "A1");
    EXPECT_EQ(got.record, row.record);
  }
}

TEST_F(OrderRoad, LayoutsLoadedAgainWhileAnotherThreadSendsOrders) {
  // A client may send orders from a thread of its own: each is rendered
  // whole in the layout its slot held before or after a load, never in a mix.
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  constexpr size_t kOrders = 150;
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    // The temporary order lives until the end of the full expression, which covers the whole
    // NewOrder call; the core must not keep the pointer after it returns.
    for (size_t i = 0; i < kOrders; ++i) core->NewOrder(Futures().get());
    sent = true;
  });
  // Swaps the futures slots between the two layout sets for as long as the other thread is
  // sending. Either record may come out, depending on timing, so the check below accepts both
  // texts but no third one.
  for (bool options = true; !sent; options = !options) {
    if (options)
      core->LoadFuturesLayouts(22001, 22002, 22003, 22004, 22005, 22010, "INI");
    else
      core->LoadFuturesLayouts(21001, 21002, 21003, 22004, 21004, 22010, "INI");
  }
  // Joined before the first ASSERT: an early return with the thread still joinable would end the
  // whole process.
  sender.join();
  ASSERT_TRUE(PumpUntil([&] { return sim_->Orders().size() >= kOrders; }, kPatience)) << sim_->Orders().size();
  const std::string futures = FuturesRecord().Text();
  const std::string inOptions = FuturesRecord("01", 22001).Set("TimeInForce", "R").Text();
  for (const gateway::ReceivedOrder& got : sim_->Orders())
    EXPECT_TRUE(got.record == futures || got.record == inOptions) << got.record;
}

TEST_F(OrderRoad, Create2SendsFuturesWithTheOptionsLayout) {
  ordertest::RecordingListener listener;
  // The last argument is passed to LoadStandardLayouts and puts the options layout into the
  // futures slots from the start, where the earlier rows swapped it in later.
  auto core = LoggedOnCore(listener, "A1", "pw-a1", 2, true);
  auto order = Futures();
  core->NewOrder(order.get());
  const gateway::ReceivedOrder got = Captured(0);
  EXPECT_EQ(got.record.size(), 75u);
  EXPECT_EQ(got.layout, 22001);
  // The market is still futures, so the symbol is translated to TXFC1 as usual and then padded
  // with 15 blanks to the 20 characters this layout gives it.
  EXPECT_EQ(got.Field("Symbol"), "TXFC1               ");
}

TEST_F(OrderRoad, NothingGoesOutLoggedOffOrOnAReceiveOnlyConnection) {
  {
    ordertest::RecordingListener listener;
    // Built by hand because LoggedOnCore would log on. This core is connected but not logged on,
    // which is exactly the state under test.
    auto core = std::make_unique<TDunmarConnection>(nullptr, OrderconnResourceModule(), AppName().c_str(), &listener, 1);
    core->LoadStandardLayouts(false);
    ASSERT_EQ(core->Connect("127.0.0.1", port_), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener.Connected() > 0; }, kPatience));
    auto order = Futures();
    core->NewOrder(order.get());
    // The lower-level call with a ready-made record is closed as well, and reports it by returning
    // 0.
    EXPECT_EQ(core->SendOrderData(0, "", "ABCDEFGHIJKLMNOPQRST", 1), 0);
    EXPECT_TRUE(listener.Reports().empty()) << "no pending-new report while logged off";
    // News requests go out whether or not the connection is logged on.
    TNewsMessage news;
    news.SetText("NEWS=1");
    core->NewsRequest(&news);
    ASSERT_TRUE(sim_->WaitCommands(1, kPatience));
    // The first command at the simulator is the news request itself, since no logon came before
    // it.
    const gateway::BusMessage request = sim_->Commands().front();
    EXPECT_EQ(request.subject, "NEWS.REQUEST");
    EXPECT_EQ(request.Names(), (std::vector<std::string>{"DATA", "UID"}));
    EXPECT_EQ(request.Text("DATA"), "NEWS=1");
  }
  {
    ordertest::RecordingListener listener;
    // Logon type 1 gives a connection that receives only. NewOrder neither raises nor reports; the
    // order is just not sent.
    auto core = LoggedOnCore(listener, "R1", "pw-r1", 1);
    auto order = Futures();
    core->NewOrder(order.get());
    EXPECT_TRUE(listener.Reports().empty());
  }
  // A sentinel from a logged-on connection is the first order the simulator sees.
  ordertest::RecordingListener listener;
  // The cores in the blocks above are gone by now. Captured(0) asks for the very first order of
  // the test, so an order from either of them would appear here in place of the sentinel.
  auto core = LoggedOnCore(listener);
  auto sentinel = Futures();
  sentinel->SetData("SENTINEL");
  core->NewOrder(sentinel.get());
  EXPECT_EQ(Captured(0).data, "SENTINEL");
}

// ---- the roads ---------------------------------------------------------------------

std::vector<std::string> Statuses(const std::vector<Report>& reports) {
  // Joins the order status (tag 39) and the execution type (tag 150) of each report, so one
  // comparison checks both values and the order of arrival. A pending new is 1/1 and its confirm
  // 2/2.
  std::vector<std::string> s;
  for (const Report& r : reports) s.push_back(r.Get("39") + "/" + r.Get("150"));
  return s;
}

TEST_F(OrderRoad, FuturesNewOrderPendingConfirmPartialFillsFilled) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  // With this switch the fill that completes the order has status 8 instead of 7. Tests that leave
  // it off see 7 even for a complete fill.
  core->EnableFilledStatus = true;
  auto order = Futures();
  // DATA steers the simulator: FILLS=1/2 splits the 3 lots into a fill of 1 and a fill of 2. The
  // whole text must come back unchanged in the reports.
  order->SetData("FILLS=1/2;TMP");
  core->NewOrder(order.get());
  // The pending-new report is handed over inside NewOrder.
  const auto pending = listener.Reports();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].Get("39"), "1");
  EXPECT_EQ(pending[0].Get("150"), "1");
  EXPECT_EQ(pending[0].Get("NID"), std::to_string(order->GetNID()));
  // The clock's 17:05:09.123 cut to hundredths of a second, written without separators.
  EXPECT_EQ(pending[0].Get("60"), "17050912");
  EXPECT_EQ(pending[0].Get("55"), "FITX");

  // Four in all: the pending new already seen, the confirm and two fills.
  const auto reports = Reports(listener, 4);
  EXPECT_EQ(Statuses(reports), (std::vector<std::string>{"1/1", "2/2", "7/7", "8/8"}));
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].Get("NID"), std::to_string(order->GetNID()));
    EXPECT_EQ(reports[i].Get("AE"), "A1");
    EXPECT_EQ(reports[i].Get("DATA"), "FILLS=1/2;TMP");
    EXPECT_FALSE(reports[i].possDup);
  }
  EXPECT_EQ(reports[1].Get("55"), "FITX") << "the exchange symbol is translated back";
  EXPECT_EQ(reports[1].Get("44"), "9123.5");
  EXPECT_EQ(reports[2].Get("38"), "1");
  EXPECT_EQ(reports[3].Get("38"), "2");
  // After fills of 1 and 2 nothing is left of the 3 ordered, and the filled total in tag 14 is 1 +
  // 2 = 3.
  EXPECT_EQ(reports[3].Get("151"), "0");
  EXPECT_EQ(reports[3].Get("14"), "3");
}

TEST_F(OrderRoad, CancelAndReplaceAnsweredWithConfirmsAndChangeFills) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  auto order = Futures();
  // Without a fill the order stays open, so there is still something to replace and to cancel.
  order->SetData("NOFILL");
  core->NewOrder(order.get());
  auto reports = Reports(listener, 2);
  // The ID is known only from the confirm, because the new order itself went out with 00000. The
  // replace and the cancel below depend on it, hence the ASSERT that it is a real one.
  const std::string orderID = reports[1].Get("37");
  ASSERT_NE(orderID, "00000");

  TReplaceTradeNote replace;
  replace.SetMarket(0);
  replace.SetSymbol("FITX");
  replace.SetMaturityMonthYear("201103");
  replace.SetAccount("1234567");
  replace.SetOrderID(orderID.c_str());
  replace.SetOrderQty(2);
  replace.SetPrice(9124);
  core->ReplaceOrder(&replace);
  // A replace brings two reports, 3/3 and then 4/4, and no pending-new. The cancel further down
  // likewise brings 5/5 and 6/6.
  reports = Reports(listener, 4);
  EXPECT_EQ(Statuses(reports), (std::vector<std::string>{"1/1", "2/2", "3/3", "4/4"}));

  TCancelTradeNote cancel;
  cancel.SetMarket(0);
  cancel.SetSymbol("FITX");
  cancel.SetMaturityMonthYear("201103");
  cancel.SetAccount("1234567");
  cancel.SetOrderID(orderID.c_str());
  core->CancelOrder(&cancel);
  reports = Reports(listener, 6);
  EXPECT_EQ(Statuses(reports), (std::vector<std::string>{"1/1", "2/2", "3/3", "4/4", "5/5", "6/6"}));

  // A cancel of an order the gateway does not know.
  TCancelTradeNote unknown;
  unknown.SetMarket(0);
  unknown.SetSymbol("FITX");
  unknown.SetMaturityMonthYear("201103");
  unknown.SetAccount("1234567");
  unknown.SetOrderID("ZZ999");
  core->CancelOrder(&unknown);
  reports = Reports(listener, 7);
  EXPECT_EQ(reports[6].Get("39"), "11");
  // Tag 434 tells what was refused: 3 for this cancel, while a refused new order shows 1.
  EXPECT_EQ(reports[6].Get("434"), "3");
  EXPECT_EQ(reports[6].Get("58"), "No such order no.");
}

TEST_F(OrderRoad, StockOrdersOfTSEAndOTC) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  auto tse = Stock(2, 0);
  core->NewOrder(tse.get());
  auto reports = Reports(listener, 3);
  EXPECT_EQ(Statuses(reports), (std::vector<std::string>{"1/1", "2/2", "7/7"}));
  // Tag 167 carries the market number and tag 336 the trading session, both as set on the order.
  EXPECT_EQ(reports[1].Get("167"), "2");
  EXPECT_EQ(reports[1].Get("336"), "0");
  EXPECT_EQ(reports[2].Get("44"), "58.05");
  auto otc = Stock(3, 4);
  core->NewOrder(otc.get());
  reports = Reports(listener, 6);
  // Indexes go on from the first order's three reports: 3 is the second order's pending new, 4 its
  // confirm and 5 its fill.
  EXPECT_EQ(reports[4].Get("167"), "3");
  EXPECT_EQ(reports[4].Get("336"), "4");
  EXPECT_EQ(reports[4].Get("39"), "2");
  EXPECT_EQ(reports[5].Get("39"), "7");
  // The lending session's confirm is read with 4 decimals, its fill with the
  // 2 of the session its "EXCD" names: both show the order's price.
  EXPECT_EQ(reports[4].Get("PxD"), "4");
  EXPECT_EQ(reports[4].Get("44"), "58.05");
  EXPECT_EQ(reports[5].Get("PxD"), "2");
  EXPECT_EQ(reports[5].Get("44"), "58.05");
  // The session with four decimals on the other market: confirm and fill must both give back
  // 58.05, not a value 100 times too large or too small.
  auto tse4 = Stock(2, 4);
  core->NewOrder(tse4.get());
  reports = Reports(listener, 9);
  EXPECT_EQ(Statuses({reports[6], reports[7], reports[8]}), (std::vector<std::string>{"1/1", "2/2", "7/7"}));
  EXPECT_EQ(reports[7].Get("44"), "58.05");
  EXPECT_EQ(reports[8].Get("44"), "58.05");
}

TEST_F(OrderRoad, RefusalsWithTheirTexts) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  auto risky = Futures();
  risky->SetData("REFUSE=97/limit 5 lots");
  core->NewOrder(risky.get());
  // Two reports, not one: the refusal comes from the gateway side after the core has already
  // handed over the pending new.
  auto reports = Reports(listener, 2);
  EXPECT_EQ(reports[1].Get("39"), "11");
  EXPECT_EQ(reports[1].Get("434"), "1");
  EXPECT_EQ(reports[1].Get("58"), "Reject by risk manager(VantrelGateway)(limit 5 lots)");

  core->LockThisAE(true);
  // The order below may be sent only when the lock has reached the simulator; otherwise it could
  // be accepted and the test would fail now and then.
  ASSERT_TRUE(sim_->WaitCommands(2, kPatience));  // the logon and the lock
  auto locked = Futures();
  core->NewOrder(locked.get());
  reports = Reports(listener, 4);
  EXPECT_EQ(reports[3].Get("39"), "11");
  EXPECT_EQ(reports[3].Get("58"), "Account Executive locked(VantrelGateway)");

  // Switches the language of the texts for later reports. The lock is still in force, so the same
  // refusal comes again, now as Big5 bytes with the same ending.
  core->SetLanguage(1);
  auto again = Futures();
  core->NewOrder(again.get());
  reports = Reports(listener, 6);
  EXPECT_EQ(reports[5].Get("58"), "\xA6\xB9\xC0\xE7\xB7\x7E\xAD\xFB\xB3\x51\xC2\xEA\xA6\xED,\xA4\xA3\xAF\xE0\xA4\x55\xB3\xE6" "(VantrelGateway)");
}

TEST_F(OrderRoad, DuplicatesAndRecovery) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  auto order = Futures();
  // Makes the simulator send each answer twice. Both copies reach the listener; the core does not
  // drop the second but marks it as a possible duplicate.
  order->SetData("DUP");
  core->NewOrder(order.get());
  auto reports = Reports(listener, 5);  // pending new, confirm twice, fill twice
  EXPECT_EQ(Statuses(reports), (std::vector<std::string>{"1/1", "2/2", "2/2", "7/7", "7/7"}));
  EXPECT_FALSE(reports[1].possDup);
  EXPECT_TRUE(reports[2].possDup);
  EXPECT_FALSE(reports[3].possDup);
  EXPECT_TRUE(reports[4].possDup);
  auto tse = Stock(2, 0);
  core->NewOrder(tse.get());
  reports = Reports(listener, 8);

  // From here on the listener holds replays only, which makes the count below comparable.
  listener.Clear();
  core->Recover("000000", 2, 4);
  // Waits for the end-of-recovery event, not for a number of reports, because that event carries
  // the count and must come after the last replay.
  ASSERT_TRUE(PumpUntil([&] { return !listener.RecoverFinished().empty(); }, kPatience));
  const auto replays = listener.Reports();
  EXPECT_EQ(listener.RecoverFinished(), (std::vector<int>{static_cast<int>(replays.size())}))
      << "the count arrives after the last replay";
  // The futures order gives 4 and the stock order 2. Pending-new reports are not among them: the
  // core makes those itself, so the gateway has none to replay.
  ASSERT_EQ(replays.size(), 6u);  // futures confirm and fill (each sent twice), TSE confirm and fill
  for (const Report& r : replays) EXPECT_TRUE(r.possDup) << r.Get("17");

  const auto commands = sim_->Commands();
  ASSERT_FALSE(commands.empty());
  const gateway::BusMessage& recover = commands.back();
  // Compares the names in their order, so a field added, dropped or moved in the recovery request
  // shows up here.
  EXPECT_EQ(recover.Names(), (std::vector<std::string>{"CMD", "BEGINTIME", "TYPE", "MARKET", "CID", "ID", "ADMIN"}));
  EXPECT_EQ(recover.Int("CMD"), 10003);
  EXPECT_EQ(recover.Text("BEGINTIME"), "000000");
  EXPECT_EQ(recover.Int("TYPE"), 2);
  EXPECT_EQ(recover.Int("MARKET"), 4);
  EXPECT_EQ(recover.Int("CID"), core->ConnectionID());
  EXPECT_EQ(recover.Text("ID"), "A1");

  listener.Clear();
  // Type 1 and market 2 narrow the replay, where type 2 and market 4 above brought back both
  // orders with confirms and fills. The request gains an ENDTIME right after BEGINTIME.
  core->Recover2("000000", "235959", 1, 2);
  ASSERT_TRUE(PumpUntil([&] { return !listener.RecoverFinished().empty(); }, kPatience));
  EXPECT_EQ(listener.Reports().size(), 1u) << "the TSE fill only";
  EXPECT_EQ(sim_->Commands().back().Names(),
            (std::vector<std::string>{"CMD", "BEGINTIME", "ENDTIME", "TYPE", "MARKET", "CID", "ID", "ADMIN"}));
}

TEST_F(OrderRoad, QuotesAndQuoteRequestsAreAnswered) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  TQuoteMessage quote;
  quote.SetMarket(1);
  quote.SetSymbol("TXO09800C1");
  quote.SetAccount("1234567");
  quote.SetBidPrice(10.5);
  quote.SetAskPrice(11);
  quote.SetBidQty(5);
  quote.SetAskQty(6);
  core->Quote(&quote);
  // Checked before any pumping, which is when a new order would already have its pending-new
  // report.
  EXPECT_TRUE(listener.Reports().empty()) << "a quote gets no pending-new report";
  auto reports = Reports(listener, 1);
  EXPECT_EQ(reports[0].Get("39"), "9");
  // Both sides come back in one report, the price tag being numbered 1 for the bid and 2 for the
  // ask.
  EXPECT_EQ(reports[0].Get("566:1"), "10.5");
  EXPECT_EQ(reports[0].Get("566:2"), "11");
  EXPECT_EQ(reports[0].Get("54"), "1");

  TQuoteRequestMessage request;
  request.SetMarket(1);
  request.SetSymbol("TXO09800C1");
  core->QuoteRequest(&request);
  reports = Reports(listener, 2);
  EXPECT_EQ(reports[1].Get("39"), "12");
  // The one answer in these tests whose execution type, 13, differs from its order status, 12;
  // comparing only one of them would miss a mix-up.
  EXPECT_EQ(reports[1].Get("150"), "13");
}

TEST_F(OrderRoad, NewsRequestsAndTheirItems) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  TNewsMessage request;
  request.SetText("NEWS=3");
  request.SetHeadline("H1");
  core->NewsRequest(&request);
  // The ID is the connection ID times one million plus the day's counter, which starts at 0:
  // connection 7 would begin with 7000000. It is the first of the day only because AppName gave
  // this core counters of its own.
  EXPECT_EQ(request.GetID(), core->ConnectionID() * 1000000) << "the first news ID of the day";
  ASSERT_TRUE(PumpUntil([&] { return listener.News().size() >= 3; }, kPatience));
  const auto news = listener.News();
  // Stops here if the count is wrong, since the loop compares each item's index with its place in
  // the list. MIDX counts from 1.
  ASSERT_EQ(news.size(), 3u);
  for (size_t i = 0; i < news.size(); ++i) {
    EXPECT_EQ(news[i].at("NUID"), std::to_string(request.GetID()));
    EXPECT_EQ(news[i].at("MCNT"), "3");
    EXPECT_EQ(news[i].at("MIDX"), std::to_string(i + 1));
  }
  TNewsMessage chosen;
  // An ID set by the client is kept as it is, and the item comes back under it. No new number is
  // written into the message.
  chosen.SetID(77);
  chosen.SetText("NEWSBARE");
  core->NewsRequest(&chosen);
  EXPECT_EQ(chosen.GetID(), 77);
  ASSERT_TRUE(PumpUntil([&] { return listener.News().size() >= 4; }, kPatience));
  EXPECT_EQ(listener.News()[3].at("MCNT"), "1");
  EXPECT_EQ(listener.News()[3].at("NUID"), "77");
}

TEST_F(OrderRoad, PATSAnswersAreReadAndDiscarded) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  TNewTradeNote pats;
  pats.SetMarket(4);
  pats.SetSymbol("ES");
  pats.SetAccount("1234567");
  pats.SetOrderQty(1);
  core->NewOrder(&pats);
  EXPECT_TRUE(listener.Reports().empty()) << "no pending-new report for PATS";
  // The PATS fill must have been published before the sentinel goes out. Only then does the
  // sentinel's confirm prove that the PATS answers have passed through the core.
  ASSERT_TRUE(sim_->WaitPublishedMatching([](const gateway::BusMessage& m) { return m.subject == "FILL.PATS"; },
                                          kPatience));
  // Answers come back in order: once the sentinel's confirm is here, the PATS ones were handled.
  auto sentinel = Futures();
  sentinel->SetData("NOFILL");
  core->NewOrder(sentinel.get());
  const auto reports = Reports(listener, 2);
  EXPECT_EQ(Statuses(reports), (std::vector<std::string>{"1/1", "2/2"}));
  // A little more pumping, to catch a PATS report that might still come after the sentinel's
  // confirm.
  PumpFor(milliseconds(50));
  EXPECT_EQ(listener.Reports().size(), 2u);
}

TEST_F(OrderRoad, AnOrderSentFromInsideAnEventGetsItsPendingNewNested) {
  ordertest::RecordingListener listener;
  auto core = LoggedOnCore(listener);
  std::unique_ptr<TNewTradeNote> second;
  // Sends a second order from inside the handler of the first one's confirm. The order is stored
  // before NewOrder is called, so when its pending new enters this handler again, the null test
  // keeps it from sending once more.
  listener.onReport = [&](TBaseMessage* report) {
    if (second == nullptr && static_cast<TExecutionReportMessage*>(report)->GetOrderStatus() == 2) {
      second = Futures();
      // The second order is neither confirmed nor filled, so its pending new is the only report it
      // adds and the total is exactly three.
      second->SetData("NOCONFIRM;NOFILL");
      core->NewOrder(second.get());
    }
  };
  auto first = Futures();
  first->SetData("NOFILL");
  core->NewOrder(first.get());
  const auto reports = Reports(listener, 3);
  // The last 1/1 belongs to the second order and follows the confirm that triggered it, so the
  // listener had recorded the confirm before it called the handler.
  EXPECT_EQ(Statuses(reports), (std::vector<std::string>{"1/1", "2/2", "1/1"}));
  EXPECT_EQ(reports[2].Get("NID"), std::to_string(second->GetNID()));
}

}  // namespace
