/*
 * Checks how a fixed-width text of 91 characters is turned into the fields of a record. The cases
 * take one sample text, whole, cut short or altered, pass it through a small parsing helper and
 * compare the fields. Together they pin the three lengths, 10, 75 and 91, at which a further group
 * of fields is filled, and what becomes of the fields a text does not reach.
 */
#include "orderconn/records/TmpExtRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fields one after another, in record order.
const std::string kFull = std::string("0000000123") + "F" + "051" + "0001" + "0003" + "0002" + "0005" +
                          "000000012345" + "090503007" + "090503123" + "0000004321" + "40000" +
                          "000012345" + "2" + "3" + "O" + "0007";

// The length is passed explicitly, so a text with an embedded NUL still reaches Parse whole.
UFC::TmpExtRecord Parsed(const std::string& text) {
  UFC::TmpExtRecord r;
  r.Parse(text.data(), static_cast<int>(text.size()));
  return r;
}

TEST(TmpExtRecord, FullRecordFillsEveryField) {
  ASSERT_EQ(kFull.size(), 91u);
  const UFC::TmpExtRecord r = Parsed(kFull);
  EXPECT_EQ(r.ReportSeq, 123u);
  EXPECT_EQ(r.Code, 'F');
  EXPECT_EQ(r.StatusCode, 51);
  EXPECT_EQ(r.LastQty, 1);
  EXPECT_EQ(r.CumQty, 3);
  EXPECT_EQ(r.LeavesQty, 2);
  EXPECT_EQ(r.BeforeQty, 5);
  EXPECT_EQ(r.Value12, 12345);
  EXPECT_EQ(r.SendingTime, 90503007);
  EXPECT_EQ(r.TransactTime, 90503123);
  EXPECT_EQ(r.UserID, 4321);
  EXPECT_EQ(r.BrokerID, 40000) << "five digits above 32767 are kept whole";
  EXPECT_EQ(r.LastPx, 12345);
  EXPECT_EQ(r.OrderType, 2);
  EXPECT_EQ(r.TimeInForce, 3);
  EXPECT_EQ(r.PositionEffect, 'O');
  EXPECT_EQ(r.T38, 7);
}

// A group is filled only once its last character is there. CumQty ends at offset 21, yet 74
// characters leave it at 0 because its group runs to offset 74. Likewise 90 characters hold all of
// LastPx, offsets 75 to 83, but it waits for the 91st.
TEST(TmpExtRecord, ShortTextsFillOnlyTheStepsTheyCover) {
  struct Case {
    size_t length;
    uint32_t seq;
    int16_t cum;
    int32_t brokerId;
    int32_t lastPx;
    int16_t t38;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},          {9, 0, 0, 0, 0, 0},           {10, 123, 0, 0, 0, 0},
      {74, 123, 0, 0, 0, 0},       {75, 123, 3, 40000, 0, 0},    {80, 123, 3, 40000, 0, 0},
      {90, 123, 3, 40000, 0, 0},   {91, 123, 3, 40000, 12345, 7},
  };
  for (const Case& c : cases) {
    const UFC::TmpExtRecord r = Parsed(kFull.substr(0, c.length));
    EXPECT_EQ(r.ReportSeq, c.seq) << c.length;
    EXPECT_EQ(r.CumQty, c.cum) << c.length;
    EXPECT_EQ(r.BrokerID, c.brokerId) << c.length;
    EXPECT_EQ(r.LastPx, c.lastPx) << c.length;
    EXPECT_EQ(r.T38, c.t38) << c.length;
    if (c.length < 91) {
      EXPECT_EQ(r.OrderType, 0) << c.length;
      EXPECT_EQ(r.PositionEffect, 0) << c.length;
    }
  }
}

TEST(TmpExtRecord, FieldsNotCoveredKeepTheirValues) {
  UFC::TmpExtRecord r;
  r.LastPx = 99;
  r.CumQty = 4;
  r.Parse(kFull.data(), 10);
  EXPECT_EQ(r.LastPx, 99);
  EXPECT_EQ(r.CumQty, 4);
  // A null text changes nothing even with a full length given: the 123 of the parse before stays.
  r.Parse(nullptr, 91);
  EXPECT_EQ(r.ReportSeq, 123u);
}

TEST(TmpExtRecord, ConversionsStopAtTheFieldWidth) {
  std::string text = kFull;
  text.replace(14, 4, " -12");       // last quantity: blanks, then a sign
  text.replace(18, 4, "12AB");       // digits up to the first other character
  text.replace(22, 4, "    ");       // no digits
  text[26] = '\0';                   // an embedded NUL ends the field
  // A one-digit field is the character's code less that of '0'. The blank gives 32 - 48 = -16,
  // which reads as 240 in eight unsigned bits, and the 'A' gives 65 - 48 = 17.
  text.replace(85, 1, " ");          // a blank digit
  text.replace(84, 1, "A");
  const UFC::TmpExtRecord r = Parsed(text + "999999");  // past the 91st: ignored
  EXPECT_EQ(r.LastQty, -12);
  EXPECT_EQ(r.CumQty, 12);
  EXPECT_EQ(r.LeavesQty, 0);
  EXPECT_EQ(r.BeforeQty, 0);
  EXPECT_EQ(r.Value12, 12345) << "the neighbour field is not run into";
  EXPECT_EQ(r.TimeInForce, 240);
  EXPECT_EQ(r.OrderType, 17);
  EXPECT_EQ(r.T38, 7);
}

}  // namespace
