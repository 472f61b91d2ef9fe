/*
 * Runs a table of inputs, limits and expected outputs through PrintableText, to pin down that
 * control bytes and the backslash become \xHH in upper-case hex while other bytes, high ones
 * included, pass unchanged.
 */
#include "foundation/log/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableText, ControlCharactersAndTheBackslashAreEscapedEverythingElseStays) {
  struct Case {
    std::string in;
    // The limit counts input bytes, not output: "ab\ncd" at 3 keeps the newline, whose escape
    // comes out whole before the dots. "abc" at 3 loses nothing, so no dots follow.
    size_t max;
    std::string out;
  };
  const Case cases[] = {
      {"", std::string::npos, ""},
      {"plain text 123", std::string::npos, "plain text 123"},
      {"a\nb", std::string::npos, "a\\x0Ab"},
      {"\r\t\x1b[2J", std::string::npos, "\\x0D\\x09\\x1B[2J"},
      {std::string("nul\0in", 6), std::string::npos, "nul\\x00in"},
      {"\x7f", std::string::npos, "\\x7F"},
      {"back\\slash", std::string::npos, "back\\x5Cslash"},  // an escape can never be faked
      {"\x1f \x20", std::string::npos, "\\x1F  "},
      {"\xA4\xA4\xA4\xE5", std::string::npos, "\xA4\xA4\xA4\xE5"},  // code page 950 text stays
      {"abcdef", 3, "abc..."},
      {"ab\ncd", 3, "ab\\x0A..."},
      {"abc", 3, "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(UFC::PrintableText(std::string_view(c.in), c.max), c.out) << c.in;
  EXPECT_EQ(UFC::PrintableText(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(UFC::PrintableText(UFC::AnsiString()), "");
  EXPECT_EQ(UFC::PrintableText(UFC::AnsiString("x\ny")), "x\\x0Ay");
}

}  // namespace
