// Order IDs and day counters: NIDs, news IDs, counter names and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/io/ShareMenException.h"
#include "messages/TExecutionReportMessage.h"
#include "foundation/system/PInt32.h"
#include "orderconn/OrderSequences.h"
#include "orderconn/tests/RecordingListener.h"
#include "testing/fakebroker/BusTestSupport.h"

using UFC::AnsiString;
using UFC::OrderSequences;

namespace {

// A fixed day keeps file names and the clean-up range independent of the clock. Seven days before
// it is 26 February, so the range also crosses a month end.
constexpr OrderSequences::Day kMarch5{2010, 3, 5};

// True for a folder as well as a file, which the checks on Persistent itself rely on. A failed
// stat counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The index is the place in attach order, not the message type that NextOrderNID and CounterValue
// take: index 0 is the Order counter, which type 1 draws from. The path is relative to the current
// folder.
std::string CounterFile(int index, const char* prefix, const char* day) {
  return std::string("Persistent/") + OrderSequences::CounterName(index, prefix, day).c_str();
}

class SequencesTest : public ::testing::Test {
 protected:
  // The third argument, 1, makes the open remove old days' counters first; tests that need old
  // files to stay pass 0. The connection 5 given here does not fix the one in the IDs, as
  // NextOrderNID takes its own.
  void Open(OrderSequences& sequences, const char* prefix = "A.U") {
    sequences.OpenOrderSequences(prefix, 5, 1, kMarch5);
  }
  bustest::TempDir dir_;  // the counters live under the current folder
};

// An NID is sequence x 4096 + connection x 8 + type. Connection 5 and type 1 give 0 + 40 + 1 = 41,
// and the next draw adds 4096 for 4137. The counter holds the next sequence to hand out, so it
// reads 2 after two draws.
TEST_F(SequencesTest, NidPacksSequenceConnectionAndType) {
  OrderSequences s;
  Open(s);
  EXPECT_EQ(s.NextOrderNID(5, 1), 41);
  EXPECT_EQ(s.NextOrderNID(5, 1), 4137);
  EXPECT_EQ(s.CounterValue(1), 2);
  EXPECT_EQ(OrderSequences::MessageTypeOfNID(4137), 1);
  EXPECT_EQ(TExecutionReportMessage::ConnectionIDOfNID(4137), 5);
}

// Types 3, 6 and 7 take sequences 0, 1 and 2 from one counter: 8 + 3 = 11, 4096 + 8 + 6 = 4110,
// 8192 + 8 + 7 = 8207. Separate counters would let each type start again at sequence 0.
TEST_F(SequencesTest, ReplaceQuoteRequestAndStatusRequestShareOneCounter) {
  OrderSequences s;
  Open(s);
  EXPECT_EQ(s.NextOrderNID(1, 3), 11);
  EXPECT_EQ(s.NextOrderNID(1, 6), 4110);
  EXPECT_EQ(s.NextOrderNID(1, 7), 8207);
  EXPECT_EQ(s.CounterValue(2), 0) << "the cancel counter is untouched";
}

TEST_F(SequencesTest, EachKindDrawsFromItsOwnCounter) {
  struct Case {
    int type;
    int32_t nid;
  };
  // Connection 2, every counter fresh: sequence 0 each.
  const std::vector<Case> cases = {{1, 17}, {2, 18}, {3, 19}, {4, 20}, {5, 21}, {0, 0}, {8, 0}, {10, 0}, {-1, 0}};
  // One set serves every case, so a type that drew from an earlier type's counter would show a
  // sequence above 0. Types 0, 8, 10 and -1 have no counter and return 0.
  OrderSequences s;
  Open(s);
  for (const Case& c : cases) EXPECT_EQ(s.NextOrderNID(2, c.type), c.nid) << "type " << c.type;
}

// 513 mod 512 is 1, so it gives the same NID as connection 1. The two sets need different prefixes
// because a counter can be open in one place only. 512 leaves 0, so just the type 2 remains.
TEST_F(SequencesTest, ConnectionIdsKeepTheirLowNineBits) {
  OrderSequences a, b;
  a.OpenOrderSequences("A.U1", 0, 0, kMarch5);
  b.OpenOrderSequences("A.U2", 0, 0, kMarch5);
  EXPECT_EQ(a.NextOrderNID(513, 1), b.NextOrderNID(1, 1));
  EXPECT_EQ(a.NextOrderNID(512, 2), 2);
}

// Sequence 1048575 fills the upper 20 bits, so the NID is 0xFFFFF029, or -4055 as a signed value.
// A caller must therefore test for 0, not for a negative number, to see that the kind has run out.
// Refused draws leave the counter at 1048576.
TEST_F(SequencesTest, TheLastSequenceOfTheDayIsNegativeThenTheKindRunsOut) {
  OrderSequences s;
  Open(s);
  s.SetCounterValue(1, 1048575);
  const int32_t last = s.NextOrderNID(5, 1);
  EXPECT_LT(last, 0);
  EXPECT_EQ(static_cast<uint32_t>(last), 0xFFFFF029u);
  EXPECT_EQ(s.NextOrderNID(5, 1), 0);
  EXPECT_EQ(s.NextOrderNID(5, 1), 0);
  EXPECT_EQ(s.CounterValue(1), 1048576);
}

TEST_F(SequencesTest, NewsIdsCountPerConnectionAndWrapAfter999999) {
  OrderSequences s;
  Open(s);
  EXPECT_EQ(s.NextNewsID(3), 3000000);
  EXPECT_EQ(s.NextNewsID(3), 3000001);
  EXPECT_EQ(s.NextOrderNID(3, 9), 3000002) << "type 9 is a news ID";
  // A stored 999999 restarts the count at 0: the ID is 3000000 again and the counter moves on to
  // 1. A negative stored value restarts it in the same way.
  s.SetCounterValue(9, 999999);
  EXPECT_EQ(s.NextNewsID(3), 3000000);
  EXPECT_EQ(s.CounterValue(9), 1);
  s.SetCounterValue(9, -5);
  EXPECT_EQ(s.NextNewsID(0), 0);
  // 2147 × 1000000 is past the signed range: the same bits, no overflow.
  s.SetCounterValue(9, 0);
  EXPECT_EQ(s.NextNewsID(2147), static_cast<int32_t>(2147000000u));
  // The draw before left the counter at 1. The sum 2148000001 no longer fits a signed 32-bit
  // integer and comes back as -2146967295.
  EXPECT_EQ(s.NextNewsID(2148), static_cast<int32_t>(2148000001u));
}

// With no counter attached nothing is kept between draws, so the same NID comes back twice.
// Callers must open the set first to get distinct IDs, and closing it brings back the repeated 41.
TEST_F(SequencesTest, DetachedCountersGiveSequenceZeroEveryTime) {
  OrderSequences s;
  EXPECT_EQ(s.NextOrderNID(5, 1), 41);
  EXPECT_EQ(s.NextOrderNID(5, 1), 41);
  Open(s);
  s.NextOrderNID(5, 1);
  s.CloseOrderSequences();
  EXPECT_EQ(s.NextOrderNID(5, 1), 41);
}

// The inner scope releases the counters before the file is read and opened again. Draws 0 to 257
// leave 258, which is 0x0102, stored as the bytes 02 01 00 00; the reopened set goes on from 258.
TEST_F(SequencesTest, CountersSurviveAReopenAsFourLittleEndianBytes) {
  {
    OrderSequences s;
    Open(s);
    for (int i = 0; i < 258; ++i) s.NextOrderNID(5, 1);
  }
  std::ifstream in(CounterFile(0, "A.U", "20100305"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("\x02\x01\x00\x00", 4));
  OrderSequences again;
  Open(again);
  EXPECT_EQ(again.NextOrderNID(5, 1), 258 * 4096 + 41);
}

TEST_F(SequencesTest, CounterNamesInAttachOrder) {
  const std::vector<std::string> expected = {
      "A.U.Order.NID.Seq.20100305",  "A.U.Quote.NID.Seq.20100305",   "A.U.Cancel.NID.Seq.20100305",
      "A.U.QuoteCancel.NID.Seq.20100305", "A.U.Replace.NID.Seq.20100305", "A.U.News.ID.Seq.20100305"};
  for (int i = 0; i < OrderSequences::kCounters; ++i)
    EXPECT_EQ(OrderSequences::CounterName(i, "A.U", "20100305").c_str(), expected[i]);
}

TEST_F(SequencesTest, OpeningRemovesTheDaysFromSevenToTwoBackByCalendarDate) {
  // 5 March 2010: 26 February to 3 March go; yesterday and 25 February stay.
  const std::vector<const char*> gone = {"20100226", "20100227", "20100228", "20100301", "20100302", "20100303"};
  const std::vector<OrderSequences::Day> goneDays = {{2010, 2, 26}, {2010, 2, 27}, {2010, 2, 28},
                                                     {2010, 3, 1},  {2010, 3, 2},  {2010, 3, 3}};
  const std::vector<const char*> kept = {"20100225", "20100304"};
  {
    OrderSequences make;
    for (const OrderSequences::Day& day : goneDays) make.OpenOrderSequences("A.U", 1, 0, day);
    make.OpenOrderSequences("A.U", 1, 0, OrderSequences::Day{2010, 2, 25});
    // The 0 matters here: with clean-up on, opening 4 March would remove 25 February, seven days
    // back, which must be kept.
    make.OpenOrderSequences("A.U", 1, 0, OrderSequences::Day{2010, 3, 4});
    make.OpenOrderSequences("B.U", 1, 0, OrderSequences::Day{2010, 3, 1});  // another prefix
    make.CloseOrderSequences();
  }
  OrderSequences s;
  Open(s);
  for (int i = 0; i < OrderSequences::kCounters; ++i) {
    for (const char* day : gone) EXPECT_FALSE(Exists(CounterFile(i, "A.U", day))) << CounterFile(i, "A.U", day);
    for (const char* day : kept) EXPECT_TRUE(Exists(CounterFile(i, "A.U", day))) << CounterFile(i, "A.U", day);
    EXPECT_TRUE(Exists(CounterFile(i, "A.U", "20100305")));
    EXPECT_TRUE(Exists(CounterFile(i, "B.U", "20100301")));
  }
}

TEST_F(SequencesTest, AnOldCounterHeldElsewhereSurvivesWithTheRestOfItsDayAndLaterDaysStillGo) {
  const std::vector<const char*> days = {"20100226", "20100227", "20100228", "20100301", "20100302", "20100303"};
  {
    OrderSequences make;
    for (int d = 26; d <= 28; ++d) make.OpenOrderSequences("A.U", 1, 0, OrderSequences::Day{2010, 2, d});
    for (int d = 1; d <= 3; ++d) make.OpenOrderSequences("A.U", 1, 0, OrderSequences::Day{2010, 3, d});
    make.CloseOrderSequences();
  }
  // Removal walks a day's counters in attach order. Order and Quote are gone before the held
  // Cancel at index 2 stops that day, so indexes 2 to 5 stay, and the walk goes on with 1 March.
  UFC::PInt32 held;  // 28 February's Cancel counter, open elsewhere
  held.Attach(OrderSequences::CounterName(2, "A.U", "20100228"));
  OrderSequences s;
  Open(s);
  for (int i = 0; i < OrderSequences::kCounters; ++i) {
    for (const char* day : days) {
      // That day's counters before the held one go; it and those after it stay.
      const bool stays = std::string(day) == "20100228" && i >= 2;
      EXPECT_EQ(Exists(CounterFile(i, "A.U", day)), stays) << CounterFile(i, "A.U", day);
    }
  }
  EXPECT_EQ(s.NextOrderNID(5, 1), 41) << "today's counters were opened all the same";
}

// C++ division truncates toward zero, so -513 % 512 is -1, not 511. The negative part is added to
// the sequence rather than masked: the second draw gives 4096 - 8 + 1 = 4089. Type 2 has its own
// counter and starts at sequence 0.
TEST_F(SequencesTest, ANegativeConnectionIdKeepsItsRemainderTruncatedTowardZero) {
  OrderSequences s;
  Open(s);
  // (-1 mod 512) x 8 is -8: sequence 0 gives -8 + 1.
  EXPECT_EQ(s.NextOrderNID(-1, 1), -7);
  EXPECT_EQ(s.NextOrderNID(-513, 1), 4096 - 8 + 1) << "-513 keeps the remainder -1";
  EXPECT_EQ(s.NextOrderNID(-5, 2), -40 + 2);
}

TEST_F(SequencesTest, TodaysCountersAreAttachedOrderFirstNewsLastAfterTheOldDaysGo) {
  std::vector<std::string> attached;
  {
    coretest::LogLines log;
    OrderSequences s;
    Open(s);
    for (const std::string& line : log.Lines()) {
      const size_t at = line.find(" Attach shm[");
      // The marker is 12 characters long, so the name starts at at + 12. Taking 13 from the
      // remaining length also drops the closing bracket.
      if (at != std::string::npos) attached.push_back(line.substr(at + 12, line.size() - at - 13));
    }
  }
  // Six days of six removals, then today's six.
  ASSERT_EQ(attached.size(), 42u);
  EXPECT_EQ(attached[0], "A.U.Order.NID.Seq.20100226");
  EXPECT_EQ(attached[35], "A.U.News.ID.Seq.20100303");
  const std::vector<std::string> today(attached.end() - 6, attached.end());
  EXPECT_EQ(today, (std::vector<std::string>{"A.U.Order.NID.Seq.20100305", "A.U.Quote.NID.Seq.20100305",
                                             "A.U.Cancel.NID.Seq.20100305", "A.U.QuoteCancel.NID.Seq.20100305",
                                             "A.U.Replace.NID.Seq.20100305", "A.U.News.ID.Seq.20100305"}));
}

TEST_F(SequencesTest, DaysThatLeftNothingAreLoggedButNoFileIsMadeForThem) {
  std::vector<std::string> attached;
  {
    coretest::LogLines log;
    OrderSequences s;
    s.RemoveOldOrderSequences("A.U", kMarch5);
    for (const std::string& line : log.Lines())
      if (line.find(" Attach shm[") != std::string::npos) attached.push_back(line);
  }
  EXPECT_EQ(attached.size(), 36u);
  EXPECT_FALSE(Exists("Persistent")) << "nothing was there to remove";

  // A day whose first counter is held elsewhere keeps all six; the other
  // days' files still go.
  OrderSequences holder;
  // This set stays open for the rest of the test, so removal meets a held counter at index 0 of 27
  // February and gives up that day at once. The other set closes at the end of its scope, which
  // frees 1 March for removal.
  holder.OpenOrderSequences("A.U", 1, 0, OrderSequences::Day{2010, 2, 27});
  {
    OrderSequences other;
    other.OpenOrderSequences("A.U", 1, 0, OrderSequences::Day{2010, 3, 1});
  }
  OrderSequences s;
  s.RemoveOldOrderSequences("A.U", kMarch5);
  for (int i = 0; i < OrderSequences::kCounters; ++i) {
    EXPECT_TRUE(Exists(CounterFile(i, "A.U", "20100227"))) << i;
    EXPECT_FALSE(Exists(CounterFile(i, "A.U", "20100301"))) << i;
  }
}

// Clocks in Europe changed on 28 March and 31 October 2021, so stepping back by blocks of 24 hours
// could land on the wrong date there. The 2012 cases must count 29 February.
TEST_F(SequencesTest, CalendarDaysCrossMonthsLeapDaysAndDaylightSaving) {
  struct Case {
    OrderSequences::Day from;
    int days;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{2010, 3, 5}, -7, "20100226"}, {{2012, 3, 5}, -7, "20120227"}, {{2012, 3, 1}, -1, "20120229"},
      {{2011, 1, 1}, -2, "20101230"}, {{2021, 3, 30}, -2, "20210328"}, {{2021, 11, 1}, -7, "20211025"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(OrderSequences::DayString(OrderSequences::AddDays(c.from, c.days)).c_str(), c.expected);
}

// A counter has one holder at a time, even within one process. The refused open leaves its set
// detached, so it still hands out 41, the same NID the holder then draws; a caller must not go on
// drawing after the exception.
TEST_F(SequencesTest, CountersHeldElsewhereRaiseAndTwoHoldersAreIndependent) {
  OrderSequences first;
  Open(first);
  OrderSequences second;
  EXPECT_THROW(Open(second), UFC::ShareMenException);
  EXPECT_EQ(second.NextOrderNID(5, 1), 41) << "nothing attached";
  EXPECT_EQ(first.NextOrderNID(5, 1), 41);
  EXPECT_EQ(first.NextOrderNID(5, 1), 4137) << "the refused open did not disturb the holder";

  OrderSequences other;  // another user of the same application
  other.OpenOrderSequences("A.V", 6, 1, kMarch5);
  EXPECT_EQ(other.NextOrderNID(6, 1), 49);
  second.CloseOrderSequences();  // closing the refused set leaves the holder alone
  EXPECT_EQ(first.NextOrderNID(5, 1), 2 * 4096 + 41);
}

// The prefix becomes part of a path under Persistent, so one with a slash could name a file
// elsewhere. The refusal comes before the folder is made, even with clean-up on, and uses the same
// exception type as a held counter.
TEST_F(SequencesTest, APrefixThatLeavesTheFolderIsRefusedAndTouchesNothing) {
  for (const char* prefix : {"A./x", "A.../..", "A.../../etc", "A../"}) {
    OrderSequences s;
    EXPECT_THROW(s.OpenOrderSequences(prefix, 1, 1, kMarch5), UFC::ShareMenException) << prefix;
  }
  EXPECT_FALSE(Exists("Persistent"));
}

}  // namespace
