/*
 * Checks how market-data messages answer typed getters from a key tree: an index becomes part of
 * the key, a missing key gives the getter's default, and a value stored as another kind can go
 * unseen. The first test lends a message a hand-built tree, while the others use each message's
 * own tree and setters.
 */
#include "messages/TMarketDataMessage.h"
#include "messages/TMDQuoteRequestMessage.h"
#include "messages/TNewsMessage.h"
#include "messages/TSecurityDefinitionMessage.h"
#include "messages/TSecurityDefinitionRequestMessage.h"

#include <gtest/gtest.h>

TEST(MarketData, IndexedKeysUseTheIndexAsGiven) {
  UFC::MTree tree;
  tree.Add(new UFC::MNode(UFC::AnsiString("BidPx0"), 1.0));
  tree.Add(new UFC::MNode(UFC::AnsiString("BidPx2"), 2.0));
  tree.Add(new UFC::MNode(UFC::AnsiString("BidPx-1"), -1.0));
  tree.Add(new UFC::MNode(UFC::AnsiString("BidSize12"), 12));
  TMarketDataMessage m;
  // The message only borrows the tree, which lives on the stack and, being declared first,
  // outlives it.
  m.SetTree(&tree);
  EXPECT_EQ(m.GetBidPrice(0), 1.0);
  EXPECT_EQ(m.GetBidPrice(2), 2.0);
  EXPECT_EQ(m.GetBidPrice(-1), -1.0);
  EXPECT_EQ(m.GetBidPrice(1), 0.0);
  EXPECT_EQ(m.GetBidSize(12), 12);
}

TEST(MarketData, SecurityDefinitionsDoNotRelateIndexToCount) {
  TSecurityDefinitionMessage m;
  m.SetInt("Count", 3);
  for (int i = 1; i <= 3; ++i) m.SetString(("Symbol" + std::to_string(i)).c_str(), ("S" + std::to_string(i)).c_str());
  EXPECT_EQ(m.GetSymbol(0), nullptr);
  EXPECT_STREQ(m.GetSymbol(2), "S2");
  EXPECT_EQ(m.GetSymbol(4), nullptr);
  // The count comes from the stored Count, as no SecurityID key exists here.
  EXPECT_EQ(m.GetSecurityIDCount(), 3);
  m.SetInt("StrikePrice1", 7000);
  m.SetDouble("StrikePrice2", 7000.0);
  EXPECT_EQ(m.GetStrikePrice(1), 7000);
  EXPECT_EQ(m.GetStrikePrice(2), 0);  // a double is not seen
}

TEST(MarketData, DefaultsOfNewMessages) {
  TNewsMessage n;
  EXPECT_EQ(n.GetMsgCount(), 1);
  EXPECT_EQ(n.GetMsgNum(), 1);
  EXPECT_EQ(n.GetID(), 0);
  EXPECT_EQ(n.GetHeadline(), nullptr);
  EXPECT_EQ(n.GetMarket(), nullptr);
  EXPECT_EQ(n.GetTree()->Count(), 0);  // no message type is stored
  TMarketDataMessage md;
  md.SetDouble("StrikePrice", 7000.0);
  // The strike is read as an integer, so the stored double 7000.0 gives 0.
  EXPECT_EQ(md.GetStrikePrice(), 0);
  md.SetInt("TradeSize", -5);
  EXPECT_EQ(md.GetTradeSize(), -5.0);
  TSecurityDefinitionRequestMessage r;
  r.SetRequestMarket("");
  EXPECT_STREQ(r.GetString("RequestMarket"), "");
  TMDQuoteRequestMessage q;
  EXPECT_EQ(q.GetSymbol(), nullptr);
}
