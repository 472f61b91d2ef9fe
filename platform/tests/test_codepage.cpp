/*
 * Checks conversions between ANSI code pages, UTF-16 and UTF-8, with the page given explicitly or
 * taken from the process-wide setting behind GetACP and SetACP. Tests in one run share that
 * setting, so a test that changes it has to put it back.
 */
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

// The default is checked only when the environment does not choose a page. Unknown page numbers
// and 0 must be refused.
TEST(CodePage, DefaultIs950) {
  if (std::getenv("QX_ANSI_CODEPAGE") == nullptr) {
    EXPECT_EQ(GetACP(), 950u);
  }
  EXPECT_FALSE(SetACP(12345));
  EXPECT_FALSE(SetACP(0));
}

TEST(CodePage, Big5RoundTrips) {
  const std::string big5 = "\xa4\xa4\xa4\xe5 OK";  // 中文 OK
  const std::u16string wide = AnsiToUtf16(big5, 950);
  EXPECT_EQ(wide, u"\u4e2d\u6587 OK");
  EXPECT_EQ(Utf16ToAnsi(wide, 950), big5);
  EXPECT_EQ(AnsiToUtf8(big5, 950), "\xe4\xb8\xad\xe6\x96\x87 OK");
  EXPECT_EQ(Utf8ToAnsi("\xe4\xb8\xad\xe6\x96\x87 OK", 950), big5);
}

// Loss is marked differently in each direction: encoding writes a question mark, decoding writes
// U+FFFD.
TEST(CodePage, UnmappableBecomesDefaultChar) {
  // Hangul and emoji are not in code page 950.
  EXPECT_EQ(Utf16ToAnsi(u"a\uD55Cb", 950), "a?b");
  EXPECT_EQ(Utf16ToAnsi(u"x\U0001F600y", 950), "x?y");  // a surrogate pair counts once
  EXPECT_EQ(Utf16ToAnsi(u"x\xD800y", 950), "x?y");      // a lone surrogate
  EXPECT_EQ(AnsiToUtf16("a\xff", 950), u"a\uFFFD");
  EXPECT_EQ(Utf16ToAnsi(u"", 950), "");
  EXPECT_EQ(AnsiToUtf16("", 950), u"");
}

TEST(CodePage, ProcessSettingIsUsed) {
  // Calls without a page argument follow the setting, so é becomes the single byte E9 under 1252.
  // The saved page is restored for later tests.
  const unsigned saved = GetACP();
  ASSERT_TRUE(SetACP(1252));
  EXPECT_EQ(Utf16ToAnsi(u"\u00e9"), "\xe9");
  EXPECT_EQ(AnsiToUtf16("\xe9"), u"\u00e9");
  ASSERT_TRUE(SetACP(saved));
  EXPECT_EQ(Utf16ToUtf8(u"\u4e2d"), "\xe4\xb8\xad");
  EXPECT_EQ(Utf8ToUtf16("\xe4\xb8\xad"), u"\u4e2d");
}

// The variable is read when the setting is first asked for, so each case
// runs in a fresh process.
TEST(CodePageDeathTest, EnvironmentVariableOverridesDefault) {
  // The threadsafe style runs the test binary again for the child. A plain fork would inherit a
  // setting that an earlier test had already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QX_ANSI_CODEPAGE", "1252", 1);
        std::_Exit(GetACP() == 1252 && Utf16ToAnsi(u"\u00e9") == "\xe9" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Text that is no number, like the unknown page number below, falls back to 950. The exit code
  // carries the result to the parent.
  EXPECT_EXIT(
      {
        setenv("QX_ANSI_CODEPAGE", "not-a-page", 1);
        std::_Exit(GetACP() == 950 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("QX_ANSI_CODEPAGE", "99999", 1);
        std::_Exit(GetACP() == 950 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
