// Confirms, fills, replays and news turned into events, without a bus: each
// message goes in through OnMessage as the bus client would hand it over,
// and a recording listener keeps what comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tree/MTree.h"
#include "messages/TExecutionReportMessage.h"
#include "messages/TNewTradeNote.h"
#include "orderconn/records/FuturesSymbolUtility.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/tests/OrderTestSupport.h"
#include "testing/fakebroker/BusTestSupport.h"

namespace {

using ordertest::Inbound;
using ordertest::LayoutRecord;
using ordertest::Report;
using ordertest::Tags;
using UFC::AnsiString;

// Decimal places by product code, in the INI form that LoadPriceDecimalLocators takes. Record
// prices are digits without a point, so with TXF=2 the price "912350" of TXFC1 is reported as
// "9123.5". Changing a number here changes the expected values of tags PxD, 44 and 566 in the
// tables below.
constexpr char kFutTable[] = "[FuturesProducts]\r\nTXF=2\r\nMXF=0\r\nGTF=3\r\n";
// TXO has one decimal, unlike the two of TXF, so a price read through the wrong market's table
// shows up: "125" must give 12.5 on options and would give 1.25 with two places.
constexpr char kOptTable[] = "[OptionProducts]\r\nTXO=1\r\n";

// NIDs of connection 5, by message type.
constexpr int32_t Nid(int type, int sequence = 3) { return sequence * 4096 + 5 * 8 + type; }

// Fills up with blanks on the right, as a short record is expected to be filled before it is
// reported in SRC. A text longer than length would be cut, since resize works both ways.
std::string Pad(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

// Fixture with one connection that never needs a bus. A test builds an Inbound, hands it over with
// Send and takes the outcome with Only or Count. Both empty the listener, so a case starts without
// the reports of the one before. The connection itself lives through the whole test, and with it
// the execution IDs seen, the language and the flags: a case that depends on one of these has to
// set it itself.
class ReportTest : public ::testing::Test {
 protected:
  // Record layouts and decimal tables are both loaded here because a confirm or fill needs them
  // together: the layout finds the price field, the table places its decimal point. A test that
  // loads other layouts later changes this connection alone, as a new one is made for each test.
  void SetUp() override {
    core_ = std::make_unique<UFC::TDunmarConnection>(nullptr, OrderconnResourceModule(), "RptTest", &listener_, 1);
    core_->LoadStandardLayouts(false);
    UFC::MTree tables;
    // The length comes from strlen and not sizeof, so the terminating zero does not become part of
    // the table text. The node names FUT and OPT tell the two tables apart.
    tables.Add(new UFC::MNode("FUT", UFC::MNode::kBytes, static_cast<int>(std::strlen(kFutTable)), kFutTable));
    tables.Add(new UFC::MNode("OPT", UFC::MNode::kBytes, static_cast<int>(std::strlen(kOptTable)), kOptTable));
    core_->LoadPriceDecimalLocators(&tables);
    core_->UseNewFuturesSymbol = true;  // symbols as received unless a test says otherwise
  }

  // Calls the handler on the test's own thread. The tests look at the listener as soon as this
  // returns, so they rely on reports being delivered before OnMessage comes back.
  void Send(const char* subject, Inbound& message) { core_->OnMessage(subject, "A1", message.Tree()); }

  // The one report a message gave; fails when there were none or several.
  Report Only() {
    // The reports are copied before Clear empties the listener. The count is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value. With no report the caller
    // gets an empty one, and its tag checks then run without reading past the end of the list.
    const auto reports = listener_.Reports();
    EXPECT_EQ(reports.size(), 1u);
    listener_.Clear();
    return reports.empty() ? Report{} : reports.front();
  }
  // Used where a message should be dropped, or where only its arrival matters. Clearing here keeps
  // one wrongly delivered report from being counted again in the next case.
  size_t Count() {
    const size_t n = listener_.Reports().size();
    listener_.Clear();
    return n;
  }

  // Checks just the tags listed, so a report may carry others without failing. The value
  // "<absent>" is a marker for a tag that must not be there at all. It goes through Has, which
  // keeps a missing tag apart from one with an empty value.
  static void ExpectTags(const Report& r, const Tags& expected, const std::string& label) {
    for (const auto& [tag, value] : expected) {
      if (value == "<absent>") {
        EXPECT_FALSE(r.Has(tag)) << label << ": tag " << tag << " = " << r.Get(tag);
      } else {
        EXPECT_EQ(r.Get(tag), value) << label << ": tag " << tag;
      }
    }
  }

  // The order of these members matters: C++ destroys them in reverse, so core_ goes first, while
  // the listener it holds a pointer to and the directory still exist.
  bustest::TempDir dir_;
  ordertest::RecordingListener listener_;
  std::unique_ptr<UFC::TDunmarConnection> core_;
};

// ---- futures and options confirms ---------------------------------------------

// A futures confirm (FUT_R020) with everything a gateway fills in.
std::string FutConfirm(const std::string& status, const std::string& seq = "00001234") {
  // The defaults are chosen so that conversions show: side S becomes 2 in tag 54, order type L
  // becomes 2 in tag 40, and time 010509 becomes 01050900 in tag 60. Status and Seq are the
  // parameters because they decide between accepted and refused and how the execution ID is built.
  return LayoutRecord(21002)
      .Set("MessageTime", "010509")
      .Set("StatusCode", status)
      .Set("BrokerID", "F999000")
      .Set("OrderID", "AB123")
      .Set("Account", "1234567")
      .Set("Symbol", "TXFC1")
      .Set("MaturityMonthYear", "201103")
      .Set("StrikePrice", "0")
      .Set("Side", "S")
      .Set("OrderType", "L")
      .Set("Price", "912350")
      .Set("Qty", "3")
      .Set("BeforeQty", "3")
      .Set("AfterQty", "3")
      .Set("Seq", seq)
      .Text();
}

// Characters 2 and 3 are the function code that FUT_R020 leaves undefined.
std::string WithFunctionCode(std::string record, const char* code) {
  // Two characters replace two, so the fields behind them stay at their places. A code of another
  // length would shift the whole record. The record is passed by value, which leaves the caller's
  // text unchanged for other cases.
  record.replace(2, 2, code);
  return record;
}

// The low three bits of the NID tell which request is answered: 1 new, 2 cancel, 3 replace, 4
// quote, 5 quote cancel, 6 quote request, 7 status. An accepted answer takes its status from that
// type. A refused one has 11 in tags 39 and 150, and the type decides tag 434 instead: 1 for a new
// order, 2 for a replace, 3 for a cancel, then 4 to 7 for types 4, 5, 7 and 6 as 4, 5, 6 and 7.
TEST_F(ReportTest, FuturesAndOptionsConfirmTable) {
  // Both sides are filled in. The single-side tags 54, 44 and 38 must then follow the bid, so 105
  // gives 10.5 with side 1, while the pair is kept in 566 and 685 with index 1 for the bid and 2
  // for the ask.
  const std::string quoteReply = LayoutRecord(22009)
                                     .Set("FunctionCode", "01")
                                     .Set("StatusCode", "00")
                                     .Set("OrderID", "Q0001")
                                     .Set("Symbol", "TXO09800C1")
                                     .Set("BidPrice", "105")
                                     .Set("AskPrice", "110")
                                     .Set("BidQty", "5")
                                     .Set("AskQty", "6")
                                     .Set("ProcessTime", "09000000")
                                     .Set("Seq", "77")
                                     .Text();
  // Without a bid the single-side tags fall back to the ask: side 2, price 11, quantity 6. The bid
  // entries are still reported, as 0 and not as absent.
  const std::string askOnlyQuote = LayoutRecord(22009)
                                       .Set("StatusCode", "00")
                                       .Set("Symbol", "TXO09800C1")
                                       .Set("AskPrice", "110")
                                       .Set("AskQty", "6")
                                       .Set("Seq", "78")
                                       .Text();
  const std::string quoteRequestReply =
      LayoutRecord(22007).Set("StatusCode", "00").Set("Symbol", "TXO09800C1").Set("Seq", "9").Text();
  const std::string optConfirm = LayoutRecord(22002)
                                     .Set("MessageTime", "093000")
                                     .Set("StatusCode", "00")
                                     .Set("OrderID", "OP001")
                                     .Set("Symbol", "TXO09800C1")
                                     .Set("Side", "B")
                                     .Set("OrderType", "M")
                                     .Set("Price", "125")
                                     .Set("Qty", "2")
                                     .Set("TimeInForce", "I")
                                     .Set("OpenOffsetFlag", "1")
                                     .Set("ProcessTime", "09300012")
                                     .Set("Seq", "5")
                                     .Text();
  // An accepted confirm has no text, so tag 58 must be missing and not merely empty.
  const char* kOrderStatusText = "<absent>";
  struct Case {
    const char* label;
    const char* subject;
    int32_t nid;
    std::string record;
    const char* msg;  // "MSG" node, null for none
    Tags expected;
  };
  // A std::string, so that "FUTC" + pbno in the table joins texts. With a plain character array
  // that expression would not compile.
  const std::string pbno = "P0001";
  // The execution ID shows which number was used. An accepted confirm takes Seq, as in FUTC,
  // P0001, 00001234. When Seq is zero or cut off, and on every refusal in this table, it takes the
  // NID in ten places: Nid(1) is 3 * 4096 + 40 + 1 = 12329, hence the five blanks before it. The
  // letter after the market is C for accepted and R for refused.
  const Case cases[] = {
      {"futures new accepted", "CONFIRM.FUT", Nid(1), FutConfirm("00"), nullptr,
       {{"39", "2"}, {"150", "2"}, {"17", "FUTC" + pbno + "00001234"}, {"167", "0"}, {"NID", std::to_string(Nid(1))},
        {"AE", "A1"}, {"DATA", "<absent>"}, {"PBNO", pbno}, {"PVC", "V1"}, {"336", "0"}, {"STATUSCODE", "00"},
        {"55", "TXFC1"}, {"PxD", "2"}, {"60", "01050900"}, {"BROKERID", "F999000"}, {"37", "AB123"},
        {"1", "1234567"}, {"44", "9123.5"}, {"38", "3"}, {"BFQTY", "3"}, {"AFQTY", "3"}, {"54", "2"}, {"40", "2"},
        {"59", "1"}, {"77", "0"}, {"200", "201103"}, {"434", "<absent>"}, {"58", kOrderStatusText}}},
      {"futures accepted 32", "CONFIRM.FUT", Nid(1), FutConfirm("32"), nullptr, {{"39", "2"}, {"150", "2"}}},
      {"futures cancel", "CONFIRM.FUT", Nid(2), FutConfirm("00"), nullptr, {{"39", "5"}, {"150", "5"}}},
      {"futures replace", "CONFIRM.FUT", Nid(3), FutConfirm("00"), nullptr, {{"39", "3"}, {"150", "3"}}},
      {"futures status request", "CONFIRM.FUT", Nid(7), FutConfirm("00"), nullptr, {{"39", "2"}, {"150", "12"}}},
      {"function code 05 wins over the NID", "CONFIRM.FUT", Nid(1), WithFunctionCode(FutConfirm("00"), "05"),
       nullptr, {{"39", "2"}, {"150", "12"}}},
      {"function code 05 on a NID of type 0", "CONFIRM.FUT", Nid(0), WithFunctionCode(FutConfirm("00"), "05"),
       nullptr, {{"39", "2"}, {"150", "12"}}},
      {"zero Seq takes the NID", "CONFIRM.FUT", Nid(1), FutConfirm("00", "00000000"), nullptr,
       {{"17", "FUTC" + pbno + "     " + std::to_string(Nid(1))}}},
      {"short record padded to 99", "CONFIRM.FUT", Nid(1), FutConfirm("00").substr(0, 60), nullptr,
       {{"SRC", Pad(FutConfirm("00").substr(0, 60), 99)},
        {"17", "FUTC" + pbno + "     " + std::to_string(Nid(1))},
        {"39", "2"}}},
      {"refused replace 05", "CONFIRM.FUT", Nid(3), FutConfirm("05"), nullptr,
       {{"39", "11"}, {"150", "11"}, {"434", "2"}, {"58", "No such order no."}, {"STATUSCODE", "05"},
        {"17", "FUTR" + pbno + "     " + std::to_string(Nid(3))}, {"60", "01050900"}, {"44", "9123.5"},
        {"38", "3"}, {"54", "2"}}},
      {"refused new 97 with MSG", "CONFIRM.FUT", Nid(1), FutConfirm("97"), "limit 5 lots",
       {{"434", "1"}, {"58", "Reject by risk manager(VantrelGateway)(limit 5 lots)"}}},
      {"refused cancel 16 (no text)", "CONFIRM.FUT", Nid(2), FutConfirm("16"), "ignored",
       {{"434", "3"}, {"58", "Exchange error code:16"}}},
      {"refused status request", "CONFIRM.FUT", Nid(7), FutConfirm("91"), nullptr,
       {{"434", "6"}, {"58", "Account Executive locked(VantrelGateway)"}}},
      {"quote reply bid side", "CONFIRM.OPT", Nid(4), quoteReply, nullptr,
       {{"39", "9"}, {"150", "9"}, {"54", "1"}, {"44", "10.5"}, {"38", "5"}, {"566:1", "10.5"}, {"566:2", "11"},
        {"685:1", "5"}, {"685:2", "6"}, {"PxD", "1"}, {"60", "09000000"}, {"37", "Q0001"},
        {"17", "OPTC" + pbno + "00000077"}}},
      {"quote reply ask only", "CONFIRM.OPT", Nid(4), askOnlyQuote, nullptr,
       {{"54", "2"}, {"44", "11"}, {"38", "6"}, {"566:1", "0"}, {"685:1", "0"}}},
      {"quote cancel reply", "CONFIRM.FUT", Nid(5), quoteReply, nullptr, {{"39", "5"}, {"150", "5"}}},
      {"refused quote", "CONFIRM.OPT", Nid(4), WithFunctionCode(askOnlyQuote, "01").replace(12, 2, "06"), nullptr,
       {{"39", "11"}, {"434", "4"}, {"54", "2"}}},
      {"refused quote with a bid", "CONFIRM.OPT", Nid(4), std::string(quoteReply).replace(12, 2, "06"), nullptr,
       {{"39", "11"}, {"434", "4"}, {"54", "1"}}},
      {"refused quote cancel", "CONFIRM.OPT", Nid(5), std::string(askOnlyQuote).replace(12, 2, "06"), nullptr,
       {{"39", "11"}, {"150", "11"}, {"434", "5"}, {"54", "2"}}},
      {"futures 31 is refused", "CONFIRM.FUT", Nid(1), FutConfirm("31"), nullptr,
       {{"39", "11"}, {"150", "11"}, {"434", "1"}, {"STATUSCODE", "31"},
        {"17", "FUTR" + pbno + "     " + std::to_string(Nid(1))}}},
      {"options 31 is refused", "CONFIRM.OPT", Nid(1), std::string(optConfirm).replace(12, 2, "31"), nullptr,
       {{"39", "11"}, {"434", "1"}, {"17", "OPTR" + pbno + "     " + std::to_string(Nid(1))}}},
      {"refused with a blank symbol keeps 2 decimals", "CONFIRM.OPT", Nid(1),
       LayoutRecord(22002).Set("StatusCode", "05").Set("Price", "125").Set("Qty", "2").Text(), nullptr,
       {{"39", "11"}, {"PxD", "2"}, {"44", "1.25"}, {"55", "<absent>"}}},
      {"quote request reply", "CONFIRM.OPT", Nid(6), quoteRequestReply, nullptr,
       {{"39", "12"}, {"150", "13"}, {"55", "TXO09800C1"}}},
      {"refused quote request", "CONFIRM.OPT", Nid(6),
       LayoutRecord(22007).Set("StatusCode", "99").Set("Symbol", "TXO").Text(), nullptr,
       {{"39", "11"}, {"434", "7"}, {"58", "Major error, call Dunmar"}}},
      {"options confirm", "CONFIRM.OPT", Nid(1), optConfirm, nullptr,
       {{"167", "1"}, {"PxD", "1"}, {"44", "12.5"}, {"40", "1"}, {"59", "2"}, {"77", "1"}, {"54", "1"},
        {"60", "09300012"}, {"17", "OPTC" + pbno + "00000005"}}},
  };
  // Many of these cases share PBNO and Seq and so give the same execution ID. Only still expects a
  // report for each: a repeated ID marks a report as a possible duplicate but does not suppress
  // it.
  for (const Case& c : cases) {
    Inbound m;
    m.Text("CONFIRM_ORDER", c.record).Int("NID", c.nid).Text("KEY", "A1").Text("PBNO", pbno).Text("PVC", "V1");
    // The node is left out altogether when the case has no text, as a missing MSG and an empty one
    // are different messages.
    if (c.msg != nullptr) m.Text("MSG", c.msg);
    Send(c.subject, m);
    ExpectTags(Only(), c.expected, c.label);
  }
}

TEST_F(ReportTest, AConfirmIsReadInTheLayoutItsSlotHoldsNow) {
  // A confirm's fields are looked up when its layout is loaded: a slot
  // loaded again with another layout reads the new one's places.
  Inbound first;
  // This confirm comes first on purpose. It makes the connection use the field places of the
  // original layout, so places remembered from it would show in the second half.
  first.Text("CONFIRM_ORDER", FutConfirm("00")).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P1");
  first.Text("PVC", "V1");
  Send("CONFIRM.FUT", first);
  ExpectTags(Only(), {{"37", "AB123"}, {"54", "2"}, {"38", "3"}, {"44", "9123.5"}, {"40", "2"}}, "futures layout");

  // Puts options layouts into the futures slots, with 22002 as the confirm layout. The subject
  // stays CONFIRM.FUT afterwards, so market and decimals remain those of futures: the ID still
  // starts with FUTC, and 912350 under TXFC1 is still 9123.5.
  core_->LoadFuturesLayouts(22001, 22002, 22003, 22004, 22005, 22010, "INI");
  // Order number, side, order type and quantity all differ from the first confirm. A value left
  // over or read from an old place therefore cannot pass for the right one.
  const std::string inOptionsLayout = LayoutRecord(22002)
                                          .Set("StatusCode", "00")
                                          .Set("OrderID", "OP001")
                                          .Set("Symbol", "TXFC1")
                                          .Set("Side", "B")
                                          .Set("OrderType", "M")
                                          .Set("Price", "912350")
                                          .Set("Qty", "2")
                                          .Set("TimeInForce", "I")
                                          .Set("OpenOffsetFlag", "1")
                                          .Set("ProcessTime", "09300012")
                                          .Set("Seq", "5")
                                          .Text();
  Inbound second;
  second.Text("CONFIRM_ORDER", inOptionsLayout).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P1");
  second.Text("PVC", "V1");
  Send("CONFIRM.FUT", second);
  ExpectTags(Only(),
             {{"37", "OP001"}, {"54", "1"}, {"38", "2"}, {"44", "9123.5"}, {"40", "1"}, {"59", "2"}, {"77", "1"},
              {"60", "09300012"}, {"55", "TXFC1"}, {"17", "FUTCP100000005"}},
             "options layout in the futures slot");
}

TEST_F(ReportTest, ConfirmExecIDsAsPrintfWritesThem) {
  // "%sC%s%10d" and "%sR%s%10d" over the ends of the NID range, an empty
  // PBNO and one longer than a formatted text may be (cut at 12287).
  const int32_t nids[] = {9, -7, INT32_MIN + 1, INT32_MAX - 6};
  // The long PBNO makes the untrimmed ID more than 13000 characters, so the cut at 12287 falls
  // inside the PBNO and the number behind it is lost entirely. The empty one puts the number
  // straight after the prefix.
  const std::string pbnos[] = {"", "P1", std::string(13000, 'p')};
  // All four NIDs have 1 in their low three bits, negative ones included: -7 ends in binary 001.
  // They are therefore all answers to a new order, and only the printed number varies.
  for (const int32_t nid : nids) {
    for (const std::string& pbno : pbnos) {
      for (const char* status : {"00", "05"}) {
        Inbound m;
        // Seq is all zeros so that the accepted confirm falls back to the NID as well. With a real
        // Seq the "00" half of this test would never print the NID.
        m.Text("CONFIRM_ORDER", FutConfirm(status, "00000000")).Int("NID", nid).Text("KEY", "A1");
        m.Text("PBNO", pbno).Text("PVC", "V1");
        Send("CONFIRM.FUT", m);
        // Ten is a minimum width: -2147483647 takes eleven characters and is not shortened.
        // Sixteen bytes hold that and the terminator.
        char number[16];
        std::snprintf(number, sizeof number, "%10d", nid);
        // The second status character alone tells the two apart here: "00" is accepted and gives
        // C, "05" is refused and gives R.
        std::string expected = std::string(status[1] == '0' ? "FUTC" : "FUTR") + pbno + number;
        // The min keeps resize from ever lengthening the text, which would append zero characters
        // to the short IDs.
        expected.resize(std::min<size_t>(expected.size(), 12287));
        const Report r = Only();
        EXPECT_EQ(r.Get("17"), expected) << nid << " " << pbno.size() << " " << status;
      }
    }
  }
}

// Each message differs from a deliverable confirm in one point, so a drop can be put down to that
// point. Nodes are checked for their type as well as their presence.
TEST_F(ReportTest, ConfirmsThatAreDropped) {
  const std::string record = FutConfirm("00");
  struct Case {
    const char* label;
    Inbound message;
  };
  std::vector<Case> cases;
  // A complete confirm apart from the NID. The cases below that lack a node or change its type are
  // written out, since they cannot be made from this one by adding to it.
  auto base = [&](int32_t nid) {
    Inbound m;
    m.Text("CONFIRM_ORDER", record).Int("NID", nid).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
    return m;
  };
  cases.push_back({"NID 0", base(0)});
  // Type 0 names no request, and this record has no function code to make up for it. The same NID
  // with function code 05 is delivered as a status answer in the confirm table above.
  cases.push_back({"NID of message type 0", base(Nid(0))});
  {
    Inbound m;
    m.Text("CONFIRM_ORDER", record).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P");
    cases.push_back({"no PVC", std::move(m)});
  }
  {
    Inbound m;
    // As an integer 41 would be 5 * 8 + 1, a new order of connection 5, and would be accepted. It
    // is the text type of the node that makes the message unusable.
    m.Text("CONFIRM_ORDER", record).Text("NID", "41").Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
    cases.push_back({"NID as text", std::move(m)});
  }
  {
    Inbound m;
    m.Int("CONFIRM_ORDER", 5).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
    cases.push_back({"record as an integer", std::move(m)});
  }
  // Counting clears the listener, so one case that wrongly delivers does not make the later ones
  // fail too.
  for (Case& c : cases) {
    Send("CONFIRM.FUT", c.message);
    EXPECT_EQ(Count(), 0u) << c.label;
  }
}

// Declared ahead because the next test needs stock confirms, while the definition stands with the
// stock tests further down.
std::string StockConfirm(int layout, const char* subSystem, const char* function, const char* status);

// The key is split at its first comma only: "A1,X1,Y" gives user A1 and data "X1,Y". A CKEY takes
// the place of KEY when it contains a comma. Without one it is ignored and KEY is used, as the
// NOCOMMA cases show.
TEST_F(ReportTest, KeyAndCKeySplit) {
  struct Case {
    const char* key;
    const char* ckey;  // null: none
    const char* subject;
    const char* ae;
    const char* data;
    bool special96 = false;  // the OTC report of sub-system code 96
  };
  const Case cases[] = {
      {"A1,X1", nullptr, "CONFIRM.FUT", "A1", "X1"},
      {"A1", nullptr, "CONFIRM.FUT", "A1", "<absent>"},
      {"A1,X1,Y", nullptr, "CONFIRM.FUT", "A1", "X1,Y"},
      {"A1", "B2,Z9", "CONFIRM.FUT", "B2", "Z9"},
      {"A1,X1", "NOCOMMA", "CONFIRM.FUT", "A1", "X1"},
      {"A1", "B2,Z9", "FILL.FUT", "B2", "Z9"},
      {"A1,X1", "B2,Z9", "FILL.TSE", "A1", "X1"},  // stock fills read KEY alone
      {"A1,X1", "B2,Z9", "CONFIRM.TSE", "B2", "Z9"},
      {"A1,X1", "B2,Z9", "CONFIRM.OTC", "B2", "Z9"},
      {"A1,X1", "NOCOMMA", "CONFIRM.OTC", "A1", "X1"},
      {"A1,X1", "B2,Z9", "CONFIRM.OTC", "A1", "X1", true},  // the code-96 report reads KEY alone
  };
  int seq = 1;
  for (const Case& c : cases) {
    Inbound m;
    const bool isFill = std::strncmp(c.subject, "FILL", 4) == 0;
    const bool tse = std::strcmp(c.subject, "FILL.TSE") == 0;
    // Starts from a futures record of the right kind, or a stock fill for FILL.TSE. The two lines
    // after it replace this record for stock confirms, since a futures layout could not be read
    // under those subjects.
    std::string record = isFill ? (tse ? LayoutRecord(23007).Set("Seq", std::to_string(seq)).Text()
                                       : LayoutRecord(21003).Set("RecordType", "1").Set("Seq", std::to_string(seq)).Text())
                                : FutConfirm("00", std::to_string(seq));
    if (std::strcmp(c.subject, "CONFIRM.TSE") == 0) record = StockConfirm(23004, "30", "01", "00");
    if (std::strcmp(c.subject, "CONFIRM.OTC") == 0)
      record = c.special96 ? "96" + std::string(30, '9') : StockConfirm(24004, "93", "01", "00");
    ++seq;
    // The record travels under a different node name for fills and confirms. It must agree with
    // the subject, or the handler finds no record and nothing is reported.
    m.Text(isFill ? "FILL_ORDER" : "CONFIRM_ORDER", record).Int("NID", Nid(1)).Text("KEY", c.key);
    m.Text("PBNO", "P").Text("PVC", "V");
    if (c.ckey != nullptr) m.Text("CKEY", c.ckey);
    Send(c.subject, m);
    const Report r = Only();
    EXPECT_EQ(r.Get("AE"), c.ae) << c.key << " / " << (c.ckey ? c.ckey : "-") << " on " << c.subject;
    EXPECT_EQ(r.Get("DATA"), c.data) << c.key << " / " << (c.ckey ? c.ckey : "-") << " on " << c.subject;
  }
}

// What the gateway sends reaches the debug log (and its echo on the standard
// output) with its control characters escaped: a received line end cannot
// forge a line, nor an escape sequence drive the terminal.
TEST_F(ReportTest, ReceivedBytesAreEscapedInTheDebugLog) {
  // Has to exist before the first Send, as only lines written while it is there can be inspected.
  bustest::LogCapture log;
  // Holds a line feed in front, an escape character in the middle and a carriage return at the
  // end, with a believable log line between them. Written raw, it would start a line of its own in
  // the log.
  const std::string forged = "\n01:02:03.004 A1 logon,CID:[1] Admin:[true] Key:[A11]\x1b[2J\r";
  Inbound confirm;
  // The text is appended behind the record's own fields, so the confirm is still read normally
  // while its whole text, tail included, goes to the log.
  confirm.Text("CONFIRM_ORDER", FutConfirm("00") + forged).Int("NID", Nid(1)).Text("KEY", "A1,X" + forged);
  confirm.Text("PBNO", "P" + forged).Text("PVC", "V" + forged).Text("CKEY", "B2,Z" + forged);
  Send("CONFIRM.FUT", confirm);
  Inbound fill;
  fill.Text("FILL_ORDER", LayoutRecord(23007).Set("Seq", "7").Text() + forged).Int("NID", Nid(1));
  fill.Text("KEY", "A1,X" + forged).Text("PBNO", "P" + forged).Text("PVC", "V" + forged);
  Send("FILL.TSE", fill);
  // The doubled backslashes stand for one in the log: each control character is expected as a
  // backslash, x and two upper-case hex digits. The printable characters must come through
  // unchanged.
  const std::string escaped = "\\x0A01:02:03.004 A1 logon,CID:[1] Admin:[true] Key:[A11]\\x1B[2J\\x0D";
  int shown = 0;
  // Two checks are needed. No line may contain a raw control character, and the escaped text must
  // be found the expected number of times. Without the count, a log that dropped the received text
  // would pass as well.
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << line;
    if (line.find(escaped) != std::string::npos) ++shown;
  }
  // CONFIRM, CKEY, PBNO, PVC; FILL, KEY, PBNO, PVC.
  EXPECT_EQ(shown, 8);
}

TEST_F(ReportTest, FuturesSymbolTranslatedBackUnlessTheNewSymbolsAreUsed) {
  UFC::FuturesSymbolUtility symbols;
  AnsiString product;
  AnsiString maturity;
  // The expected product is taken from the same utility and not written out, so the test ties tag
  // 55 to that translation whatever its rules are.
  symbols.FromExchangeSymbol("TXFC1", product, maturity);
  // Both settings are run on one connection, which also shows that the flag is read for each
  // message and not kept from an earlier one. Seq differs between the rounds so that the execution
  // IDs do too.
  for (bool useNew : {false, true}) {
    core_->UseNewFuturesSymbol = useNew;
    Inbound m;
    m.Text("CONFIRM_ORDER", FutConfirm("00", std::to_string(useNew ? 11 : 12))).Int("NID", Nid(1)).Text("KEY", "A1");
    m.Text("PBNO", "P").Text("PVC", "V");
    Send("CONFIRM.FUT", m);
    const Report r = Only();
    EXPECT_EQ(r.Get("55"), useNew ? std::string("TXFC1") : std::string(product.c_str())) << useNew;
    EXPECT_EQ(r.Get("200"), "201103") << "the record's maturity field replaces the translated one";
  }
}

// ---- TSE and OTC confirms ----------------------------------------------------

std::string StockConfirm(int layout, const char* subSystem, const char* function, const char* status) {
  // Sets the fields under test and leaves the rest to the layout's defaults. The price 5805 is
  // 58.05 at the two decimals of an ordinary stock report. The function code should fit the NID
  // type used with it: 01 new, 03 replace, 04 cancel, 05 status.
  LayoutRecord r(layout);
  r.Set("SubSystem", subSystem)
      .Set("FunctionCode", function)
      .Set("MessageType", "01")
      .Set("MessageTime", "101010")
      .Set("StatusCode", status)
      .Set("OrderID", "X0001")
      .Set("Account", "7654321")
      .Set("Symbol", "2330")
      .Set("Price", "5805")
      .Set("Qty", "2")
      .Set("Side", "B")
      .Set("BeforeQty", "2")
      .Set("AfterQty", "2");
  return r.Text();
}

// Stock answers use other status numbers than futures: a cancel gives 6 where futures give 5, and
// a replace 4 where futures give 3. Their execution ID has no Seq either. It joins PBNO, order
// number, function code and AfterQty in three digits: P1, X0001, 01 and 002 give TSECP1X000101002.
TEST_F(ReportTest, StockConfirmTable) {
  // Written out because StockConfirm leaves ExchangeCode and TSEOrderType unset. Their values 3
  // and 2 differ, so tags 20002 and 20001 cannot be swapped unnoticed.
  const std::string t020 = LayoutRecord(23004)
                               .Set("SubSystem", "30")
                               .Set("FunctionCode", "01")
                               .Set("StatusCode", "00")
                               .Set("OrderID", "X0001")
                               .Set("Account", "7654321")
                               .Set("Symbol", "2330")
                               .Set("Price", "5805")
                               .Set("Qty", "2")
                               .Set("Side", "B")
                               .Set("ExchangeCode", "3")
                               .Set("TSEOrderType", "2")
                               .Set("MessageTime", "101010")
                               .Set("AfterQty", "2")
                               .Text();
  struct Case {
    const char* label;
    const char* subject;
    int32_t nid;
    std::string record;
    Tags expected;
  };
  // The sub-system code decides the session in tag 336, and the session changes how the rest is
  // read. Code 31 gives session 4 with four decimals, so 123456 becomes 12.3456. Fields left out
  // take defaults: the odd lot case has no order number, and its ID holds 00000 there, then 01 and
  // 007. Code 96 on OTC gives a report without an execution type, identified by the NID.
  const Case cases[] = {
      {"TSE new", "CONFIRM.TSE", Nid(1), t020,
       {{"39", "2"}, {"150", "2"}, {"167", "2"}, {"336", "0"}, {"17", "TSECP1X000101002"}, {"20001", "2"},
        {"20002", "3"}, {"55", "2330"}, {"PxD", "2"}, {"44", "58.05"}, {"38", "2"}, {"54", "1"},
        {"60", "10101000"}, {"PHOST", "gw1"}, {"AFQTY", "2"}, {"59", "1"}, {"77", "0"}}},
      {"TSE cancel", "CONFIRM.TSE", Nid(2), StockConfirm(23004, "30", "04", "00"),
       {{"39", "6"}, {"150", "6"}, {"17", "TSECP1X000104002"}}},
      {"TSE replace", "CONFIRM.TSE", Nid(3), StockConfirm(23004, "30", "03", "00"), {{"39", "4"}, {"150", "4"}}},
      {"TSE status 31 accepted", "CONFIRM.TSE", Nid(1), StockConfirm(23004, "30", "01", "31"), {{"39", "2"}}},
      {"TSE odd lot", "CONFIRM.TSE", Nid(1), LayoutRecord(23005).Set("SubSystem", "40").Set("FunctionCode", "01")
                                                  .Set("StatusCode", "00").Set("TradeKind", "2").Set("AfterQty", "7").Text(),
       {{"336", "1"}, {"20002", "2"}, {"20001", "0"}, {"17", "TSECP10000001007"}}},
      {"TSE lending: 4 decimals", "CONFIRM.TSE", Nid(1), LayoutRecord(23011).Set("SubSystem", "31").Set("FunctionCode", "01")
                                                             .Set("StatusCode", "00").Set("Symbol", "2330").Set("Price", "123456").Text(),
       {{"336", "4"}, {"PxD", "4"}, {"44", "12.3456"}}},
      {"TSE status request", "CONFIRM.TSE", Nid(7), StockConfirm(23004, "30", "05", "00"),
       {{"39", "2"}, {"150", "12"}}},
      {"TSE refused status request", "CONFIRM.TSE", Nid(7), StockConfirm(23004, "30", "05", "08"),
       {{"39", "11"}, {"434", "6"}, {"STATUSCODE", "08"}}},
      {"OTC off-hour: its order type field is OrderType", "CONFIRM.OTC", Nid(1),
       LayoutRecord(24006).Set("SubSystem", "98").Set("FunctionCode", "01").Set("StatusCode", "00")
           .Set("OrderType", "2").Set("ExchangeCode", "1").Text(),
       {{"336", "2"}, {"20001", "0"}, {"40", "2"}, {"20002", "1"}}},
      {"OTC replace, session 6", "CONFIRM.OTC", Nid(3), LayoutRecord(24013).Set("SubSystem", "89").Set("FunctionCode", "03")
                                                             .Set("StatusCode", "00").Set("STK-SEQ-NO", "12").Text(),
       {{"336", "6"}, {"39", "4"}, {"EO", "12"}, {"20002", "0"}}},
      {"TSE refused cancel 05", "CONFIRM.TSE", Nid(2), StockConfirm(23004, "30", "04", "05"),
       {{"39", "11"}, {"150", "11"}, {"434", "3"}, {"58", "No such order no."}, {"STATUSCODE", "05"}}},
      {"OTC new under code 93", "CONFIRM.OTC", Nid(1), StockConfirm(24004, "93", "01", "00"),
       {{"167", "3"}, {"336", "0"}, {"17", "OTCCP1X000101002"}}},
      {"OTC special report 96", "CONFIRM.OTC", Nid(1), "96" + std::string(30, '9'),
       {{"39", "2"}, {"150", "<absent>"}, {"336", "7"}, {"167", "3"},
        {"17", "OTCCP1" + std::string("     ") + std::to_string(Nid(1))}, {"AE", "A1"}, {"PHOST", "gw1"}}},
  };
  for (const Case& c : cases) {
    Inbound m;
    m.Text("CONFIRM_ORDER", c.record).Int("NID", c.nid).Text("KEY", "A1").Text("PBNO", "P1").Text("PVC", "V");
    // PHOST is optional and sent with each case here, though only two of them look for it. The
    // dropped-confirm test below does without it.
    m.Text("PHOST", "gw1");
    Send(c.subject, m);
    ExpectTags(Only(), c.expected, c.label);
  }
}

TEST_F(ReportTest, StockConfirmsThatAreDropped) {
  // A record that would be delivered as it stands. The cases spoil it by its length, its first two
  // characters, the NID or the subject.
  const std::string full = StockConfirm(23004, "30", "01", "00");
  struct Case {
    const char* label;
    const char* subject;
    int32_t nid;
    std::string record;
  };
  // The status code occupies characters 12 and 13, so cutting at 12 removes it and at 13 leaves
  // half of it. Neither may be read as accepted through a default value. Code 96 is dropped on TSE
  // although OTC reports it, and code 70 is dropped although SessionOfSubSystem knows it.
  const Case cases[] = {
      {"TSE code 96", "CONFIRM.TSE", Nid(1), "96" + full.substr(2)},
      {"OTC code 70 (no auction layout)", "CONFIRM.OTC", Nid(1), "70" + full.substr(2)},
      {"quote reply on TSE", "CONFIRM.TSE", Nid(4), full},
      {"NID 0", "CONFIRM.TSE", 0, full},
      {"cut before the status code", "CONFIRM.TSE", Nid(1), full.substr(0, 12)},
      {"cut inside the status code", "CONFIRM.TSE", Nid(1), full.substr(0, 13)},
      {"cut before the order number", "CONFIRM.TSE", Nid(1), full.substr(0, 22)},
      {"cut before the function code", "CONFIRM.OTC", Nid(1), "93"},
      {"empty record", "CONFIRM.TSE", Nid(1), ""},
  };
  for (const Case& c : cases) {
    Inbound m;
    m.Text("CONFIRM_ORDER", c.record).Int("NID", c.nid).Text("KEY", "A1").Text("PBNO", "P1").Text("PVC", "V");
    Send(c.subject, m);
    EXPECT_EQ(Count(), 0u) << c.label;
  }
  // Long enough for the order number: its defaults past the end are fine.
  Inbound m;
  // Most of the fields are missing from these 25 characters. The limit for dropping is thus the
  // fields that identify the answer, not a complete record.
  m.Text("CONFIRM_ORDER", full.substr(0, 25)).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P1").Text("PVC", "V");
  Send("CONFIRM.TSE", m);
  EXPECT_EQ(Count(), 1u);
}

// Only the first two characters count, so "96ABC" is 7 like "96". Unknown codes and records
// shorter than two characters give 0, the same as the regular codes 30 and 93: a caller cannot
// tell from a 0 that the code was recognised.
TEST(SubSystemCodes, ChooseTheSession) {
  struct Case {
    const char* record;
    int session;
  };
  const Case cases[] = {{"30", 0}, {"93", 0}, {"40", 1}, {"94", 1}, {"32", 2}, {"98", 2}, {"70", 3}, {"31", 4},
                        {"90", 4}, {"41", 5}, {"97", 5}, {"42", 6}, {"89", 6}, {"96", 7}, {"11", 0}, {"", 0},
                        {"4", 0},  {"xx", 0}, {"96ABC", 7}};
  for (const Case& c : cases) EXPECT_EQ(UFC::TDunmarConnection::SessionOfSubSystem(c.record), c.session) << c.record;
}

// ---- fills -------------------------------------------------------------------------

std::string FutFill(const std::string& qty, const std::string& seq = "00000042") {
  // RecordType 1 is a plain execution. The quantity is a parameter because zero turns the report
  // from a fill into status 6, and Seq because it ends the execution ID: 00000042 with PBNO P2
  // gives FUTFP200000042.
  return LayoutRecord(21003)
      .Set("RecordType", "1")
      .Set("BrokerID", "F999000")
      .Set("OrderID", "AB123")
      .Set("Account", "1234567")
      .Set("Symbol", "TXFC1")
      .Set("MaturityMonthYear", "201103")
      .Set("Side", "B")
      .Set("OrderType", "L")
      .Set("Price", "995")
      .Set("Qty", qty)
      .Set("ProcessTime", "09010203")
      .Set("Seq", seq)
      .Text();
}

std::string ChangeFill(int layout, const char* status, const char* trans, const char* before, const char* after) {
  // Covers the two forms of a change record: kind 3 for layout 21004, kind 4 for the others used
  // here. It carries no quantity of its own; the report works it out as before minus after, so 10
  // and 4 give 6 in tag 38 and 4 in tag 151.
  return LayoutRecord(layout)
      .Set("RecordType", layout == 21004 ? "3" : "4")
      .Set("StatusCode", status)
      .Set("OrderID", "AB123")
      .Set("Symbol", "TXFC1")
      .Set("Side", "S")
      .Set("TransCode", trans)
      .Set("BeforeQty", before)
      .Set("AfterQty", after)
      .Set("Seq", "7")
      .Text();
}

// A 91-character extension record with the given leaves quantity.
std::string TmpExt(int leaves, char timeInForce = '3', char positionEffect = 'C') {
  // The fields add up to 91 only while each value fits its width, as these are minimum widths:
  // leaves must stay within 0 to 9999. Leaves sits at characters 22 to 25, the first 75 characters
  // end with the five digits 12345, and the price 9950 starts at character 75.
  char text[128];
  std::snprintf(text, sizeof text, "%010d%c%03d%04d%04d%04d%04d%012d%09d%09d%010d%05d%09d%c%c%c%04d", 55, 'K', 7, 1,
                3, leaves, 4, 123456, 90000001, 90000002, 42, 12345, 9950, '2', timeInForce, positionEffect, 38);
  // Guards the offsets the tests cut at. A value that outgrew its field would move every later one
  // and make the shortened records mean something else.
  EXPECT_EQ(std::strlen(text), 91u);
  return text;
}

TEST_F(ReportTest, FillTable) {
  // The second leg's side is neither B nor S and must come out as 2, the value for sell: only B
  // gives 1. Leg prices and the total price share the one decimal of TXO, so 125, 80 and 45 become
  // 12.5, 8 and 4.5.
  const std::string combination = LayoutRecord(22004)
                                      .Set("RecordType", "2")
                                      .Set("OrderID", "CB001")
                                      .Set("Symbol", "TXO09800C1/TXO")
                                      .Set("LegSymbol1", "TXO09800C1")
                                      .Set("LegSide1", "B")
                                      .Set("LegPrice1", "125")
                                      .Set("LegQty1", "1")
                                      .Set("LegSymbol2", "TXO09900C1")
                                      .Set("LegSide2", "X")
                                      .Set("LegPrice2", "80")
                                      .Set("LegQty2", "1")
                                      .Set("Side", "B")
                                      .Set("Price", "45")
                                      .Set("Qty", "1")
                                      .Set("Seq", "3")
                                      .Text();
  // Seq and RecNo differ so that they cannot be confused: Seq goes into the execution ID in six
  // digits, RecNo into RECNO in eight. EXCD is the character at offset 28, which the OTC case
  // overwrites to get session 0 where the 2 here gives session 1.
  const std::string tseFill = LayoutRecord(23007)
                                  .Set("Symbol", "2330")
                                  .Set("Qty", "1000")
                                  .Set("Price", "5805")
                                  .Set("ProcessTime", "10101010")
                                  .Set("EXCD", "2")
                                  .Set("Side", "S")
                                  .Set("OrderID", "X0001")
                                  .Set("Account", "7654321")
                                  .Set("TSEOrderType", "1")
                                  .Set("Seq", "123")
                                  .Set("RecNo", "99")
                                  .Text();
  struct Case {
    const char* label;
    const char* subject;
    std::string record;
    std::string ext;  // "TMPExt", empty for none
    Tags expected;
  };
  // For change records TransCode 3 means cancel (status 6) and 2 replace (status 4); another code
  // leaves tag 39 out. The extension record overrides or adds tags. Its order codes are
  // translated: time in force 3 gives 2, 4 gives 3, blank gives 1, and position C, D and O give 1,
  // 2 and 0. Its letter K is reported as the character's number, 75.
  const Case cases[] = {
      {"futures execution", "FILL.FUT", FutFill("3"), "",
       {{"38", "3"}, {"44", "9.95"}, {"39", "7"}, {"150", "7"}, {"17", "FUTFP200000042"}, {"167", "0"},
        {"336", "<absent>"}, {"54", "1"}, {"40", "2"}, {"37", "AB123"}, {"1", "1234567"}, {"BROKERID", "F999000"},
        {"60", "09010203"}, {"PxD", "2"}, {"55", "TXFC1"}, {"200", "201103"}, {"SRC", FutFill("3")}}},
      {"zero quantity", "FILL.FUT", FutFill("0"), "", {{"38", "0"}, {"39", "6"}, {"150", "6"}}},
      {"combination", "FILL.OPT", combination, "",
       {{"555", "2"}, {"600:1", "TXO09800C1"}, {"624:1", "1"}, {"566:1", "12.5"}, {"685:1", "1"},
        {"600:2", "TXO09900C1"}, {"624:2", "2"}, {"566:2", "8"}, {"685:2", "1"}, {"44", "4.5"}, {"39", "7"},
        {"17", "OPTFP200000003"}, {"167", "1"}}},
      {"futures cancel fill", "FILL.FUT", ChangeFill(21004, "00", "3", "10", "4"), "",
       {{"39", "6"}, {"150", "6"}, {"38", "6"}, {"151", "4"}, {"BFQTY", "10"}, {"AFQTY", "4"}, {"54", "2"}}},
      {"futures replace fill", "FILL.FUT", ChangeFill(21004, "00", "2", "10", "4"), "", {{"39", "4"}, {"150", "4"}}},
      {"change status 32", "FILL.FUT", ChangeFill(21004, "32", "3", "5", "0"), "", {{"39", "6"}, {"38", "5"}}},
      {"change with another TransCode", "FILL.FUT", ChangeFill(21004, "00", "9", "5", "0"), "", {{"39", "<absent>"}}},
      {"refused cancel fill", "FILL.FUT", ChangeFill(21004, "05", "3", "10", "4"), "",
       {{"39", "11"}, {"150", "11"}, {"434", "3"}, {"58", "No such order no."}, {"STATUSCODE", "05"}}},
      {"refused replace fill 97", "FILL.FUT", ChangeFill(21004, "97", "2", "10", "4"), "",
       {{"434", "2"}, {"58", "Reject by risk manager(VantrelGateway)(Dunmar Error)"}}},
      {"options-form change on futures", "FILL.FUT", ChangeFill(22010, "00", "3", "2", "0"), "",
       {{"39", "6"}, {"38", "2"}, {"151", "0"}}},
      {"options change", "FILL.OPT", ChangeFill(22005, "00", "2", "3", "1"), "", {{"39", "4"}, {"38", "2"}}},
      {"TSE fill, EXCD 2", "FILL.TSE", tseFill, "",
       {{"336", "1"}, {"17", "TSEFP2000123"}, {"RECNO", "00000099"}, {"20001", "1"}, {"38", "1000"},
        {"44", "58.05"}, {"54", "2"}, {"PHOST", "gw1"}, {"167", "2"}}},
      {"OTC fill, EXCD 0", "FILL.OTC", std::string(tseFill).replace(28, 1, "0"), "",
       {{"336", "0"}, {"17", "OTCFP2000123"}, {"167", "3"}}},
      {"extension record", "FILL.FUT", FutFill("1"), TmpExt(2),
       {{"TMPEx", TmpExt(2)}, {"SREQ", "55"}, {"15T", "75"}, {"TMPSC", "7"}, {"14", "3"}, {"151", "2"},
        {"AFQTY", "2"}, {"BFQTY", "4"}, {"6:S", "123456"}, {"52", "090000001"}, {"60", "090000002"},
        {"UID", "42"}, {"TMPBkID", "12345"}, {"31", "99.5"}, {"40", "2"}, {"59", "2"}, {"77", "1"},
        {"T38", "38"}, {"39", "7"}}},
      {"leaves 0 without the filled status", "FILL.FUT", FutFill("1"), TmpExt(0), {{"39", "7"}, {"150", "7"}}},
      {"extension time in force 4", "FILL.FUT", FutFill("1"), TmpExt(2, '4', '9'), {{"59", "3"}, {"77", "9"}}},
      {"extension time in force 8", "FILL.FUT", FutFill("1"), TmpExt(2, '8', 'D'), {{"59", "8"}, {"77", "2"}}},
      {"extension time in force blank", "FILL.FUT", FutFill("1"), TmpExt(2, ' ', 'O'), {{"59", "1"}, {"77", "0"}}},
      {"extension of 80 characters", "FILL.FUT", FutFill("1"), TmpExt(2).substr(0, 80),
       {{"TMPEx", TmpExt(2).substr(0, 80)}, {"UID", "42"}, {"TMPBkID", "12345"}, {"151", "2"}, {"31", "0"},
        {"59", "1"}, {"77", "0"}, {"T38", "0"}}},
      // Characters 75 to 90 are read only from a whole record of 91.
      {"extension of 90 characters", "FILL.FUT", FutFill("1"), TmpExt(2).substr(0, 90),
       {{"UID", "42"}, {"151", "2"}, {"31", "0"}, {"40", "0"}, {"59", "1"}, {"77", "0"}, {"T38", "0"}}},
  };
  for (const Case& c : cases) {
    Inbound m;
    m.Text("FILL_ORDER", c.record).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P2").Text("PVC", "V2");
    m.Text("PHOST", "gw1");
    // Left out when empty, as an empty extension node is a case of its own and is tested
    // separately below.
    if (!c.ext.empty()) m.Text("TMPExt", c.ext);
    Send(c.subject, m);
    ExpectTags(Only(), c.expected, c.label);
  }
}

// Status 8 needs four things at once: EnableFilledStatus on, an extension record that is long
// enough, leaves of 0 in it, and a quantity that is not zero. Each case takes away one of them, or
// changes what a zero quantity means through SendFillZeroQty.
TEST_F(ReportTest, FillFlagsAndTheExtensionRecord) {
  struct Case {
    const char* label;
    bool sendZero;
    bool filledStatus;
    std::string qty;
    std::string ext;  // empty: none
    const char* status;
  };
  // The record cut to 74 characters still contains leaves at 22 to 25. It is the length alone that
  // keeps it from being promoted, so a partly received record is not trusted to say that an order
  // is filled.
  const Case cases[] = {
      {"zero quantity", false, false, "0", "", "6"},
      {"zero quantity sent as a fill", true, false, "0", "", "7"},
      {"leaves 0, filled status off", false, false, "1", TmpExt(0), "7"},
      {"leaves 0, filled status on", false, true, "1", TmpExt(0), "8"},
      {"leaves 2, filled status on", false, true, "1", TmpExt(2), "7"},
      {"short extension never promotes", false, true, "1", TmpExt(0).substr(0, 74), "7"},
      {"extension of 10 never promotes", false, true, "1", TmpExt(0).substr(0, 10), "7"},
      {"empty extension never promotes", false, true, "1", "", "7"},
      {"zero quantity with leaves 0 stays 6", false, true, "0", TmpExt(0), "6"},
  };
  int seq = 100;
  for (const Case& c : cases) {
    // Both flags are set for each case, since the connection is shared and would otherwise keep
    // the values of the case before.
    core_->SendFillZeroQty = c.sendZero;
    core_->EnableFilledStatus = c.filledStatus;
    Inbound m;
    m.Text("FILL_ORDER", FutFill(c.qty, std::to_string(seq++))).Int("NID", Nid(1)).Text("KEY", "A1");
    m.Text("PBNO", "P").Text("PVC", "V");
    // The label matters here: one that begins with "empty" sends the TMPExt node with no text,
    // while other cases with an empty ext send no node. Rewording that label would change what is
    // tested.
    if (!c.ext.empty() || std::string(c.label).rfind("empty", 0) == 0) m.Text("TMPExt", c.ext);
    Send("FILL.FUT", m);
    const Report r = Only();
    EXPECT_EQ(r.Get("39"), c.status) << c.label;
    EXPECT_EQ(r.Get("150"), c.status) << c.label;
  }
}

// The report number can come from two places. RPTSEQ is used when it stands alone; once an
// extension record is present, its own first field, 55, wins over the 9.
TEST_F(ReportTest, ReportSequenceOnlyWithoutAnExtensionRecord) {
  Inbound a;
  a.Text("FILL_ORDER", FutFill("1", "201")).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
  a.Int("RPTSEQ", 9);
  Send("FILL.FUT", a);
  EXPECT_EQ(Only().Get("SREQ"), "9");
  Inbound b;
  b.Text("FILL_ORDER", FutFill("1", "202")).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
  b.Int("RPTSEQ", 9).Text("TMPExt", TmpExt(1));
  Send("FILL.FUT", b);
  EXPECT_EQ(Only().Get("SREQ"), "55");
}

TEST_F(ReportTest, FillsThatAreDropped) {
  const std::string tse = LayoutRecord(23007).Set("Seq", "1").Set("RecNo", "1").Text();
  struct Case {
    const char* label;
    const char* subject;
    std::string record;
  };
  // The first two cases change only the leading character, which tells the kind of a futures or
  // options record. In the others the record ends before the numbers that identify the fill: the
  // futures Seq starts at character 69 and is still incomplete at 76. Reported with a default
  // number, such fills would share one execution ID.
  const Case cases[] = {
      {"kind 5", "FILL.FUT", "5" + FutFill("1").substr(1)},
      {"kind 0", "FILL.OPT", "0" + FutFill("1").substr(1)},
      {"empty record", "FILL.FUT", ""},
      {"cut before Seq", "FILL.FUT", FutFill("1").substr(0, 69)},
      {"cut inside Seq", "FILL.FUT", FutFill("1").substr(0, 76)},
      {"change cut before Seq", "FILL.FUT", ChangeFill(21004, "00", "3", "10", "4").substr(0, 60)},
      {"TSE cut before RecNo", "FILL.TSE", tse.substr(0, 55)},
      {"TSE cut before Seq", "FILL.OTC", tse.substr(0, 40)},
  };
  for (const Case& c : cases) {
    Inbound m;
    m.Text("FILL_ORDER", c.record).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
    Send(c.subject, m);
    EXPECT_EQ(Count(), 0u) << c.label;
  }
  // A TSE fill is read whatever its first character; NID 0 is accepted for fills.
  Inbound m;
  // Two conditions that would drop other messages are combined here. The leading 9 would be an
  // unknown kind on futures, and NID 0 drops a confirm.
  m.Text("FILL_ORDER", "9" + tse.substr(1)).Int("NID", 0).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
  Send("FILL.TSE", m);
  EXPECT_EQ(Count(), 1u);
}

// ---- duplicates ---------------------------------------------------------------

TEST_F(ReportTest, DuplicatesPerMarketAndAfterConnect) {
  // Each helper sends the same message every time it is called and returns the duplicate mark of
  // its report. The order of the calls below is therefore part of the test: the first call for a
  // market registers the ID, the second finds it.
  auto fut = [&] {
    Inbound m;
    m.Text("FILL_ORDER", FutFill("1", "500")).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
    Send("FILL.FUT", m);
    return Only().possDup;
  };
  auto futConfirm = [&] {
    Inbound m;
    m.Text("CONFIRM_ORDER", FutConfirm("00", "500")).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P");
    m.Text("PVC", "V");
    Send("CONFIRM.FUT", m);
    return Only().possDup;
  };
  // Seq 500 is used in all markets, so that only the prefix or the separate sets can keep the IDs
  // apart.
  auto opt = [&] {
    Inbound m;
    m.Text("FILL_ORDER", LayoutRecord(22003).Set("RecordType", "1").Set("Symbol", "TXO").Set("Qty", "1").Set("Seq", "500").Text());
    m.Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
    Send("FILL.OPT", m);
    return Only().possDup;
  };
  auto stock = [&](const char* subject) {
    Inbound m;
    m.Text("FILL_ORDER", LayoutRecord(23007).Set("Seq", "500").Set("RecNo", "1").Text()).Int("NID", Nid(1));
    m.Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
    Send(subject, m);
    return Only().possDup;
  };
  auto tse = [&] { return stock("FILL.TSE"); };
  auto otc = [&] { return stock("FILL.OTC"); };
  // The calls of different markets are interleaved, so a set shared by them or reset by another
  // market's traffic would be noticed.
  EXPECT_FALSE(fut());
  EXPECT_TRUE(fut());
  EXPECT_FALSE(futConfirm()) << "confirm and fill IDs differ by their prefixes";
  EXPECT_TRUE(futConfirm());
  EXPECT_FALSE(tse());
  EXPECT_TRUE(tse());
  EXPECT_FALSE(opt());
  EXPECT_TRUE(opt());
  EXPECT_FALSE(otc());
  EXPECT_TRUE(otc());

  // A replay is checked against the same set.
  core_->Logon(100, "A1", "pw", "1234567", 2);  // sets the user; no bus, so no reply
  Inbound replay;
  // MARKET 0 and TYPE 1 route this to the futures fill handler, with the record and PBNO of the
  // fut helper. The execution ID is the same again, so the replay of a fill already delivered live
  // is marked.
  replay.Int("MARKET", 0).Int("TYPE", 1).Text("FILL_ORDER", FutFill("1", "500")).Int("NID", Nid(1));
  replay.Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
  Send("RECOVER", replay);
  EXPECT_TRUE(Only().possDup);

  // Connect (to a port where nobody listens) empties futures and options only.
  core_->Connect("127.0.0.1", 1);
  EXPECT_FALSE(fut());
  EXPECT_FALSE(opt());
  // These stay true because the stock sets outlive a connect. Stock fills replayed after a
  // reconnect are therefore still recognised, whereas futures and options start afresh.
  EXPECT_TRUE(tse());
  EXPECT_TRUE(otc());
}

TEST_F(ReportTest, TheDuplicateCheckHoldsItsMarketsLockAgainstAnotherThread) {
  // Large enough that the two threads overlap for a good part of the run. With few keys one thread
  // could finish before the other had begun.
  constexpr int kKeys = 3000;
  std::atomic<int> ready{0};
  std::atomic<int> firsts{0};
  auto deliver = [&] {
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();  // both at once
    // Both threads present the same keys in the same order, so they meet on the same ID as often
    // as possible.
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "FUTFP" + std::to_string(i);
      // IsDuplicate both looks an ID up and registers it. If these were two separate steps without
      // a lock around them, both threads could be told that a key is new, and firsts would exceed
      // kKeys.
      if (!core_->IsDuplicate(0, AnsiString(key.c_str()))) ++firsts;
    }
  };
  std::thread a(deliver);
  std::thread b(deliver);
  a.join();
  b.join();
  // Read after both joins, so no increment is outstanding. A higher count means an ID was new
  // twice, a lower one that a new ID was taken for a duplicate.
  EXPECT_EQ(firsts.load(), kKeys) << "each execution ID is new exactly once";
}

