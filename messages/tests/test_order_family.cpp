/*
 * Fixes what the order messages answer through TBaseMessage's virtual getters and through their
 * own accessors. Two table tests build each class through a factory and compare ten slots, first
 * on a new message and then with the same tags set on every class, so the difference between the
 * tables shows which slots a class reads from its tree. The later tests cover defaults, the
 * connection number derived from a NID, and a borrowed tree hiding the stored type.
 */
#include "messages/TCancelTradeNote.h"
#include "messages/TExecutionReportMessage.h"
#include "messages/TNewTradeNote.h"
#include "messages/TOrderStatusRequest.h"
#include "messages/TQuoteCancelMessage.h"
#include "messages/TQuoteMessage.h"
#include "messages/TQuoteRequestMessage.h"
#include "messages/TReplaceTradeNote.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Turns a C string into comparable text that keeps null apart from empty: null gives the bare word
// null, an empty string gives a pair of quotes. It also keeps a null pointer from reaching
// std::string.
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : "null"; }

// The expected answers of the ten getters. The tables fill it by position, so reordering fields
// would silently shift values between slots of the same type.
struct Slots {
  int32_t nid, orderType, side, tif, posEffect;
  const char* orderId;
  const char* maturity;
  int32_t qty;
  double price, strike;
};

// What each class answers through the virtual operations when new.
struct ClassCase {
  const char* name;
  // Returns a new object that the caller owns; the loop hands it to a unique_ptr.
  std::function<TBaseMessage*()> make;
  int32_t messageType;
  Slots fresh;
};

}  // namespace

TEST(OrderFamily, NewMessagesStoreTheirTypeAndAnswerTheirSlots) {
  const ClassCase cases[] = {
      {"TBaseMessage", [] { return new TBaseMessage(); }, 0, {0, 2, 1, 1, 0, "00000", "000000", 0, 0.0, 0.0}},
      {"TNewTradeNote", [] { return new TNewTradeNote(); }, 1, {0, 0, 0, 0, 0, "00000", nullptr, 0, 0.0, 0.0}},
      {"TCancelTradeNote", [] { return new TCancelTradeNote(); }, 2, {0, 0, 0, 0, 0, "00000", nullptr, 0, 0.0, 0.0}},
      {"TReplaceTradeNote", [] { return new TReplaceTradeNote(); }, 3, {0, 0, 0, 0, 0, "00000", nullptr, 0, 0.0, 0.0}},
      {"TQuoteMessage", [] { return new TQuoteMessage(); }, 4, {0, 2, 1, 0, 0, "00000", "000000", 0, 0.0, 0.0}},
      {"TQuoteCancelMessage", [] { return new TQuoteCancelMessage(); }, 5, {0, 2, 1, 1, 0, "00000", "000000", 0, 0.0, 0.0}},
      {"TQuoteRequestMessage", [] { return new TQuoteRequestMessage(); }, 6, {0, 2, 1, 1, 0, "00000", "000000", 0, 0.0, 0.0}},
      {"TOrderStatusRequest", [] { return new TOrderStatusRequest(); }, 7, {0, 2, 0, 1, 0, "00000", "000000", 0, 0.0, 0.0}},
      {"TExecutionReportMessage", [] { return new TExecutionReportMessage(); }, 8, {0, 0, 0, 0, 0, "00000", nullptr, 0, 0.0, 0.0}},
  };
  for (const ClassCase& c : cases) {
    std::unique_ptr<TBaseMessage> m(c.make());  // destroyed through the base: virtual destructor
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m->GetMessageType(), c.messageType);
    EXPECT_EQ(m->GetIntDefault("35", -1), c.messageType == 0 ? -1 : c.messageType);  // the base stores none
    EXPECT_EQ(m->GetNID(), c.fresh.nid);
    EXPECT_EQ(m->GetOrderType(), c.fresh.orderType);
    EXPECT_EQ(m->GetSide(), c.fresh.side);
    EXPECT_EQ(m->GetTimeInForce(), c.fresh.tif);
    EXPECT_EQ(m->GetPositionEffect(), c.fresh.posEffect);
    EXPECT_EQ(Text(m->GetOrderID()), Text(c.fresh.orderId));
    EXPECT_EQ(Text(m->GetMaturityMonthYear()), Text(c.fresh.maturity));
    EXPECT_EQ(m->GetOrderQty(), c.fresh.qty);
    EXPECT_EQ(m->GetPrice(), c.fresh.price);
    EXPECT_EQ(m->GetStrikePrice(), c.fresh.strike);
  }
}

