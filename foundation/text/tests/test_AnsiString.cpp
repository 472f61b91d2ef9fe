/*
 * Exercises AnsiString and PStringBuffer through their public calls, with the stress on edges: the
 * null pointer of the empty string, cuts at the length limits, text that overlaps its own buffer,
 * and malformed stream input. Tables drive the cases that differ in data alone. The stream tests
 * write to a MemoryStream, then inspect its bytes or rewind it and read them back.
 */
#include "foundation/text/AnsiString.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/io/Exception.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/text/PStringBuffer.h"

using UFC::AnsiString;

namespace {

// Returns a copy of the written bytes, since the stream is gone when the function returns.
std::vector<unsigned char> WireOf(const AnsiString& s) {
  UFC::MemoryStream stream;
  s.WriteTo(stream);
  return {stream.Data(), stream.Data() + stream.Size()};
}

}  // namespace

TEST(AnsiString, EmptyHasNullPointer) {
  AnsiString empty;
  EXPECT_EQ(empty.c_str(), nullptr);
  EXPECT_EQ(AnsiString("").c_str(), nullptr);
  EXPECT_EQ(AnsiString(static_cast<const char*>(nullptr)).c_str(), nullptr);
  AnsiString s("abc");
  s = "";
  EXPECT_EQ(s.c_str(), nullptr);
  EXPECT_EQ(empty[0], '\0');
  // Safe to dereference: At gives a pointer to a NUL even when the string has no buffer.
  EXPECT_EQ(*empty.At(3), '\0');
  EXPECT_EQ(empty.LastChar(), '\0');
  EXPECT_STREQ(UFC::SafeStr(empty), "");
}

TEST(AnsiString, CompareTable) {
  struct Case {
    const char* left;
    const char* right;
    int sign;
  };
  // The null rows build an empty left side. They fix the order null, then "", then other text.
  const Case cases[] = {
      {nullptr, nullptr, 0}, {nullptr, "", -1}, {nullptr, "a", -1}, {"a", nullptr, 1},
      {"a", "a", 0},         {"a", "b", -1},    {"b", "a", 1},      {"ab", "a", 1},
  };
  for (const Case& c : cases) {
    const AnsiString left(c.left);
    const int r = left.Compare(c.right);
    // strcmp promises just the sign of its result, so the result is reduced to -1, 0 or 1 before
    // comparing.
    const int sign = (r > 0) - (r < 0);
    EXPECT_EQ(sign, c.sign) << (c.left ? c.left : "(null)") << " vs " << (c.right ? c.right : "(null)");
  }
  EXPECT_TRUE(AnsiString() == AnsiString());
  // The empty string holds null and "" does not, so the two differ. Use IsEmpty to test for
  // emptiness.
  EXPECT_TRUE(AnsiString() != "");
  EXPECT_TRUE(AnsiString("x") == "x");
  EXPECT_LT(AnsiString().Compare(AnsiString("a")), 0);
}

TEST(AnsiString, ConstructionCutsAndConverts) {
  EXPECT_EQ(AnsiString("hello", 3), "hel");
  // The literal continues after the NUL, but the constructor stops there despite the count of 5.
  EXPECT_EQ(AnsiString("he\0llo", 5), "he");
  EXPECT_EQ(AnsiString(-42), "-42");
  EXPECT_EQ(AnsiString(0), "0");
  const std::string big(70000, 'x');
  const AnsiString cut(big.c_str());
  EXPECT_EQ(cut.Length(), 65535);  // cut, not wrapped to 4464
  AnsiString grown(std::string(65000, 'a').c_str());
  // There is room for 535 of the 1000 characters, so the last one must be a 'b'.
  grown += std::string(1000, 'b').c_str();
  EXPECT_EQ(grown.Length(), 65535);
  EXPECT_EQ(grown.LastChar(), 'b');
}

TEST(AnsiString, AssignmentAliasing) {
  AnsiString s("hello world");
  // Source and buffer are the same pointer; releasing the buffer before copying would lose the
  // text.
  s = s.c_str();
  EXPECT_EQ(s, "hello world");
  s = s.c_str() + 6;  // shorter text from inside the own buffer
  EXPECT_EQ(s, "world");
  s = s;
  EXPECT_EQ(s, "world");
  s += s;
  EXPECT_EQ(s, "worldworld");
  s += static_cast<const char*>(nullptr);
  EXPECT_EQ(s, "worldworld");
}