// ---- recovery routing -----------------------------------------------------------

TEST_F(ReportTest, RecoverRoutesByMarketAndType) {
  core_->Logon(100, "A1", "pw", "1234567", 2);  // sets the user; no bus, so no reply
  struct Case {
    const char* label;
    int market;  // -1: none
    int type;    // -1: none
    const char* key;
    std::string record;
    const char* node;
    const char* expectMarket;  // null: no report
  };
  const std::string tse = LayoutRecord(23007).Set("Seq", "600").Set("RecNo", "1").Text();
  const std::string tseConfirm = StockConfirm(23004, "30", "01", "00");
  // TYPE 0 is a confirm and other values are fills, as the 7 shows. The user is compared with the
  // part of the key before the comma, as a whole: A11 only begins with A1, and "A,1" belongs to
  // user A, though it would read A1 without its comma. Neither may reach the user A1.
  const Case cases[] = {
      {"TSE fill", 2, 1, "A1", tse, "FILL_ORDER", "2"},
      {"TSE fill, any other TYPE", 2, 7, "A1", LayoutRecord(23007).Set("Seq", "601").Set("RecNo", "1").Text(),
       "FILL_ORDER", "2"},
      {"TSE confirm", 2, 0, "A1,D", tseConfirm, "CONFIRM_ORDER", "2"},
      {"futures confirm", 0, 0, "A1", FutConfirm("00", "601"), "CONFIRM_ORDER", "0"},
      {"options fill", 1, 1, "A1", LayoutRecord(22003).Set("RecordType", "1").Set("Seq", "601").Text(), "FILL_ORDER",
       "1"},
      {"OTC fill", 3, 1, "A1", LayoutRecord(24007).Set("Seq", "601").Set("RecNo", "1").Text(), "FILL_ORDER", "3"},
      {"PATS market ignored", 4, 1, "A1", tse, "FILL_ORDER", nullptr},
      {"market 9 ignored", 9, 0, "A1", tse, "FILL_ORDER", nullptr},
      {"no MARKET", -1, 1, "A1", tse, "FILL_ORDER", nullptr},
      {"no TYPE", 2, -1, "A1", tse, "FILL_ORDER", nullptr},
      {"another user's report", 2, 1, "A11", LayoutRecord(23007).Set("Seq", "602").Set("RecNo", "1").Text(),
       "FILL_ORDER", nullptr},
      {"another user's report with DATA", 2, 1, "A,1", LayoutRecord(23007).Set("Seq", "603").Set("RecNo", "1").Text(),
       "FILL_ORDER", nullptr},
  };
  for (const Case& c : cases) {
    Inbound m;
    // A negative value means no node at all. Sending -1 instead would test an unknown market and
    // not a missing one.
    if (c.market >= 0) m.Int("MARKET", c.market);
    if (c.type >= 0) m.Int("TYPE", c.type);
    m.Text(c.node, c.record).Int("NID", Nid(1)).Text("KEY", c.key).Text("PBNO", "P").Text("PVC", "V");
    Send("RECOVER", m);
    const auto reports = listener_.Reports();
    listener_.Clear();
    if (c.expectMarket == nullptr) {
      EXPECT_TRUE(reports.empty()) << c.label;
    } else {
      // ASSERT stops the test here, because the next line reads the first report and there may be
      // none.
      ASSERT_EQ(reports.size(), 1u) << c.label;
      EXPECT_EQ(reports[0].Get("167"), c.expectMarket) << c.label;
    }
  }
  // MARKET as text is no MARKET.
  Inbound text;
  // The text "2" would be the TSE market if it were converted. A node of the wrong type has to
  // count as missing, as it does for the NID of a confirm.
  text.Text("MARKET", "2").Int("TYPE", 1).Text("FILL_ORDER", tse).Int("NID", 1).Text("KEY", "A1");
  text.Text("PBNO", "P").Text("PVC", "V");
  Send("RECOVER", text);
  EXPECT_EQ(Count(), 0u);

  // An administrator takes every user's replays.
  core_->Administrator = 1;
  Inbound other;
  // Same key A11 that was refused above, with a fresh Seq. Only the Administrator setting has
  // changed, and tag AE must still name the user the replay belongs to.
  other.Int("MARKET", 2).Int("TYPE", 1).Text("FILL_ORDER", LayoutRecord(23007).Set("Seq", "604").Set("RecNo", "1").Text());
  other.Int("NID", Nid(1)).Text("KEY", "A11").Text("PBNO", "P").Text("PVC", "V");
  Send("RECOVER", other);
  EXPECT_EQ(Only().Get("AE"), "A11");
}