TEST(OrderFamily, SlotsOnlyReadTheTreeWhereTheClassOverridesThem) {
  // Every tag that a slot could read, set on every class.
  auto fill = [](TBaseMessage& m) {
    m.SetInt("NID", 77);
    m.SetInt("40", 4);
    m.SetInt("54", 2);
    m.SetInt("59", 3);
    m.SetInt("77", 1);
    m.SetString("37", "A0001");
    m.SetString("200", "202612");
    m.SetInt("38", 9);
    // Stored as doubles because the tree's double getter gives its default for a tag stored as an
    // integer.
    m.SetDouble("44", 99.5);
    m.SetDouble("202", 7000.0);
  };
  struct Row {
    const char* name;
    std::function<TBaseMessage*()> make;
    // What the slots answer after fill. A value equal to the one stored there shows a slot that
    // reads its tag; TCancelTradeNote still gives 0 for quantity though 38 holds 9, so that slot
    // ignores the tag.
    Slots filled;
  };
  const Row rows[] = {
      {"TNewTradeNote", [] { return new TNewTradeNote(); }, {77, 4, 2, 3, 1, "A0001", "202612", 9, 99.5, 7000.0}},
      {"TReplaceTradeNote", [] { return new TReplaceTradeNote(); }, {77, 4, 2, 3, 1, "A0001", "202612", 9, 99.5, 7000.0}},
      {"TExecutionReportMessage", [] { return new TExecutionReportMessage(); },
       {77, 4, 2, 3, 1, "A0001", "202612", 9, 99.5, 7000.0}},
      {"TCancelTradeNote", [] { return new TCancelTradeNote(); }, {77, 4, 2, 3, 0, "A0001", "202612", 0, 99.5, 7000.0}},
      {"TQuoteMessage", [] { return new TQuoteMessage(); }, {77, 2, 1, 3, 0, "00000", "000000", 0, 0.0, 0.0}},
      {"TQuoteCancelMessage", [] { return new TQuoteCancelMessage(); }, {77, 2, 1, 1, 0, "00000", "000000", 0, 0.0, 0.0}},
      {"TQuoteRequestMessage", [] { return new TQuoteRequestMessage(); }, {77, 2, 1, 1, 0, "00000", "000000", 0, 0.0, 0.0}},
      {"TOrderStatusRequest", [] { return new TOrderStatusRequest(); }, {77, 2, 2, 1, 0, "A0001", "000000", 0, 99.5, 0.0}},
      {"TBaseMessage", [] { return new TBaseMessage(); }, {77, 2, 1, 1, 0, "00000", "000000", 0, 0.0, 0.0}},
  };
  for (const Row& r : rows) {
    std::unique_ptr<TBaseMessage> m(r.make());
    fill(*m);
    SCOPED_TRACE(r.name);
    EXPECT_EQ(m->GetNID(), r.filled.nid);
    EXPECT_EQ(m->GetOrderType(), r.filled.orderType);
    EXPECT_EQ(m->GetSide(), r.filled.side);
    EXPECT_EQ(m->GetTimeInForce(), r.filled.tif);
    EXPECT_EQ(m->GetPositionEffect(), r.filled.posEffect);
    EXPECT_EQ(Text(m->GetOrderID()), Text(r.filled.orderId));
    EXPECT_EQ(Text(m->GetMaturityMonthYear()), Text(r.filled.maturity));
    EXPECT_EQ(m->GetOrderQty(), r.filled.qty);
    EXPECT_EQ(m->GetPrice(), r.filled.price);
    EXPECT_EQ(m->GetStrikePrice(), r.filled.strike);
  }
}

TEST(OrderFamily, BaseFieldDefaultsAndEmptyText) {
  TBaseMessage m;
  EXPECT_STREQ(m.GetAccount(), "       ");
  EXPECT_STREQ(m.GetAE(), "       ");
  EXPECT_STREQ(m.GetSymbol(), "     ");
  EXPECT_STREQ(m.GetAccountFlag(), " ");
  EXPECT_EQ(m.GetClOrdID(), nullptr);
  EXPECT_EQ(m.GetBrokerID(), nullptr);
  EXPECT_EQ(m.GetMarket(), 0);
  // Stored empty text wins over the seven-blank default, which is for an account that was never
  // stored.
  m.SetAccount("");
  EXPECT_STREQ(m.GetAccount(), "");
}

