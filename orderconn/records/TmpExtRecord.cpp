#include "orderconn/records/TmpExtRecord.h"

#include <cstdlib>
#include <cstring>

namespace UFC {
namespace {

// strtol-style on one field only: leading blanks, a sign, digits up to the
// first other character; 0 without digits. Widths here are at most 12, so
// the 64-bit conversion cannot overflow; narrowing keeps the low bits.
int64_t FieldNumber(const char* text, int start, int width) {
  char buffer[16];
  std::memcpy(buffer, text + start, static_cast<size_t>(width));
  buffer[width] = '\0';  // an embedded NUL simply ends the field earlier
  return std::strtoll(buffer, nullptr, 10);
}

uint8_t Digit(char c) { return static_cast<uint8_t>(static_cast<unsigned char>(c) - '0'); }

}  // namespace

void TmpExtRecord::Parse(const char* text, int length) {
  if (text == nullptr) return;
  if (length >= 10) ReportSeq = static_cast<uint32_t>(FieldNumber(text, 0, 10));
  if (length >= 75) {
    Code = text[10];
    StatusCode = static_cast<int16_t>(FieldNumber(text, 11, 3));
    LastQty = static_cast<int16_t>(FieldNumber(text, 14, 4));
    CumQty = static_cast<int16_t>(FieldNumber(text, 18, 4));
    LeavesQty = static_cast<int16_t>(FieldNumber(text, 22, 4));
    BeforeQty = static_cast<int16_t>(FieldNumber(text, 26, 4));
    Value12 = FieldNumber(text, 30, 12);
    SendingTime = static_cast<int32_t>(FieldNumber(text, 42, 9));
    TransactTime = static_cast<int32_t>(FieldNumber(text, 51, 9));
    UserID = static_cast<int32_t>(FieldNumber(text, 60, 10));
    BrokerID = static_cast<int32_t>(FieldNumber(text, 70, 5));
  }
  if (length >= kLength) {
    LastPx = static_cast<int32_t>(FieldNumber(text, 75, 9));
    OrderType = Digit(text[84]);
    TimeInForce = Digit(text[85]);
    PositionEffect = text[86];
    T38 = static_cast<int16_t>(FieldNumber(text, 87, 4));
  }
}

}  // namespace UFC