// ---- news -------------------------------------------------------------------------

TEST_F(ReportTest, NewsResponses) {
  // DATA, FUNC and a numeric UID are required: without one of them no news is delivered. COUNT and
  // INDEX are optional and default to 1, which makes a message without them part one of one.
  struct Case {
    const char* label;
    Inbound message;
    Tags expected;  // empty: no news
  };
  std::vector<Case> cases;
  {
    Inbound m;
    m.Text("DATA", "body").Text("FUNC", "HEAD").Int("UID", 3000001);
    cases.push_back({"defaults", std::move(m), {{"58", "body"}, {"148", "HEAD"}, {"NUID", "3000001"}, {"MCNT", "1"}, {"MIDX", "1"}}});
  }
  {
    Inbound m;
    m.Text("DATA", "part").Text("FUNC", "H").Int("UID", 7).Int("COUNT", 3).Int("INDEX", 2);
    cases.push_back({"parts", std::move(m), {{"MCNT", "3"}, {"MIDX", "2"}}});
  }
  {
    Inbound m;
    // An optional node of the wrong type falls back to its default and the news is still
    // delivered, unlike UID, whose wrong type drops the message.
    m.Text("DATA", "x").Text("FUNC", "H").Int("UID", 7).Text("COUNT", "3");
    cases.push_back({"COUNT of another type counts as absent", std::move(m), {{"MCNT", "1"}}});
  }
  {
    Inbound m;
    m.Text("FUNC", "H").Int("UID", 7);
    cases.push_back({"no DATA", std::move(m), {}});
  }
  {
    Inbound m;
    m.Text("DATA", "x").Int("UID", 7);
    cases.push_back({"no FUNC", std::move(m), {}});
  }
  {
    Inbound m;
    m.Text("DATA", "x").Text("FUNC", "H").Text("UID", "7");
    cases.push_back({"UID as text", std::move(m), {}});
  }
  for (Case& c : cases) {
    // Sent without the helper because news goes to its own list in the listener, which Only and
    // Count do not look at.
    core_->OnMessage("NEWS.RESPONSE", "A1", c.message.Tree());
    const auto news = listener_.News();
    listener_.Clear();
    if (c.expected.empty()) {
      EXPECT_TRUE(news.empty()) << c.label;
      continue;
    }
    ASSERT_EQ(news.size(), 1u) << c.label;
    for (const auto& [tag, value] : c.expected) {
      // Looked up with find, as the news is constant here and a missing tag has to fail the check
      // and not be created empty.
      auto it = news[0].find(tag);
      EXPECT_TRUE(it != news[0].end() && it->second == value) << c.label << ": " << tag;
    }
  }
}