TEST(AnsiString, Concatenation) {
  EXPECT_EQ(AnsiString("ab") + AnsiString("cd"), "abcd");
  EXPECT_EQ(AnsiString("ab") + static_cast<const char*>(nullptr), "ab");
  EXPECT_EQ(AnsiString("ab") + "", "ab");
  EXPECT_EQ("x" + AnsiString("y"), "xy");
  EXPECT_EQ(static_cast<const char*>(nullptr) + AnsiString("y"), "y");
  EXPECT_EQ((AnsiString() + AnsiString()).c_str(), nullptr);
  const std::string big(40000, 'q');
  // 80000 characters are wanted; + stops at 65504, while += would go on to 65535.
  const AnsiString sum = AnsiString(big.c_str()) + big.c_str();
  EXPECT_EQ(sum.Length(), UFC::PStringBuffer::kMaxCapacity);  // cut at the buffer's ceiling
}

TEST(AnsiString, Format) {
  AnsiString s;
  s.Format("%d-%s", 7, "x");
  EXPECT_EQ(s, "7-x");
  s.Format("%s", "");
  EXPECT_EQ(s.c_str(), nullptr);
  const std::string big(20000, 'z');
  s.Format("%s", big.c_str());
  // The work buffer has 12288 bytes, one of them for the terminator.
  EXPECT_EQ(s.Length(), 12287);
  // The empty string's null pointer reaches "%s" as glibc's null text, no crash.
  AnsiString empty;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-overflow"
  s.Format("[%s]", empty.c_str());
#pragma GCC diagnostic pop
  EXPECT_EQ(s, "[(null)]");
}

