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

// Every byte value alone: the controls, DEL and the backslash as \xNN, the
// rest (printable ASCII and every byte above 0x7F) as it is.
TEST(EscapeControl, EachByteValue) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    const bool escaped = b < 0x20 || b == 0x7F || b == '\\';
    const std::string out = escaped ? std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]} : in;
    EXPECT_EQ(EscapeControl(in), out) << b;
  }
}

TEST(EscapeControl, AnAnsiStringShowsEveryByteAndANullTextIsEmpty) {
  UFC::AnsiString text("a\nb");
  EXPECT_EQ(EscapeControl(text), "a\\x0Ab");
  EXPECT_EQ(EscapeControl(UFC::AnsiString()), "");
  EXPECT_EQ(EscapeControl(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(EscapeControl("x\ry"), "x\\x0Dy");
}

// A debug line's argument costs nothing while debug lines are off.
TEST(EscapeControl, ForADebugLineTheTextIsEscapedOnlyWhileDebugLinesAreOn) {
  const UFC::AnsiString text("a\nb");
  UFC::EnableDebugLog(0);
  EXPECT_EQ(UFC::EscapeForDebugLog(text), "");
  UFC::EnableDebugLog(1);
  EXPECT_EQ(UFC::EscapeForDebugLog(text), "a\\x0Ab");
  UFC::EnableDebugLog(0);
}

}  // namespace