// ---- error texts -------------------------------------------------------------------

TEST_F(ReportTest, ExchangeErrorTexts) {
  struct Case {
    int language;
    int responseTo;
    const char* code;
    const char* extra;
    std::string text;
  };
  // The extra text is used by code 97 alone, in brackets that stay even when it is empty. A code
  // without a text of its own is shown as received. Codes are compared as text: "5" is not "05"
  // and gets the general message. The entries for language 1 are raw bytes and must not be
  // re-encoded when this source is saved.
  const Case cases[] = {
      {0, 2, "05", "", "No such order no."},
      {0, 1, "97", "M", "Reject by risk manager(VantrelGateway)(M)"},
      {0, 1, "97", "", "Reject by risk manager(VantrelGateway)()"},
      {0, 3, "91", "ignored", "Account Executive locked(VantrelGateway)"},
      {0, 3, "16", "x", "Exchange error code:16"},
      {0, 3, "", "x", "Exchange error code:"},
      {0, 7, "5", "", "Exchange error code:5"},
      {1, 2, "05", "", "\xB5\x4C\xA6\xB9\xA9\x65\xB0\x55\xAE\xD1\xB8\xB9"},
      {1, 1, "97", "M", "\xC0\xCB\xAE\xD6\xB5\x7B\xA6\xA1\xBB\xE9\xA6\x5E.(M)"},
  };
  for (const Case& c : cases) {
    // Set for every case, since the language stays with the connection until it is changed.
    core_->SetLanguage(c.language);
    TExecutionReportMessage report;
    // Fills in the given report without sending it, so the result is read from the report itself
    // and the listener is not involved.
    core_->SetExchangeError(c.responseTo, c.code, c.extra, &report);
    EXPECT_EQ(report.GetOrderStatus(), 11);
    EXPECT_EQ(report.GetExecType(), 11);
    EXPECT_EQ(report.GetCxlRejResponseTo(), c.responseTo);
    EXPECT_EQ(UFC::SafeStr(report.GetText()), c.text) << c.code << " language " << c.language;
  }
}

