#pragma once
#include <cstdint>

#include "foundation/text/AnsiString.h"
#include "foundation/threads/PCriticalSection.h"
#include "foundation/system/PInt32.h"

namespace UFC {

// The day counters from which one connection core draws its order IDs. Each
// counter is a shared counter named "<prefix>.<kind>.NID.Seq.<yyyymmdd>"
// (news: "<prefix>.News.ID.Seq.<yyyymmdd>") in the folder "Persistent", so
// a restart on the same day goes on with the day's numbering. One set per
// core: the files are held exclusively, so a second holder of the same
// user's counters of the day (another core or another process) is refused.
//
// A NID packs sequence × 4096 + (connection ID mod 512) × 8 + message type.
class OrderSequences {
 public:
  static constexpr uint32_t kSequenceLimit = 1048576;  // 20 bits
  static constexpr int32_t kNewsLimit = 999999;
  static constexpr int kDaysKept = 7;

  // A local calendar date.
  struct Day {
    int year;
    int month;
    int day;
  };

  OrderSequences() = default;
  OrderSequences(const OrderSequences&) = delete;
  OrderSequences& operator=(const OrderSequences&) = delete;
  ~OrderSequences() = default;

  // Types 1 to 7 draw from their counter (3, 6 and 7 share the Replace
  // counter), 9 is a news ID; any other type, or a counter that has run out
  // for the day, gives 0.
  int32_t NextOrderNID(int32_t connectionID, int type);
  // The news counter (reset past 999998 or below 0) plus connection ID × 1000000.
  int32_t NextNewsID(int32_t connectionID);
  static int MessageTypeOfNID(int32_t nid) { return static_cast<int>(static_cast<uint32_t>(nid) & 7u); }

  // Attaches the six counters of the day (today's local date unless given),
  // after removing those of the earlier days when removeOld is 1. Raises
  // ShareMenException when one cannot be attached; those attached before it
  // stay until CloseOrderSequences. The connection ID is not used.
  void OpenOrderSequences(const AnsiString& prefix, int32_t connectionID, int removeOld);
  void OpenOrderSequences(const AnsiString& prefix, int32_t connectionID, int removeOld, const Day& today);
  // Detaches all six; detached counters read 0 and ignore increments.
  void CloseOrderSequences();
  // Deletes the counters of 7 to 2 days before the day; never raises.
  void RemoveOldOrderSequences(const AnsiString& prefix);
  void RemoveOldOrderSequences(const AnsiString& prefix, const Day& today);

  static Day Today();
  static Day AddDays(const Day& day, int days);
  // "%04d%02d%02d".
  static AnsiString DayString(const Day& day);
  // The six names of a prefix and a day, in attach order: Order, Quote,
  // Cancel, QuoteCancel, Replace, News.
  static constexpr int kCounters = 6;
  static AnsiString CounterName(int index, const AnsiString& prefix, const AnsiString& day);
  // Whether every counter of an application can be named: its name, a point,
  // a user ID of userLength bytes and the longest kind and day must fit one
  // file name.
  static bool CanNameCounters(const AnsiString& applicationName, size_t userLength);

  // For tests and diagnostics: the counter of a message type (9: news).
  int32_t CounterValue(int type);
  void SetCounterValue(int type, int32_t value);

 private:
  PInt32* CounterOfType(int type);
  PInt32* CounterAt(int index);

  PCriticalSection lock_;  // held around every draw, attach and detach
  PInt32 order_;
  PInt32 quote_;
  PInt32 cancel_;
  PInt32 quoteCancel_;
  PInt32 replace_;
  PInt32 news_;
};

}  // namespace UFC
