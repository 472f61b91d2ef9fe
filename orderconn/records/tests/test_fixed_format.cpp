/*
 * Exercises fixed-width records from both ends: a TFixedFormat holds the field positions and
 * defaults, TRenderData turns values into a line, and TParseData cuts a line into a TRecord. Most
 * tests load a layout from ini text, bind it with SetFormat and compare exact strings, blanks
 * included. A bound layout is passed by address, so it is declared before what uses it and is
 * destroyed after it. The later tests turn to layouts that are missing, reloaded, repeated or out
 * of range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/io/MemoryStream.h"
#include "orderconn/records/TFixedFormat.h"
#include "orderconn/records/TParseData.h"
#include "orderconn/records/TRenderData.h"
#include "orderconn/records/tests/TempFolder.h"

namespace {

using UFC::AnsiString;
using UFC::TFieldSetting;
using UFC::TFixedFormat;

// A null c_str() compares as empty text, since a std::string must not be built from a null
// pointer. Passing the length keeps bytes behind an embedded NUL in the comparison.
std::string Str(const AnsiString& s) { return s.c_str() != nullptr ? std::string(s.c_str(), s.Length()) : ""; }

// The width is a minimum that counts the sign: "-42" at 5 gives "-0042", while "123" at 2 stays
// "123". A width of zero or less gives empty text. Values beyond 32 bits stop at the limit, so
// "99999999999" gives "2147483647" even at width 3.
TEST(FixedFormat, FormatIntPadsAndKeepsTheSign) {
  struct Case {
    const char* value;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {"", 2, "00"},        {"30", 2, "30"},        {"-42", 5, "-0042"},     {"123", 2, "123"},
      {"7.9", 5, "00007"},  {"  15", 4, "0015"},    {"abc", 3, "000"},       {"12ab", 4, "0012"},
      {"5", 0, ""},         {"5", -1, ""},          {"-5", 1, "-5"},         {"+8", 3, "008"},
      {"99999999999", 3, "2147483647"},             {"-99999999999", 3, "-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(TFixedFormat::FormatInt(c.value, c.width)), c.expected) << c.value << " width " << c.width;
  }
}

TEST(FixedFormat, NumbersAreReadAsStrtolReadsThem) {
  // A numeric field's text is read as strtoll reads it and held to the
  // 32-bit range: white space, signs, digits and what ends them, and both
  // sides of each limit.
  const char* const values[] = {
      "0",           "7",           "-7",          "+7",          "007",          " 12",         "\t\n\v\f\r-5",
      "-",           "+",           "+-3",         "-+3",         "- 5",          "12abc",       "1 2",
      "0x1A",        "7.9",         "abc",         "\xA4\xA4" "1",  "2147483647",   "2147483648",  "-2147483648",
      "-2147483649", "4294967296",  "-4294967297", "9223372036854775807",         "9223372036854775808",
      "-9223372036854775809",       "99999999999999999999999", "00000000000000000000000012", "   ",
  };
  for (const char* v : values) {
    // Base 10 is fixed, so "0x1A" reads as 0 and "007" as 7. Text beyond 64 bits stops at the
    // strtoll limit first, and the next step then brings it down to the 32-bit limit.
    const long long read = std::strtoll(v, nullptr, 10);
    const int expected = read > INT_MAX ? INT_MAX : read < INT_MIN ? INT_MIN : static_cast<int>(read);
    // The longest value, "-2147483648", has exactly 11 characters, so padding to 11 gives every
    // case the same length and 16 bytes hold it with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", 11, expected);
    EXPECT_EQ(Str(TFixedFormat::FormatInt(v, 11)), text) << "[" << v << "]";
  }
}

// IntFits must agree with the length FormatInt really produces: "-10" needs three columns, so it
// fits 3 but not 2. Widths 10, 11 and 12 lie around the longest values, "2147483647" with ten
// characters and "-2147483648" with eleven.
TEST(FixedFormat, IntFitsWhenFormatIntIsNoWiderThanTheField) {
  const char* const values[] = {"", "0", "9", "10", "-1", "-10", "99", "100", "7.9", "  15", "abc", "+8",
                                "99999999999", "-99999999999", "2147483647", "-2147483648"};
  for (int width : {-1, 0, 1, 2, 3, 10, 11, 12}) {
    for (const char* v : values) {
      // A width of zero or less counts as fitting whatever the value is, so that case is decided
      // before FormatInt is asked.
      const bool fits = width <= 0 || TFixedFormat::FormatInt(v, width).Length() <= width;
      EXPECT_EQ(TFixedFormat::IntFits(v, width), fits) << v << " width " << width;
    }
  }
}

// A record reused from order to order: after each clear it reads its
// defaults, and renders as a fresh record given the same values would.
TEST(FixedFormat, ARecordClearedAndSetAgainRendersAsAFreshOne) {
  // N takes columns 0 to 3, T 4 to 9 and E 10 to 12. The line has 14 columns, so the last one
  // belongs to no field and must stay blank.
  TFixedFormat layout;
  const std::string ini = "[FixedFormatConfig]\nLineLength=14\n";
  ASSERT_TRUE(layout.LoadFromBytes(ini.data(), ini.size()));
  layout.AddField("N", 0, 4, TFieldSetting::kNumeric, "7");
  layout.AddField("T", 4, 6, TFieldSetting::kText, "dflt");
  layout.AddField("E", 10, 3, TFieldSetting::kText, "");
  struct Round {
    const char* n;  // null: not set this round
    const char* t;
    const char* e;
  };
  // Null leaves a field at its default, while "" sets it to empty text. The second round sets
  // nothing, so any value left over from the first would show. Later rounds overfill T and N, to
  // prove that a cut value does not reach into the next round either.
  const Round rounds[] = {{"1234", "abcdef", "xyz"}, {nullptr, nullptr, nullptr}, {"5", nullptr, "q"},
                          {nullptr, "a much longer text", nullptr}, {"", "", ""}, {"98765", "x", nullptr}};
  UFC::TRenderData reused;
  ASSERT_TRUE(reused.SetFormat(&layout));
  for (const Round& r : rounds) {
    reused.Clear();
    AnsiString value;
    for (const char* name : {"N", "T", "E"}) {
      ASSERT_EQ(reused.Record()->GetValue(name, value), 1);
      const int index = layout.Schema().IndexOf(name);
      EXPECT_EQ(Str(value), Str(layout.Schema().DefaultOf(index))) << name << " reads its default once cleared";
      // ValueAt hands out a pointer to the value, and it must show the same text as the copy
      // GetValue fills in.
      EXPECT_EQ(Str(*reused.Record()->ValueAt(index)), Str(value));
    }
    // A renderer that has never held a value is the reference for the reused one. Both then get
    // the same calls in the same order.
    UFC::TRenderData fresh;
    ASSERT_TRUE(fresh.SetFormat(&layout));
    for (UFC::TRenderData* render : {&reused, &fresh}) {
      if (r.n != nullptr) render->SetValue("N", r.n);
      if (r.t != nullptr) render->SetValue("T", r.t);
      if (r.e != nullptr) render->SetValue("E", r.e);
    }
    EXPECT_EQ(Str(reused.Render()), Str(fresh.Render())) << (r.t != nullptr ? r.t : "-");
  }

  // A parser's record starts empty; a field given back its default reads it.
  UFC::TRecord parsed(&layout.Schema(), false);
  AnsiString value;
  ASSERT_EQ(parsed.GetValue("T", value), 1);
  EXPECT_EQ(Str(value), "");
  parsed.SetValue("T", "set");
  parsed.ResetAt(layout.Schema().IndexOf("T"));
  ASSERT_EQ(parsed.GetValue("T", value), 1);
  EXPECT_EQ(Str(value), "dflt");
}

// A small layout: a numeric and a text field, one field past the line end.
class SmallLayout : public ::testing::Test {
 protected:
  // The folder is local and is deleted when SetUp returns, so the tests run on a layout whose file
  // is already gone: rendering and parsing must need nothing but what the load kept in memory.
  void SetUp() override {
    TempFolder folder;
    const std::string path = folder.Write("small.ini",
                                          "[FixedFormatConfig]\r\nLineLength=16\r\n"
                                          "[Num]\r\nStartAt=0\r\nSize=5\r\nDataType=INT\r\n"
                                          "[Text]\r\nStartAt=5\r\nSize=7\r\nDataType=STRING\r\nDefault=DEF\r\n"
                                          "[Tail]\r\nStartAt=12\r\nSize=4\r\nDataType=int\r\n"
                                          "[Beyond]\r\nStartAt=14\r\nSize=5\r\n"
                                          "[NoSize]\r\nStartAt=1\r\n");
    ASSERT_TRUE(layout_.LoadFromFile(path.c_str()));
    ASSERT_TRUE(render_.SetFormat(&layout_));
    ASSERT_TRUE(parse_.SetFormat(&layout_));
  }

  // Declared first because the two members below are bound to its address. Members are destroyed
  // in reverse order, so the layout goes last.
  TFixedFormat layout_;
  UFC::TRenderData render_;
  UFC::TParseData parse_;
};

// Indexes follow the file: Num 0, Text 1, Tail 2, Beyond 3. The length line's section and NoSize
// take no index.
TEST_F(SmallLayout, LoadsFieldsInFileOrder) {
  EXPECT_EQ(layout_.LineLength(), 16);
  ASSERT_EQ(layout_.FieldCount(), 4) << "a section without Size is no field";
  EXPECT_EQ(layout_.Schema().IndexOf("Text"), 1);
  EXPECT_EQ(layout_.Schema().IndexOf("NoSize"), -1);
  EXPECT_EQ(layout_.Schema().TypeOf(0), TFieldSetting::kNumeric);
  EXPECT_EQ(layout_.Schema().TypeOf(2), TFieldSetting::kText) << "\"INT\" is case-sensitive";
  // Index 9 is past the four fields; the schema answers with type 0 and an empty default instead
  // of failing.
  EXPECT_EQ(layout_.Schema().TypeOf(9), 0);
  EXPECT_EQ(Str(layout_.Schema().DefaultOf(1)), "DEF");
  EXPECT_EQ(Str(layout_.Schema().DefaultOf(9)), "");
}

// Numbers are padded with zeros on the left and text with blanks on the right, and both lose their
// end when too long: "1234567" in five columns gives "12345". An empty text replaces the default
// DEF by blanks. Beyond would end at column 19 of 16, so it writes nothing at all, not even the
// part that would fit.
TEST_F(SmallLayout, RendersValuesIntoTheirFields) {
  struct Case {
    const char* num;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "00000DEF        "},
      {"-42", "ABC", "-0042ABC        "},
      {"1234567", "ABCDEFGHIJ", "12345ABCDEFG    "},
      {"7", "", "00007           "},
  };
  for (const Case& c : cases) {
    render_.Clear();
    if (c.num != nullptr) render_.SetValue("Num", c.num);
    if (c.text != nullptr) render_.SetValue("Text", c.text);
    // A name the layout does not have is ignored and must not disturb the line.
    render_.SetValue("Unknown", "x");
    EXPECT_EQ(Str(render_.Render()), c.expected);
  }
  // Tail is a text field because its type is written "int", so the number goes in as plain digits
  // from the left. No clear is needed before this, as only the columns from 12 on are compared.
  render_.SetIntValue("Tail", 42);
  EXPECT_EQ(Str(render_.Render()).substr(12), "42  ") << "a text field is not padded with zeros";
}

// A field is taken only if its end lies within the given length; otherwise it keeps its default.
// With 15 characters Num (ends at 5) and Text (ends at 12) are read, but Tail is left whole, not
// cut to "XYZ". Num has no default and so reads as empty text, not as zeros.
TEST_F(SmallLayout, ParsesWithinTheGivenLength) {
  const std::string line = "00123AB     XYZWQ";
  struct Case {
    int length;
    const char* num;
    const char* text;
    const char* tail;
    const char* beyond;
  };
  const Case cases[] = {
      {17, "00123", "AB     ", "XYZW", ""},     // Beyond ends at 19: past the line
      {16, "00123", "AB     ", "XYZW", ""},
      {15, "00123", "AB     ", "", ""},         // Tail would end at 16
      {4, "", "DEF", "", ""},                   // nothing fits: defaults stay
      {0, "", "DEF", "", ""},
  };
  for (const Case& c : cases) {
    // Each call returns a new record owned by the caller, so no row can see values from the row
    // before.
    std::unique_ptr<UFC::TRecord> record = parse_.Parse(line.c_str(), c.length);
    ASSERT_NE(record, nullptr);
    AnsiString value;
    EXPECT_EQ(record->GetValue("Num", value), 1);
    EXPECT_EQ(Str(value), c.num) << c.length;
    record->GetValue("Text", value);
    EXPECT_EQ(Str(value), c.text) << c.length << ": blanks are kept";
    record->GetValue("Tail", value);
    EXPECT_EQ(Str(value), c.tail) << c.length;
    record->GetValue("Beyond", value);
    EXPECT_EQ(Str(value), c.beyond) << c.length;
    // An unknown name returns 0 and also empties the output, so a caller that ignores the result
    // does not go on with an old value.
    value = "unchanged";
    EXPECT_EQ(record->GetValue("Nope", value), 0);
    EXPECT_EQ(Str(value), "");
  }
}

// The NUL ends only the field it stands in: Num covers columns 0 to 4 and stops at "12", while
// Text still starts at column 5 and is read in full. The array has no terminator, so its size is
// the only bound.
TEST_F(SmallLayout, ParseStopsAtAnEmbeddedNul) {
  const char line[] = {'1', '2', '\0', '4', '5', 'A', 'B', 'C', 'D', 'E', 'F', 'G', ' ', ' ', ' ', ' '};
  std::unique_ptr<UFC::TRecord> record = parse_.Parse(line, sizeof line);
  AnsiString value;
  record->GetValue("Num", value);
  EXPECT_EQ(Str(value), "12");
  record->GetValue("Text", value);
  EXPECT_EQ(Str(value), "ABCDEFG");
}

// A record belongs to the schema it was made from. This one has a single field where the layout
// has four, so rendering gives empty text and parsing returns false.
TEST_F(SmallLayout, RecordOfAnotherShapeIsRefused) {
  TFixedFormat other;
  other.AddField("Only", 0, 2, TFieldSetting::kText, "");
  UFC::TRecord foreign(&other.Schema());
  EXPECT_EQ(Str(layout_.Render(&foreign)), "");
  EXPECT_FALSE(layout_.Parse("abc", 3, &foreign));
  EXPECT_FALSE(layout_.Parse(nullptr, 3, &foreign));
  EXPECT_EQ(Str(layout_.Render(nullptr)), "");
}

// Fields that do not lie wholly within the line are skipped, and the valid one after them still
// renders in its place. On parsing, a skipped field keeps its default.
TEST(FixedFormat, FieldsOutsideTheLineRenderBlank) {
  TFixedFormat layout;
  TempFolder folder;
  ASSERT_TRUE(layout.LoadFromFile(folder.Write("l.ini", "[FixedFormatConfig]\nLineLength=6\n").c_str()));
  layout.AddField("Neg", -1, 2, TFieldSetting::kNumeric, "11");
  layout.AddField("NegSize", 0, -2, TFieldSetting::kNumeric, "22");
  // Start plus size is 4294967294, which would wrap to -2 in 32 bits and pass a plain comparison
  // with the line length. The bounds check has to hold for this sum as well.
  layout.AddField("Huge", 2147483647, 2147483647, TFieldSetting::kText, "33");
  layout.AddField("Ok", 4, 2, TFieldSetting::kText, "OK");
  UFC::TRenderData render;
  ASSERT_TRUE(render.SetFormat(&layout));
  EXPECT_EQ(Str(render.Render()), "    OK");
  UFC::TParseData parse;
  ASSERT_TRUE(parse.SetFormat(&layout));
  auto record = parse.Parse("abcdef", 6);
  AnsiString value;
  record->GetValue("Huge", value);
  EXPECT_EQ(Str(value), "33");
  record->GetValue("Ok", value);
  EXPECT_EQ(Str(value), "ef");
}

// Loading and binding both succeed without a line length, so their results do not tell a caller
// that lines can be rendered; the empty text does.
TEST(FixedFormat, LayoutWithoutLineLengthRendersNothing) {
  TempFolder folder;
  TFixedFormat layout;
  ASSERT_TRUE(layout.LoadFromFile(folder.Write("l.ini", "[A]\nStartAt=0\nSize=2\n").c_str()));
  EXPECT_EQ(layout.FieldCount(), 1);
  UFC::TRenderData render;
  ASSERT_TRUE(render.SetFormat(&layout));
  EXPECT_EQ(Str(render.Render()), "");
}

TEST(FixedFormat, MissingFileLeavesTheLoadedLayout) {
  TempFolder folder;
  TFixedFormat layout;
  ASSERT_TRUE(layout.LoadFromFile(
      folder.Write("l.ini", "[FixedFormatConfig]\nLineLength=4\n[A]\nStartAt=0\nSize=4\n").c_str()));
  // The second path is a folder. On Linux a folder can be opened for reading but not read, so a
  // successful open is not enough, and the old layout must survive that failure too.
  for (const std::string& unreadable : {folder.Path() + "/missing.ini", folder.Path()}) {
    EXPECT_FALSE(layout.LoadFromFile(unreadable.c_str())) << unreadable;
    EXPECT_EQ(layout.LineLength(), 4) << unreadable;
    EXPECT_EQ(layout.FieldCount(), 1) << unreadable;
  }

  // A layout that was never loaded is refused by SetFormat. The unbound renderer then gives empty
  // text and the unbound parser a null record, which callers have to check for.
  TFixedFormat empty;
  EXPECT_FALSE(empty.LoadFromFile((folder.Path() + "/missing.ini").c_str()));
  UFC::TRenderData render;
  UFC::TParseData parse;
  EXPECT_FALSE(render.SetFormat(&empty));
  EXPECT_FALSE(parse.SetFormat(&empty));
  EXPECT_EQ(Str(render.Render()), "");
  EXPECT_EQ(parse.Parse("abcd", 4), nullptr);
  render.SetValue("A", "x");  // nothing bound: ignored
}

// The second file names no line length, so the 8 from the first one stays, while its fields
// replace the old ones completely: A is gone and C has index 1.
TEST(FixedFormat, ReloadKeepsLineLengthWhenAbsentAndReplacesFields) {
  TempFolder folder;
  TFixedFormat layout;
  ASSERT_TRUE(layout.LoadFromFile(
      folder.Write("a.ini", "[FixedFormatConfig]\nLineLength=8\n[A]\nStartAt=0\nSize=4\n").c_str()));
  ASSERT_TRUE(layout.LoadFromFile(folder.Write("b.ini", "[B]\nStartAt=0\nSize=2\n[C]\nStartAt=2\nSize=2\n").c_str()));
  EXPECT_EQ(layout.LineLength(), 8);
  EXPECT_EQ(layout.FieldCount(), 2);
  EXPECT_EQ(layout.Schema().IndexOf("A"), -1);
  EXPECT_EQ(layout.Schema().IndexOf("C"), 1);
}

TEST(FixedFormat, RepeatedSectionKeepsTheFirst) {
  TempFolder folder;
  TFixedFormat layout;
  ASSERT_TRUE(layout.LoadFromFile(folder
                                      .Write("l.ini",
                                             "[FixedFormatConfig]\nLineLength=6\n"
                                             "[A]\nStartAt=0\nSize=2\nDefault=aa\n"
                                             "[B]\nStartAt=2\nSize=2\nDefault=bb\n"
                                             "[A]\nStartAt=4\nSize=2\nDefault=zz\n")
                                      .c_str()));
  // The layout and its schema must count the same fields, because records are made from the schema
  // and then filled and rendered through the layout.
  EXPECT_EQ(layout.FieldCount(), 2);
  EXPECT_EQ(layout.Schema().FieldCount(), 2);
  UFC::TRenderData render;
  ASSERT_TRUE(render.SetFormat(&layout));
  // The second A would have put "zz" in columns 4 and 5; these stay blank because its position is
  // dropped along with its default.
  EXPECT_EQ(Str(render.Render()), "aabb  ") << "the layout still renders";
}

// A negative, too large or non-numeric length is read as 0. The load still succeeds, and the
// effect shows only in the empty rendering.
TEST(FixedFormat, LineLengthOutOfRangeCountsAsNone) {
  TempFolder folder;
  for (const char* length : {"-5", "70000", "abc"}) {
    TFixedFormat layout;
    const std::string text = std::string("[FixedFormatConfig]\nLineLength=") + length + "\n[A]\nStartAt=0\nSize=2\n";
    ASSERT_TRUE(layout.LoadFromFile(folder.Write("l.ini", text).c_str()));
    EXPECT_EQ(layout.LineLength(), 0) << length;
    UFC::TRenderData render;
    render.SetFormat(&layout);
    EXPECT_EQ(Str(render.Render()), "") << length;
  }
}

// Eight characters at a line length of 3 give "abc" and "def"; the remaining "gh" is no whole
// record and is not added.
TEST(FixedFormat, ReadRecordsTakesWholeBlocksOnly) {
  TFixedFormat layout;
  TempFolder folder;
  ASSERT_TRUE(layout.LoadFromFile(folder.Write("l.ini", "[FixedFormatConfig]\nLineLength=3\n").c_str()));
  UFC::MemoryStream stream(0, 0);
  stream.Write("abcdefgh", 8);
  // Writing leaves the stream at its end, so it is wound back to the start before records can be
  // read.
  stream.Seek(0, 0);
  UFC::PStringList out;
  EXPECT_EQ(layout.ReadRecords(stream, out), 2);
  ASSERT_EQ(out.Count(), 2);
  EXPECT_EQ(Str(out.Item(0)), "abc");
  EXPECT_EQ(Str(out.Item(1)), "def");

  TFixedFormat none;
  stream.Seek(0, 0);
  EXPECT_EQ(none.ReadRecords(stream, out), 0) << "no line length: no records, no endless loop";
}

TEST(FixedFormat, LoadFromBytesReadsTheSameAsAFile) {
  const std::string text = "[FixedFormatConfig]\r\nLineLength=4\r\n[A]\r\nStartAt=0\r\nSize=4\r\nDataType=INT\r\n";
  TFixedFormat layout;
  ASSERT_TRUE(layout.LoadFromBytes(text.data(), text.size()));
  EXPECT_EQ(layout.LineLength(), 4);
  EXPECT_EQ(layout.FieldCount(), 1);
}

TEST(FixedFormat, RecordSettersRefuseUnknownFields) {
  TFixedFormat layout;
  layout.AddField("A", 0, 2, TFieldSetting::kText, "d");
  // The name alone decides: a second A is refused even though its columns do not overlap the
  // first.
  EXPECT_FALSE(layout.AddField("A", 2, 2, TFieldSetting::kText, "e"));
  UFC::TRecord record(&layout.Schema());
  EXPECT_FALSE(record.SetValue("B", "x"));
  // With one field, index 1 is the first one out of range. It and -1 are refused, and the value
  // set at index 0 is not affected.
  EXPECT_FALSE(record.SetValueAt(1, "x"));
  EXPECT_FALSE(record.SetValueAt(-1, "x"));
  EXPECT_TRUE(record.SetValueAt(0, "x"));
  record.Clear();
  AnsiString value;
  EXPECT_EQ(record.GetValueAt(0, value), 1);
  EXPECT_EQ(Str(value), "d");
  EXPECT_EQ(record.GetValueAt(1, value), 0);
}

// A numeric field renders what FormatInt gives, cut to the field's width.
TEST(FixedFormat, NumericFieldsRenderFormatIntCutToTheirWidth) {
  const char* const values[] = {"", "30", "-42", "123", "7.9", "  15", "abc", "-5", "+8", "99999999999", "-99999999999",
                                "2147483647", "-2147483648", "0"};
  // The widths reach from a single column to one more than the eleven characters of the longest
  // number, so values are cut, fit exactly and are padded.
  for (int width : {1, 2, 3, 5, 11, 12}) {
    for (const char* v : values) {
      // The line length comes from the layout text only.
      TFixedFormat sized;
      // The number has a blank column before it and the "|" of field T right behind it, followed
      // by one more blank. A value that ran over its width would show in one of these columns.
      const std::string ini = "[FixedFormatConfig]\nLineLength=" + std::to_string(width + 3) + "\n[N]\nStartAt=1\nSize=" +
                              std::to_string(width) + "\nDataType=INT\n[T]\nStartAt=" + std::to_string(width + 1) +
                              "\nSize=1\nDefault=|\n";
      ASSERT_TRUE(sized.LoadFromBytes(ini.data(), ini.size()));
      UFC::TRenderData render;
      ASSERT_TRUE(render.SetFormat(&sized));
      render.SetValue(AnsiString("N"), AnsiString(v));
      // FormatInt does not cut, so the test does: "123" at width 2 becomes "12", and the whole
      // line of 5 columns reads " 12| ".
      const std::string expected = " " + Str(TFixedFormat::FormatInt(v, width)).substr(0, static_cast<size_t>(width)) + "| ";
      EXPECT_EQ(Str(render.Render()), expected) << v << " width " << width;
    }
  }
}

// Setters and getters that take C texts find the same fields as those that
// take strings, however many fields a layout has.
TEST(FixedFormat, CTextSettersMatchStringSetters) {
  // The 300 fields are named "0" to "299", one column each, so the lookup has to tell many short
  // and similar names apart.
  TFixedFormat layout;
  for (int i = 0; i < 300; ++i) layout.AddField(AnsiString(i), i, 1, TFieldSetting::kText, "");
  UFC::TRecord byText(&layout.Schema());
  UFC::TRecord byString(&layout.Schema());
  for (int i = 0; i < 300; ++i) {
    const std::string name = std::to_string(i);
    // Only the last digit is stored, which gives different values to neighbouring fields and makes
    // a lookup that hits the wrong one visible.
    const std::string value = std::to_string(i % 10);
    ASSERT_TRUE(byText.SetValue(name.c_str(), value.c_str())) << name;
    ASSERT_TRUE(byString.SetValue(AnsiString(name.c_str()), AnsiString(value.c_str()))) << name;
  }
  EXPECT_FALSE(byText.SetValue("300", "x"));
  EXPECT_FALSE(byText.SetValue(nullptr, "x")) << "no field has the empty name";
  EXPECT_TRUE(byText.SetValue("7", nullptr)) << "a null value is the empty text";
  AnsiString a, b;
  // Field 7 was emptied in one record only, so it is left out here and checked by itself below.
  for (int i = 0; i < 300; ++i) {
    if (i == 7) continue;
    ASSERT_EQ(byText.GetValue(std::to_string(i).c_str(), a), 1);
    ASSERT_EQ(byString.GetValue(AnsiString(std::to_string(i).c_str()), b), 1);
    EXPECT_EQ(Str(a), Str(b));
  }
  EXPECT_EQ(byText.GetValue("7", a), 1);
  EXPECT_EQ(Str(a), "");
  EXPECT_EQ(byText.GetValue("nope", a), 0);
}

}  // namespace
