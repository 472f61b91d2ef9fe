#include "foundation/log/EscapeControl.h"

#include <gtest/gtest.h>

#include <string>

using UFC::EscapeControl;

namespace {

TEST(EscapeControl, EscapesControlsAndBackslashKeepsEverythingElse) {
  const struct {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"", std::string::npos, ""},
      {"A1", std::string::npos, "A1"},
      {"EVIL\n Client FORGED", std::string::npos, "EVIL\\x0A Client FORGED"},
      {std::string("a\0b", 3), std::string::npos, "a\\x00b"},
      {"\r\t\x1b[2J\x7f", std::string::npos, "\\x0D\\x09\\x1B[2J\\x7F"},
      {"\\x0A", std::string::npos, "\\x5Cx0A"},  // a forged escape stays visible as such
      {" ~", std::string::npos, " ~"},
      {"\xA4\xA4\xB0\xEA", std::string::npos, "\xA4\xA4\xB0\xEA"},  // code page 950 text
      {"abcdef", 3, "abc..."},
      {"abc", 3, "abc"},
      {"\n\n", 1, "\\x0A..."},
      {"abc", 0, "..."},
  };
  for (const auto& tc : cases) EXPECT_EQ(EscapeControl(tc.in, tc.max), tc.out) << tc.in;
}

TEST(EscapeControl, AnAnsiStringShowsEveryByteAndANullTextIsEmpty) {
  UFC::AnsiString text("a\nb");
  EXPECT_EQ(EscapeControl(text), "a\\x0Ab");
  EXPECT_EQ(EscapeControl(UFC::AnsiString()), "");
  EXPECT_EQ(EscapeControl(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(EscapeControl("x\ry"), "x\\x0Dy");
}

}  // namespace