// Needs a process locale with a decimal comma, as otherwise the test would prove nothing. It tries
// an installed one, then builds one in a temporary directory, and skips if neither works.
TEST(AnsiString, FormatAndToDoubleIgnoreProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text previous points to.
  const std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    // Build a decimal-comma locale of our own when none is installed.
    char dir[] = "/tmp/qx_locale_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string cmd =
        std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "cannot build a decimal-comma locale";
    // glibc searches LOCPATH for locales, so the next setlocale can find the one just built.
    setenv("LOCPATH", dir, 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no decimal-comma locale";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the process locale really uses a comma
  AnsiString s;
  s.Format("%.2lf", 12.5);
  EXPECT_EQ(s, "12.50");
  EXPECT_DOUBLE_EQ(AnsiString("12.50").ToDouble(), 12.5);
  // The locale belongs to the whole process, so later tests would otherwise see the comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(AnsiString, Access) {
  const AnsiString s("abcdef");
  EXPECT_EQ(s[0], 'a');
  EXPECT_EQ(s[-1], '\0');
  EXPECT_EQ(s[6], '\0');
  EXPECT_EQ(*s.At(99), '\0');
  EXPECT_EQ(s.At(2) - s.c_str(), 2);
  EXPECT_EQ(s.LastChar(), 'f');
  EXPECT_EQ(s.Find("cd"), 2);
  EXPECT_EQ(s.Find("x"), -1);
  EXPECT_EQ(s.Find('e'), 4);
  EXPECT_EQ(AnsiString().Find("a"), -1);
  EXPECT_EQ(AnsiString().Find('a'), -1);
  // A position equal to the length is already outside and gives the null form.
  EXPECT_EQ(s.SubString(6, 1).c_str(), nullptr);
  EXPECT_EQ(s.SubString(4, 100), "ef");
  EXPECT_EQ(s.SubString(1, 2), "bc");
}

TEST(AnsiString, HashTakesBytesAsSigned) {
  EXPECT_EQ(AnsiString("ab").Hash(), 583u);
  EXPECT_EQ(AnsiString().Hash(), 0u);
  // The byte counts as -128, which wraps to 4294967168; as unsigned it would give 128.
  EXPECT_EQ(AnsiString("\x80").Hash(), static_cast<uint32_t>(-128));
  // 97 * 5 - 1 = 484, because 0xff counts as -1.
  EXPECT_EQ(AnsiString("a\xff").Hash(), static_cast<uint32_t>(97 * 5 - 1));
}

TEST(AnsiString, Numbers) {
  struct Case {
    const char* text;
    double value;
  };
  // A point needs a digit on at least one side, so "5." and ".5" pass and "." fails. Exponents,
  // blanks and commas make the whole text invalid, which reads as 0.
  const Case doubles[] = {
      {"12.50", 12.5}, {"12,5", 0},  {"", 0},      {"-", 0},      {"+", 0},     {"-+3", 0},  // passes the form test, but strtod takes no second sign
      {"+-3", 0},      {"5.", 5},    {".5", 0.5},  {".", 0},      {"1e5", 0},   {" 1", 0},
      {"1 ", 0},       {"-0.25", -0.25}, {"007", 7},
  };
  for (const Case& c : doubles) EXPECT_DOUBLE_EQ(AnsiString(c.text).ToDouble(), c.value) << c.text;
  EXPECT_EQ(AnsiString("42abc").ToInt(), 42);
  EXPECT_EQ(AnsiString("abc").ToInt(), 0);
  EXPECT_EQ(AnsiString().ToInt(), 0);
  EXPECT_EQ(AnsiString("-17").ToInt(), -17);
  // Too large for int, so this shows that the 64-bit form does not clamp to int's range.
  EXPECT_EQ(AnsiString("9000000000").ToInt64(), 9000000000LL);
  EXPECT_EQ(AnsiString().ToInt64(), 0);
}

TEST(AnsiString, ResizeAndTrim) {
  AnsiString s("abc");
  s.Resize(5, '*');
  EXPECT_EQ(s, "abc**");
  s.Resize(2);
  EXPECT_EQ(s, "ab");
  s.Resize(0);
  EXPECT_EQ(s.c_str(), nullptr);
  s = "abcdef";
  // Longer than the text, so nothing changes; growing is left to Resize.
  s.SetLength(10);
  EXPECT_EQ(s, "abcdef");
  s.SetLength(3);
  EXPECT_EQ(s, "abc");

  AnsiString t(" \t\rx \r\n");
  t.TrimLeft();
  EXPECT_EQ(t, "\rx \r\n");  // a leading CR stays
  t.TrimRight();
  EXPECT_EQ(t, "\rx");
  AnsiString blanks(" \t ");
  // Removing every character must end in the null form, not in a buffer holding "".
  blanks.TrimLeft();
  EXPECT_EQ(blanks.c_str(), nullptr);
}

TEST(AnsiString, WireForm) {
  EXPECT_EQ(WireOf(AnsiString()), (std::vector<unsigned char>{0, 0, 0, 0}));
  // The length 3 counts two characters and the NUL that follows them.
  EXPECT_EQ(WireOf(AnsiString("ab")), (std::vector<unsigned char>{0, 0, 0, 3, 'a', 'b', 0}));

  // The longest string there is: its wire length of 65536 no longer fits 16 bits and is still
  // accepted on reading.
  const std::string max(65535, 'm');
  UFC::MemoryStream stream;
  AnsiString(max.c_str()).WriteTo(stream);
  EXPECT_EQ(stream.Data()[1], 1);  // L = 65536 = 00 01 00 00
  EXPECT_EQ(stream.Data()[2], 0);
  // Reading goes on from the stream's position, which writing left at the end.
  stream.Seek(0, 0);
  AnsiString back;
  back.ReadFrom(stream);
  EXPECT_EQ(back.Length(), 65535);
  EXPECT_EQ(back, max.c_str());
}

TEST(AnsiString, ReadFromBadInput) {
  struct Case {
    std::vector<unsigned char> bytes;
    bool ok;
    const char* value;
  };
  // Two good rows end empty: length 0, and length 1 with just a terminator. The bad ones are a cut
  // length field, a text shorter than announced, 65537 as the first length refused, and all bits
  // set.
  const Case cases[] = {
      {{0, 0, 0, 0}, true, nullptr},
      {{0, 0, 0, 1, 'Z'}, true, nullptr},
      {{0, 0, 0, 3, 'a', 'b', 'X'}, true, "ab"},  // the last byte is the terminator whatever it holds
      {{0, 0, 0}, false, nullptr},
      {{0, 0, 0, 5, 'a'}, false, nullptr},
      {{0, 1, 0, 1}, false, nullptr},
      {{0xFF, 0xFF, 0xFF, 0xFF}, false, nullptr},
  };
  for (const Case& c : cases) {
    UFC::MemoryStream stream;
    stream.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
    stream.Seek(0, 0);
    // Starts with a value to show that ReadFrom drops it, even when it throws.
    AnsiString s("old");
    if (c.ok) {
      s.ReadFrom(stream);
      // Where value is null, this equality holds just for the null form.
      EXPECT_EQ(s, c.value);
    } else {
      EXPECT_THROW(s.ReadFrom(stream), UFC::Exception);
      EXPECT_EQ(s.c_str(), nullptr);
    }
  }
}

TEST(PStringBuffer, GrowsInStepsOf128) {
  UFC::PStringBuffer b;
  EXPECT_EQ(b.Capacity(), 128);
  EXPECT_STREQ(b.Data(), "");
  const std::string s127(127, 'a');
  b.Append(s127.c_str());
  // 127 characters and the NUL fill the first step exactly; the next character needs 129 bytes and
  // so a second step.
  EXPECT_EQ(b.Capacity(), 128);
  b.Append("b");
  EXPECT_EQ(b.Capacity(), 256);
  // The count limits the text to "xy", taking the length from 128 to 130.
  b.Append("xyz", 2);
  EXPECT_EQ(b.Length(), 130);
  EXPECT_EQ(std::strlen(b.Data()), 130u);
  const std::string huge(70000, 'h');
  // 65374 of the 70000 characters still fit. The capacity then ends at 65504, which is no multiple
  // of 128, because the last step is cut.
  b.Append(huge.c_str());
  EXPECT_EQ(b.Capacity(), UFC::PStringBuffer::kMaxCapacity);
  EXPECT_EQ(b.Length(), UFC::PStringBuffer::kMaxCapacity);
}