// ---- PATS -------------------------------------------------------------------------

TEST_F(ReportTest, PATSReportsAreReadAndDiscarded) {
  // Bodies range from complete to empty, with missing fields, an unknown side and the three kinds
  // of ct. None may give a report, and none may upset the reading of name=value pairs.
  const char* bodies[] = {
      "cd=0000|oty=LMT|ct=0|oid=P1|bs=B|fcm=F|acc=1|exh=X|sym=ES|mmy=201103|qty=1|px=1.5|",
      "cd=0001|oty=CXL|ct=1|oid=P1|bs=S|",
      "cd=0000|oty=UPD|ct=2|oid=P1|bs=S|",
      "cd=0000|",
      "",
      "oty=LMT|ct=0|oid=P1|bs=X|",
      "cd=0000|oty=MKT|ct=0|oid=P1|bs=B|qty=2|cqty=2|px=3|clx=Y|",
  };
  // Every body goes through both the confirm and the fill path. The first letter of the subject
  // picks the node name that belongs to it.
  for (const char* body : bodies) {
    for (const char* subject : {"CONFIRM.PATS", "FILL.PATS"}) {
      Inbound m;
      m.Text(subject[0] == 'C' ? "CONFIRM_ORDER" : "FILL_ORDER", body).Int("NID", Nid(1)).Text("KEY", "A1,D");
      Send(subject, m);
      EXPECT_EQ(Count(), 0u) << subject << " " << body;
    }
  }
}

