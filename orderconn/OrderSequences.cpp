/*
 * Hands out order, quote and news IDs from per-day shared counters that survive a restart. Opening
 * a set checks the prefix, may delete the sets of earlier days, then attaches one counter per name
 * format. A draw reads its counter, steps it and builds the ID from the value read, all under one
 * lock. Opening has to come before the first draw: a detached counter reads 0 and ignores
 * increments, so its IDs would repeat.
 */
#include "orderconn/OrderSequences.h"

#include <limits.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/io/ShareMenException.h"

namespace UFC {

namespace {

// Indexed like CounterAt: reordering one without the other would attach a counter to another
// kind's file. The first "%s" takes the prefix, the second the day.
constexpr const char* kNameFormats[OrderSequences::kCounters] = {
    "%s.Order.NID.Seq.%s",  "%s.Quote.NID.Seq.%s",   "%s.Cancel.NID.Seq.%s",
    "%s.QuoteCancel.NID.Seq.%s", "%s.Replace.NID.Seq.%s", "%s.News.ID.Seq.%s",
};
// Does not fit the three type bits of a NID (9 & 7 is 1), so news takes its own path and is not
// packed.
constexpr int kNewsType = 9;

// A prefix is the first part of a file name in "Persistent": nothing in it
// may lead out of that folder.
bool IsPlainPrefix(const AnsiString& prefix) {
  const char* s = SafeStr(prefix);
  for (const char* p = s; *p != '\0'; ++p)
    if (*p == '/') return false;
  return prefix.Find("..") < 0;
}

}  // namespace

// Follows the order of kNameFormats, not the message types: index 1 is the quote counter, while
// type 2 in CounterOfType is the cancel counter.
PInt32* OrderSequences::CounterAt(int index) {
  switch (index) {
    case 0:
      return &order_;
    case 1:
      return &quote_;
    case 2:
      return &cancel_;
    case 3:
      return &quoteCancel_;
    case 4:
      return &replace_;
    case 5:
      return &news_;
    default:
      return nullptr;
  }
}

// Types 3, 6 and 7 may share one counter because the type itself is packed into the NID. Type 8
// and other unknown types give null.
PInt32* OrderSequences::CounterOfType(int type) {
  switch (type) {
    case 1:
      return &order_;
    case 2:
      return &cancel_;
    case 3:
    case 6:
    case 7:
      return &replace_;
    case 4:
      return &quote_;
    case 5:
      return &quoteCancel_;
    case kNewsType:
      return &news_;
    default:
      return nullptr;
  }
}

int32_t OrderSequences::NextOrderNID(int32_t connectionID, int type) {
  PLockObject guard(lock_);
  // NextNewsID takes lock_ again while it is held here, so the lock must be re-entrant.
  if (type == kNewsType) return NextNewsID(connectionID);
  PInt32* counter = CounterOfType(type);
  if (counter == nullptr) return 0;
  const uint32_t sequence = static_cast<uint32_t>(counter->Get());
  if (sequence >= kSequenceLimit) return 0;  // run out for the day (a negative value included)
  // Stepped only after the limit check, so a used-up counter stays at 1048576 instead of creeping
  // on.
  counter->Add(1);
  // Unsigned: the sequence's top bit lands in the sign bit without overflow.
  const uint32_t nid = sequence * 4096u + static_cast<uint32_t>(connectionID % 512) * 8u + static_cast<uint32_t>(type);
  // Sequence 5, connection 513 and type 1 give 20480 + 8 + 1 = 20489, whose low three bits return
  // the type. From sequence 524288 on the result is negative but still valid; 0 stays free to mean
  // failure, since a packed type is at least 1.
  return static_cast<int32_t>(nid);
}

int32_t OrderSequences::NextNewsID(int32_t connectionID) {
  PLockObject guard(lock_);
  // The last value handed out is 999998; the next draw finds 999999 and starts again at 0. Staying
  // below 1000000 keeps the value out of the connection's part: connection 3 with value 41 gives
  // 3000041.
  if (news_.Get() > kNewsLimit - 1 || news_.Get() < 0) news_.Set(0);
  const int32_t value = news_.Get();
  news_.Add(1);
  return static_cast<int32_t>(static_cast<uint32_t>(value) +
                              static_cast<uint32_t>(connectionID) * static_cast<uint32_t>(1000000));
}

OrderSequences::Day OrderSequences::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, so threads do not share a result. Its year counts
  // from 1900 and its month from 0.
  localtime_r(&now, &local);
  return Day{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

OrderSequences::Day OrderSequences::AddDays(const Day& day, int days) {
  // Calendar arithmetic: a day is a date, never 86400 seconds of a clock
  // that may skip or repeat an hour.
  using namespace std::chrono;
  const sys_days moved = sys_days(year{day.year} / month{static_cast<unsigned>(day.month)} /
                                  std::chrono::day{static_cast<unsigned>(day.day)}) +
                         std::chrono::days{days};
  // Converting back from a day count settles month ends and leap years: 2024-03-01 moved by -2
  // becomes 2024-02-28.
  const year_month_day ymd{moved};
  return Day{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
             static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

AnsiString OrderSequences::DayString(const Day& day) {
  AnsiString text;
  text.Format("%04d%02d%02d", day.year, day.month, day.day);
  return text;
}

AnsiString OrderSequences::CounterName(int index, const AnsiString& prefix, const AnsiString& day) {
  AnsiString name;
  // An index out of range gives an empty name.
  if (index < 0 || index >= kCounters) return name;
  name.Format(kNameFormats[index], SafeStr(prefix), SafeStr(day));
  return name;
}

bool OrderSequences::CanNameCounters(const AnsiString& applicationName, size_t userLength) {
  size_t longest = 0;
  for (int i = 0; i < kCounters; ++i) {
    // The formats with "%s" for the prefix and the 8-character day.
    longest = std::max(longest, std::strlen(kNameFormats[i]) - 4 + 8);
  }
  // The longest format adds 29 bytes with its day, so where NAME_MAX is 255, name and user ID may
  // take 225 bytes together, the 1 being the point between them.
  return static_cast<size_t>(applicationName.Length()) + 1 + userLength + longest <= NAME_MAX;
}

void OrderSequences::OpenOrderSequences(const AnsiString& prefix, int32_t connectionID, int removeOld) {
  OpenOrderSequences(prefix, connectionID, removeOld, Today());
}

void OrderSequences::OpenOrderSequences(const AnsiString& prefix, int32_t /*connectionID*/, int removeOld,
                                        const Day& today) {
  if (!IsPlainPrefix(prefix)) {
    WriteLog(" Counter prefix [%s] would name a file outside Persistent.", SafeStr(prefix));
    throw ShareMenException(-1);
  }
  WriteDebugLog(" ************ Remove unused share memory ***********");
  // Works through counters of its own and not the members, so it needs no lock. It gets the same
  // date as the attach below, even when midnight passes in between.
  if (removeOld == 1) RemoveOldOrderSequences(prefix, today);
  WriteDebugLog(" *** Create share memory for keep order sequence ***");
  const AnsiString day = DayString(today);
  PLockObject guard(lock_);
  for (int i = 0; i < kCounters; ++i) CounterAt(i)->Attach(CounterName(i, prefix, day));
}

void OrderSequences::CloseOrderSequences() {
  PLockObject guard(lock_);
  for (int i = 0; i < kCounters; ++i) CounterAt(i)->Detach();
}

void OrderSequences::RemoveOldOrderSequences(const AnsiString& prefix) { RemoveOldOrderSequences(prefix, Today()); }

void OrderSequences::RemoveOldOrderSequences(const AnsiString& prefix, const Day& today) {
  if (!IsPlainPrefix(prefix)) return;
  // For 20240310 this covers 20240303 to 20240308. Yesterday's set stays, as does one older than
  // kDaysKept days.
  for (int back = kDaysKept; back >= 2; --back) {
    const AnsiString day = DayString(AddDays(today, -back));
    try {
      for (int i = 0; i < kCounters; ++i) {
        // Most days left nothing behind: no file is made just to be deleted.
        PInt32 old;
        if (old.AttachExisting(CounterName(i, prefix, day))) old.Remove();
      }
    } catch (const Exception&) {
      // held elsewhere or unreadable: the rest of that day stays
    }
  }
}

int32_t OrderSequences::CounterValue(int type) {
  PLockObject guard(lock_);
  PInt32* counter = CounterOfType(type);
  // An unknown type reads 0, just like a counter not yet drawn from.
  return counter != nullptr ? counter->Get() : 0;
}

void OrderSequences::SetCounterValue(int type, int32_t value) {
  PLockObject guard(lock_);
  // An unknown type is ignored. A value of kSequenceLimit or more, or a negative one, makes later
  // order draws return 0.
  if (PInt32* counter = CounterOfType(type)) counter->Set(value);
}

}  // namespace UFC