TEST(OrderFamily, ClassDefaultsThatClientsSee) {
  TNewTradeNote n;
  EXPECT_STREQ(n.GetTSETradeKind(), "2");
  EXPECT_STREQ(n.GetTSEObjectBroker(), "0000");
  EXPECT_STREQ(n.GetTSEExchangeCode(), "0");
  EXPECT_STREQ(n.GetTSEOrderType(), "0");
  EXPECT_STREQ(n.GetExchangeCode(), "0");
  EXPECT_EQ(n.GetPriceBase(), 1);
  n.SetPrice(100.0);
  // Price and stop price live under separate keys, so the second set leaves the first alone.
  n.SetStopPx(101.5);
  EXPECT_EQ(n.GetPrice(), 100.0);
  EXPECT_EQ(n.GetStopPx(), 101.5);

  TCancelTradeNote c;
  EXPECT_EQ(c.GetCancelNID(), -1);
  EXPECT_STREQ(c.GetSrc(), "");
  c.SetInt("Src", 5);  // a non-text "Src" reads empty as well
  EXPECT_STREQ(c.GetSrc(), "");

  TReplaceTradeNote r;
  EXPECT_STREQ(r.GetSrc(), "");
  r.SetString("SRC", "upper");  // another key: "Src" is what a replace is read under
  EXPECT_STREQ(r.GetSrc(), "");

  TQuoteMessage q;
  EXPECT_STREQ(q.GetQuoteID(), "00000");
  TQuoteCancelMessage qc;
  // Unlike TQuoteMessage, which answers 00000, a new quote cancel gives null here, so callers must
  // allow for it.
  EXPECT_EQ(qc.GetQuoteID(), nullptr);
  TOrderStatusRequest s;
  EXPECT_STREQ(s.GetTSEKeep(), "");
  EXPECT_STREQ(s.GetData(), "");
}

TEST(OrderFamily, ExecutionReportFields) {
  TExecutionReportMessage e;
  EXPECT_STREQ(e.GetTransactTime(), "000000000");
  EXPECT_STREQ(e.GetExchangeCode(), "0");
  EXPECT_EQ(e.GetPriceBase(), 1);
  EXPECT_STREQ(e.GetData(), "");
  EXPECT_EQ(e.GetLegSide1(), 0);
  EXPECT_EQ(e.GetLegSymbol1(), nullptr);
  EXPECT_EQ(e.GetConnectionID(), 0);

  struct NidCase {
    int32_t nid;
    int32_t connection;
  } nids[] = {{0x12345, 104}, {-1, 511}, {20617, 17}, {7, 0}, {8, 1}};
  // The expected numbers equal (nid >> 3) & 511, that is bits 3 to 11. For 0x12345, or 74565, the
  // shift gives 9320, and 9320 - 18 * 512 is 104; 7 shifts to 0 and 8 to 1; -1 has every bit set
  // and gives 511. The static function and the getter after SetNID must agree.
  for (auto [nid, conn] : nids) {
    EXPECT_EQ(TExecutionReportMessage::ConnectionIDOfNID(nid), conn) << nid;
    e.SetNID(nid);
    EXPECT_EQ(e.GetConnectionID(), conn) << nid;
  }

  e.SetPVC("a");
  e.SetPVC("b");
  EXPECT_STREQ(e.GetString("PVC"), "b");
  e.SetLegSymbol2("TXFA9");
  e.SetLegPrice2(1.5);
  e.SetTmpExt("x");
  EXPECT_STREQ(e.GetLegSymbol2(), "TXFA9");
  EXPECT_EQ(e.GetLegPrice2(), 1.5);
  // SetTmpExt writes under TMPEx, without the final t.
  EXPECT_STREQ(e.GetString("TMPEx"), "x");
  e.SetStopPx(99.5);
  e.SetLastQty(3);
  // Stop price and last quantity have keys of their own and do not show up as the order's price or
  // quantity.
  EXPECT_EQ(e.GetPrice(), 0.0);
  EXPECT_EQ(e.GetOrderQty(), 0);
}

// The report tree is empty, so the message reads type 0 until its own tree is back; a tree handed
// to SetTree has to bring its own 35. The report is declared first and so outlives the message
// that borrows it.
TEST(OrderFamily, ABorrowedTreeHidesTheStoredType) {
  UFC::MTree report;
  TExecutionReportMessage e;
  e.SetTree(&report);
  EXPECT_EQ(e.GetMessageType(), 0);  // "35" stays in the own tree
  EXPECT_EQ(e.GetTree(), &report);
  e.RestoreOwnTree();
  EXPECT_EQ(e.GetMessageType(), 8);
}
