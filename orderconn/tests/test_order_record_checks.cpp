#include <gtest/gtest.h>

#include <string>

#include "orderconn/OrderRecordChecks.h"
#include "orderconn/records/TFixedFormat.h"
#include "orderconn/records/TParseData.h"
#include "orderconn/records/TRenderData.h"

namespace {

using UFC::AnsiString;
using UFC::TFieldSetting;
using UFC::TFixedFormat;

std::string Str(const AnsiString& s) { return s.c_str() != nullptr ? std::string(s.c_str(), s.Length()) : ""; }

TEST(FitText950, NeverSplitsADoubleByteCharacter) {
  // "\xA4\xA4" and "\xA4\xE5" are two Big5 characters; 'A' and 'B' single bytes.
  struct Case {
    const char* value;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {"ABC", 5, "ABC"},                          // short enough: unchanged
      {"ABCDEFG", 5, "ABCDE"},                    // single bytes cut as the engine would
      {"\xA4\xA4\xA4\xE5", 4, "\xA4\xA4\xA4\xE5"},  // exactly fits
      {"\xA4\xA4\xA4\xE5", 3, "\xA4\xA4"},        // the second character would be split: left out
      {"A\xA4\xA4", 2, "A"},                      // lead byte at the last place
      {"AB\xA4\xA4", 3, "AB"},
      {"\xA4\xA4" "AB", 3, "\xA4\xA4" "A"},
      {"\xA4\xA4", 1, ""},
      {"ABC", 0, ""},
      {"ABC", -3, ""},
      {"", 4, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(UFC::FitText950(c.value, c.width)), c.expected) << c.value << " width " << c.width;
  }
}

TEST(ShownValue950, ABoundedLineWithControlCharactersEscaped) {
  struct Case {
    std::string value;
    int max;
    std::string expected;
  };
  const Case cases[] = {
      {"", 8, ""},
      {"ABCDEFGH", 8, "ABCDEFGH"},                        // exactly the bound
      {"ABCDEFGHI", 8, "ABCDEFGH..."},                    // one past it
      {"ABCDEFG\xA4\xA4", 8, "ABCDEFG..."},               // a character across the bound is left out whole
      {"\xA4\xA4\xA4\xE5", 8, "\xA4\xA4\xA4\xE5"},          // code page 950 text stays as it is
      {"12\n34", 8, "12\\x0A34"},
      {"\r\t\x1B[2J", 8, "\\x0D\\x09\\x1B[2J"},
      {"a\x01" "b", 8, "a\\x01b"},
      {"\x7F", 8, "\\x7F"},
      {"\xB3\\", 8, "\xB3\\"},                            // a trail byte that reads as a backslash stays
      {"a\\b", 8, "a\\x5Cb"},                              // a backslash of its own does not: no forged escape
      {"\xA4\n", 8, "\xA4\\x0A"},                           // no character of a lead byte and a line end
      {std::string(100000, '\n'), 2, "\\x0A\\x0A..."},      // escaped after the cut: bounded all the same
  };
  for (const Case& c : cases) {
    const AnsiString value(c.value.data(), static_cast<int>(c.value.size()));
    EXPECT_EQ(Str(UFC::ShownValue950(value, c.max)), c.expected) << c.value.substr(0, 20) << " max " << c.max;
  }
}

TEST(FitText950, RendersTheCutFieldPaddedWithABlank) {
  TFixedFormat layout;
  const char ini[] = "[FixedFormatConfig]\r\nLineLength=6\r\n[Text]\r\nStartAt=0\r\nSize=5\r\n[Tail]\r\nStartAt=5\r\nSize=1\r\nDefault=|\r\n";
  ASSERT_TRUE(layout.LoadFromBytes(ini, sizeof ini - 1));
  UFC::TRenderData render;
  ASSERT_TRUE(render.SetFormat(&layout));
  render.Clear();
  render.SetValue("Text", UFC::FitText950("AB\xA4\xA4\xA4\xE5", 5));
  EXPECT_EQ(Str(render.Render()), "AB\xA4\xA4 |");
}

class NumberWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    const char ini[] =
        "[FixedFormatConfig]\r\nLineLength=20\r\n"
        "[Qty]\r\nStartAt=0\r\nSize=3\r\nDataType=INT\r\n"
        "[Account]\r\nStartAt=3\r\nSize=7\r\nDataType=INT\r\n"
        "[Symbol]\r\nStartAt=10\r\nSize=4\r\n"
        "[Price]\r\nStartAt=14\r\nSize=6\r\nDataType=INT\r\nDefault=0\r\n";
    ASSERT_TRUE(layout_.LoadFromBytes(ini, sizeof ini - 1));
    ASSERT_TRUE(render_.SetFormat(&layout_));
    render_.Clear();
  }

  std::string TooWide() { return Str(UFC::FirstTooWideNumber(layout_, *render_.Record())); }

  TFixedFormat layout_;
  UFC::TRenderData render_;
};

TEST_F(NumberWidth, NamesTheFirstNumberThatWouldBeCut) {
  EXPECT_EQ(TooWide(), "") << "defaults fit";
  render_.SetIntValue("Qty", 999);
  render_.SetIntValue("Account", 1234567);
  render_.SetValue("Symbol", "TOO LONG TEXT");  // text is cut by the engine, not refused here
  EXPECT_EQ(TooWide(), "");
  render_.SetIntValue("Qty", 1000);
  EXPECT_EQ(TooWide(), "Qty");
  render_.SetIntValue("Qty", 5);
  render_.SetIntValue("Account", 12345678);
  EXPECT_EQ(TooWide(), "Account");
  render_.SetIntValue("Account", -123456);  // "-123456" is seven characters
  EXPECT_EQ(TooWide(), "");
  render_.SetIntValue("Account", -1234567);
  EXPECT_EQ(TooWide(), "Account");
  render_.SetIntValue("Account", 0);
  render_.SetIntValue("Price", 2147483647);
  EXPECT_EQ(TooWide(), "Price");
}

TEST_F(NumberWidth, FieldEndsAndShortLines) {
  EXPECT_EQ(UFC::FieldEnd(layout_, "Qty"), 3);
  EXPECT_EQ(UFC::FieldEnd(layout_, "Price"), 20);
  EXPECT_EQ(UFC::FieldEnd(layout_, "Nothing"), -1);
  EXPECT_TRUE(UFC::LineHoldsField(layout_, "Price", 20));
  EXPECT_FALSE(UFC::LineHoldsField(layout_, "Price", 19));
  EXPECT_FALSE(UFC::LineHoldsField(layout_, "Nothing", 100));
  EXPECT_TRUE(UFC::LineHoldsField(layout_, "Qty", 3));
  EXPECT_FALSE(UFC::LineHoldsField(layout_, "Qty", 0));
}

TEST(NameValueSeparators, RefusesWhatWouldSplitABody) {
  const char* refused[] = {"a|b", "a=b", "a\nb", "a\rb", "|", "=", "x\n"};
  for (const char* v : refused) EXPECT_TRUE(UFC::HoldsNameValueSeparator(v)) << v;
  const char* fine[] = {"", "TXF", "2011/03", "1.5", "A B", "\xA4\xA4"};
  for (const char* v : fine) EXPECT_FALSE(UFC::HoldsNameValueSeparator(v)) << v;
}

}  // namespace
