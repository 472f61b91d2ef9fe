/*
 * Checks and trims values around fixed-width records, so that a value that does not fit is noticed
 * before it is cut. The text functions work on bytes and treat a code page 950 pair as one unit.
 * The width checks look up each field's type and offset by the same index as its value in the
 * record, and return the first offending field's name or an empty string. The line checks build on
 * FieldEnd, where -1 stands for a field that cannot be placed.
 */
#include "orderconn/OrderRecordChecks.h"

#include <string>

namespace UFC {
namespace {

// Lead bytes of code page 950 (Big5 and its extensions).
bool IsLead950(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// Trail bytes of code page 950; 0x5C, the backslash, among them.
bool IsTrail950(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE); }

}  // namespace

AnsiString FitText950(const AnsiString& value, int width) {
  if (width <= 0) return AnsiString();
  if (value.Length() <= width) return value;
  const char* text = value.c_str();
  int kept = 0;
  while (kept < width) {
    const int step = IsLead950(static_cast<unsigned char>(text[kept])) && kept + 1 < value.Length() ? 2 : 1;
    // With width 4 and a value of one ASCII byte and two pairs, kept goes 1, 3 and stops, as 5
    // would pass the width; three bytes remain.
    if (kept + step > width) break;
    kept += step;
  }
  return AnsiString(text, kept);
}

AnsiString ShownValue950(const AnsiString& value, int max) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const AnsiString kept = FitText950(value, max);
  const int n = kept.Length();
  std::string shown;
  for (int i = 0; i < n; ++i) {
    const auto byte = static_cast<unsigned char>(kept[i]);
    // A lead byte at the very end gets 0 as its partner, which is no trail byte, so it is not
    // taken for a pair.
    const auto next = i + 1 < n ? static_cast<unsigned char>(kept[i + 1]) : 0;
    if (IsLead950(byte) && IsTrail950(next)) {
      shown += static_cast<char>(byte);
      shown += static_cast<char>(next);
      ++i;
    } else if (byte < 0x20 || byte == 0x7F || byte == '\\') {
      // Four characters without a terminator, hence the explicit size on append; a line feed,
      // 0x0A, becomes \x0A.
      const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      shown.append(escaped, sizeof escaped);
    } else {
      shown += static_cast<char>(byte);
    }
  }
  // Compares the cut value, not the shown text, because escapes lengthen the latter; the dots come
  // on top of max.
  if (kept.Length() < value.Length()) shown += "...";
  return AnsiString(shown.c_str(), static_cast<int>(shown.size()));
}

AnsiString FirstTooWideNumber(const TFixedFormat& format, const TRecord& record) {
  const TFieldSchema& schema = format.Schema();
  const int fields = format.FieldCount();
  // The record may have fewer fields than the format, so both counts bound the index.
  for (int i = 0; i < fields && i < record.FieldCount(); ++i) {
    if (schema.TypeOf(i) != TFieldSetting::kNumeric) continue;
    const TFieldOffset* offset = format.OffsetAt(i);
    if (offset == nullptr || offset->Size <= 0) continue;
    const AnsiString* value = record.ValueAt(i);
    if (value != nullptr && !TFixedFormat::IntFits(*value, offset->Size)) {
      const TFieldSetting* setting = schema.SettingAt(i);
      return setting != nullptr ? setting->Name : AnsiString("?");
    }
  }
  return AnsiString();
}

AnsiString FirstTooWideText(const TFixedFormat& format, const TRecord& record,
                            std::initializer_list<const char*> names) {
  const TFieldSchema& schema = format.Schema();
  AnsiString value;
  for (const char* name : names) {
    const int index = schema.IndexOf(name);
    if (index < 0 || index >= record.FieldCount() || schema.TypeOf(index) == TFieldSetting::kNumeric) continue;
    const TFieldOffset* offset = format.OffsetAt(index);
    // Unlike the numeric check, this lets a width of 0 through, so any value there that is not
    // blank counts as too wide.
    if (offset == nullptr || offset->Size < 0) continue;
    record.GetValueAt(index, value);
    int length = value.Length();
    while (length > 0 && value[length - 1] == ' ') --length;  // the renderer pads with blanks anyway
    if (length > offset->Size) return AnsiString(name);
  }
  return AnsiString();
}

// Three runs are skipped in turn, blanks, digits, blanks, and the text passes only if they reach
// its end: " 12 " does, "1 2" stops at the 2. Blanks alone pass too.
bool IsDigitsOrEmpty(const AnsiString& value) {
  int i = 0;
  const int n = value.Length();
  while (i < n && value[i] == ' ') ++i;
  while (i < n && value[i] >= '0' && value[i] <= '9') ++i;
  while (i < n && value[i] == ' ') ++i;
  return i == n;
}

int FieldEnd(const TFixedFormat& format, const AnsiString& name) {
  const int index = format.Schema().IndexOf(name);
  if (index < 0) return -1;
  const TFieldOffset* offset = format.OffsetAt(index);
  if (offset == nullptr || offset->Start < 0 || offset->Size < 0) return -1;
  // One past the field's last character: Start 10 and Size 5 give 15, so a line of 15 characters
  // holds the field and one of 14 does not.
  return offset->Start + offset->Size;
}

bool LineHoldsField(const TFixedFormat& format, const AnsiString& name, int length) {
  const int end = FieldEnd(format, name);
  // The test for -1 is needed because -1 would otherwise be within any length.
  return end >= 0 && end <= length;
}

bool HoldsNameValueSeparator(const AnsiString& value) {
  for (int i = 0; i < value.Length(); ++i) {
    const char c = value[i];
    if (c == '|' || c == '=' || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace UFC