// ---- the pending-new report and the message time --------------------------------

TEST_F(ReportTest, PendingNewReportOfAnOrder) {
  // A fixed clock makes tag 60 predictable. 09:08:07.654 is written as 090807654 and cut to eight
  // characters, so hundredths remain: 09080765.
  core_->SetClock([] { return ordertest::FixedTime(2026, 12, 18, 9, 8, 7, 654); });
  TNewTradeNote order;
  order.SetMarket(2);
  order.SetAccount("7654321");
  order.SetBrokerID("7001");
  order.SetSymbol("2330");
  order.SetNID(4137);
  order.SetOrderID("X0001");
  order.SetPositionEffect(1);
  order.SetTSEOrderType("2");
  core_->ReportPendingNew(&order);
  ExpectTags(Only(),
             {{"39", "1"}, {"150", "1"}, {"1", "7654321"}, {"BROKERID", "7001"}, {"55", "2330"}, {"167", "2"},
              {"NID", "4137"}, {"37", "X0001"}, {"77", "1"}, {"60", "09080765"}, {"20001", "2"}, {"35", "8"},
              {"17", "<absent>"}},
             "pending new");
  // An order with nothing set must still be reportable. Order number, order type and NID have
  // defaults that are sent, while an unset broker is left out.
  TNewTradeNote bare;
  core_->ReportPendingNew(&bare);
  ExpectTags(Only(), {{"37", "00000"}, {"20001", "0"}, {"BROKERID", "<absent>"}, {"NID", "0"}}, "bare order");
}

