#pragma once
#include <cstdint>

namespace UFC {

// The 91-character extension record of the exchange's TMP protocol that
// confirms and fills may carry under "TMPExt". Numbers are read field by
// field, each conversion stopping at its field's width.
struct TmpExtRecord {
  static constexpr int kLength = 91;

  uint32_t ReportSeq = 0;     // 0+10
  char Code = 0;              // 10+1
  int16_t StatusCode = 0;     // 11+3
  int16_t LastQty = 0;        // 14+4
  int16_t CumQty = 0;         // 18+4
  int16_t LeavesQty = 0;      // 22+4
  int16_t BeforeQty = 0;      // 26+4
  int64_t Value12 = 0;        // 30+12, the twelve-digit value
  int32_t SendingTime = 0;    // 42+9
  int32_t TransactTime = 0;   // 51+9
  int32_t UserID = 0;         // 60+10
  int32_t BrokerID = 0;       // 70+5; five digits do not fit 16 bits
  int32_t LastPx = 0;         // 75+9, in the symbol's price decimals
  uint8_t OrderType = 0;      // 84+1, the character minus '0'
  uint8_t TimeInForce = 0;    // 85+1, the character minus '0' (a blank gives 240)
  char PositionEffect = 0;    // 86+1
  int16_t T38 = 0;            // 87+4

  // Fills the fields that a text of the given length covers (10, 75 and 91
  // characters are the steps); the others keep their values. Never reads
  // past `length`; characters after the 91st are ignored.
  void Parse(const char* text, int length);
};

}  // namespace UFC
