/*
 * Checks a message held as ordered name=value pairs, built with the setters or taken from a
 * received body by Parse, and written by ToString. The constructor's text lists the separators:
 * any of them splits a body, and the first one ends each pair that is added.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "orderconn/records/NameValueMessage.h"

namespace {

using UFC::AnsiString;
using UFC::NameValueMessage;

std::string Str(const AnsiString& s) { return s.c_str() != nullptr ? std::string(s.c_str(), s.Length()) : ""; }

// Get leaves its output alone when there is no value, so the marker survives and tells a missing
// value from an empty one.
std::string Value(const NameValueMessage& m, const char* name) {
  AnsiString out("<none>");
  m.Get(name, out);
  return Str(out);
}

// Setting a name again changes its value but keeps its place, and an empty name or value adds
// nothing.
TEST(NameValueMessage, SettingWritesPairsInFirstSetOrder) {
  NameValueMessage m("|\n");
  m.Set("a", "1");
  m.Set("b", "2");
  m.Set("a", "3");
  m.Set("", "x");
  m.Set("c", "");
  EXPECT_EQ(Str(m.ToString()), "a=3|b=2|");
  EXPECT_EQ(Value(m, "a"), "3");
  EXPECT_EQ(Value(m, "c"), "<none>");
  EXPECT_EQ(Value(m, ""), "<none>");

  m.SetInt("qty", -5);
  m.SetDouble("px", 100);
  m.SetDouble("spx", 12.5);
  EXPECT_EQ(Str(m.ToString()), "a=3|b=2|qty=-5|px=100.000000|spx=12.500000|");
  m.Clear();
  EXPECT_EQ(Str(m.ToString()), "");
  EXPECT_EQ(Value(m, "a"), "<none>");
}

TEST(NameValueMessage, DoublesIgnoreTheProcessLocale) {
  // A German locale would write "12,500000". If it is not installed, setlocale returns null and
  // changes nothing.
  const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  NameValueMessage m("|\n");
  m.SetDouble("px", 12.5);
  EXPECT_EQ(Value(m, "px"), "12.500000");
  if (german != nullptr) std::setlocale(LC_NUMERIC, "C");
}

// Empty pieces are dropped, but pieces without a usable value still count as pairs: "a=1|b=2||c"
// has three.
TEST(NameValueMessage, ParsesReceivedBodies) {
  struct Case {
    const char* body;
    const char* name;
    const char* value;  // nullptr: no value
    int pairs;
  };
  const Case cases[] = {
      {"a=1|b=2||c", "a", "1", 3},
      {"a=1|b=2||c", "b", "2", 3},
      {"a=1|b=2||c", "c", nullptr, 3},
      {"a=1|a=2", "a", "1", 2},            // the first occurrence wins
      {"a=x=y", "a", nullptr, 1},          // a second "=" in the value
      {"a=1\nb=2\n", "b", "2", 2},         // either separator character
      {"=1|b=", "b", nullptr, 2},          // empty name or value
      {"", "a", nullptr, 0},
      {"|||", "a", nullptr, 0},
      {"sym=TXFC1|px=123.45|", "px", "123.45", 2},
  };
  for (const Case& c : cases) {
    NameValueMessage m("|\n");
    m.Set("stale", "1");
    m.Parse(c.body);
    EXPECT_EQ(Value(m, c.name), c.value != nullptr ? c.value : "<none>") << c.body;
    EXPECT_EQ(m.Pairs().Count(), c.pairs) << c.body;
    EXPECT_EQ(Value(m, "stale"), "<none>") << "parse replaces the content";
  }
}

// The piece "c" has no value, yet it is kept and written back in its place.
TEST(NameValueMessage, SettingAfterParseReplacesThePairInPlace) {
  NameValueMessage m("|\n");
  m.Parse("a=1|c|b=2");
  m.Set("a", "9");
  m.Set("d", "4");
  EXPECT_EQ(Str(m.ToString()), "a=9|c|b=2|d=4|");
}

}  // namespace