TEST_F(ReportTest, PendingNewTransactTimeIsTheClockAsPrintfWritesIt) {
  // "%02d%02d%02d%03d" cut to 8 characters, at the ends of the day and with
  // a millisecond count a clock of the client's could give.
  struct Case {
    int hour, minute, second, ms;
  };
  // The last two are outside 0 to 999. With 1234 the text is 1011121234 and the cut leaves
  // 10111212; with -7 it is 010203-07 and the cut leaves 010203-0. The result is eight characters
  // long in every case.
  const Case cases[] = {{0, 0, 0, 0}, {23, 59, 59, 999}, {9, 8, 7, 5}, {12, 0, 0, 50}, {10, 11, 12, 1234}, {1, 2, 3, -7}};
  for (const Case& c : cases) {
    // The case is captured by value, because the connection keeps the clock after this round of
    // the loop has ended.
    core_->SetClock([c] { return ordertest::FixedTime(2026, 12, 18, c.hour, c.minute, c.second, c.ms); });
    TNewTradeNote order;
    core_->ReportPendingNew(&order);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%02d%02d%02d%03d", c.hour, c.minute, c.second, c.ms);
    // Ends the text after eight characters. The format always writes at least nine for these
    // cases, so there is something to cut and the index is within the text.
    expected[8] = '\0';
    ExpectTags(Only(), {{"60", expected}}, std::to_string(c.ms));
  }
}

// Eight hours are added modulo 24 and the time is packed as one number: 17:05:09 becomes 1:05:09
// and so 10509, without a leading zero. From 16:00 on the hour wraps past midnight, and the date
// plays no part in the result.
TEST(MessageTime, HourShiftedByEight) {
  struct Case {
    int hour, minute, second, expected;
  };
  const Case cases[] = {{17, 5, 9, 10509}, {0, 0, 0, 80000}, {15, 59, 59, 235959}, {16, 0, 0, 0}, {23, 1, 2, 70102}};
  for (const Case& c : cases) {
    const UFC::PDateTime t = ordertest::FixedTime(2026, 6, 1, c.hour, c.minute, c.second, 0);
    EXPECT_EQ(UFC::TDunmarConnection::MessageTimeOf(t), c.expected) << c.hour << ":" << c.minute;
  }
}

// ---- no listener ------------------------------------------------------------------

TEST(ReportWithoutListener, NothingIsHandledAndNothingFails) {
  bustest::TempDir dir;
  UFC::TDunmarConnection core(nullptr, OrderconnResourceModule(), "RptNone", nullptr, 1);
  core.LoadStandardLayouts(false);
  Inbound m;
  // A confirm that the fixture's connection would report, so it is the missing listener and not a
  // faulty message that is tested. Sent as news it lacks DATA and FUNC as well.
  m.Text("CONFIRM_ORDER", FutConfirm("00")).Int("NID", Nid(1)).Text("KEY", "A1").Text("PBNO", "P").Text("PVC", "V");
  core.OnMessage("CONFIRM.FUT", "A1", m.Tree());
  core.OnMessage("NEWS.RESPONSE", "A1", m.Tree());
  // Handlers called directly deliver to nobody and do not fail.
  core.ReceiveFutConfirmMessage(m.Tree());
  // A null order is accepted here because there is no listener to report it to. This does not show
  // that null is allowed on a connection that has one.
  core.ReportPendingNew(nullptr);
}

}  // namespace
