/*
 * Converts between a product with a yyyymm maturity and the five-character exchange symbol, made
 * of a three-letter code, a month letter from A for January and the last digit of the year. That
 * digit loses the decade, so the way back depends on the year given to the constructor. The tables
 * fix the ordinary cases first, then the decade borders and characters outside the calendar.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/system/PDateTime.h"
#include "orderconn/records/FuturesSymbolUtility.h"

namespace {

using UFC::AnsiString;
using UFC::FuturesSymbolUtility;

std::string Str(const AnsiString& s) { return s.c_str() != nullptr ? std::string(s.c_str(), s.Length()) : ""; }

// "FITX" with "201103" gives TXF, C for March and 1 for 2011. An unknown product, or a maturity
// that is not six characters long, returns the product as it was given.
TEST(FuturesSymbolUtility, ToExchangeSymbol) {
  const FuturesSymbolUtility u(2011);
  struct Case {
    const char* product;
    const char* maturity;
    const char* expected;
  };
  const Case cases[] = {
      {"FITX", "201103", "TXFC1"}, {"TXF", "201112", "TXFL1"},  {"FIMTX", "201101", "MXFA1"},
      {"FIGT", "201607", "GTFG6"}, {"TXO", "201106", "TXOF1"},  {"ABCD", "201106", "ABCD"},
      {"FITX", "2011", "FITX"},    {"FITX", "2011030", "FITX"}, {"FITX", "", "FITX"},
      {"", "201103", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(u.ToExchangeSymbol(c.product, c.maturity)), c.expected) << c.product << " " << c.maturity;
  }
}

// In 2018 and 2019 a 0 means 2020, but in 2017 it means 2010. In 2020 the digits 8 and 9 mean 2018
// and 2019, while 7 means 2027; in 2021 a 9 means 2029.
TEST(FuturesSymbolUtility, FromExchangeSymbolAroundDecades) {
  struct Case {
    int year;
    const char* symbol;
    const char* product;
    const char* maturity;
  };
  const Case cases[] = {
      {2011, "TXFC1", "FITX", "201103"},   {2011, "XYZA1", "XYZ", "201101"},  {2011, "MXFL5", "FIMTX", "201512"},
      {2019, "TXFA0", "FITX", "202001"},   {2018, "TXFA0", "FITX", "202001"}, {2017, "TXFA0", "FITX", "201001"},
      {2020, "TXFL9", "FITX", "201912"},   {2020, "TXFL8", "FITX", "201812"}, {2020, "TXFL7", "FITX", "202712"},
      {2021, "TXFL9", "FITX", "202912"},   {2011, "TXFC10", "TXFC10", ""},    {2011, "TXF", "TXF", ""},
      {2011, "TXF@1", "FITX", "201100"},
  };
  for (const Case& c : cases) {
    const FuturesSymbolUtility u(c.year);
    // Both outputs start with "x" to show that they are overwritten, the maturity by empty text
    // when the symbol is not five characters long.
    AnsiString product("x");
    AnsiString maturity("x");
    u.FromExchangeSymbol(c.symbol, product, maturity);
    EXPECT_EQ(Str(product), c.product) << c.year << " " << c.symbol;
    EXPECT_EQ(Str(maturity), c.maturity) << c.year << " " << c.symbol;
  }
}

TEST(FuturesSymbolUtility, CharactersOutsideTheCalendarKeepTheirForm) {
  // A month or year character that is no digit or letter is taken as
  // strtol and printf take it: "%04d%02d" with its sign, and any byte as the
  // month letter.
  const FuturesSymbolUtility u(2011);
  // The month letter is the month plus 64: 99 gives 163, which is 0xA3, and -9 gives 55, the
  // character "7". The year character is copied unchanged.
  struct ToCase {
    const char* maturity;
    const char* expected;
  };
  const ToCase to[] = {
      {"2011 7", "TXFG1"}, {"201100", "TXF@1"}, {"201199", "TXF\xA3" "1"}, {"2011-9", "TXF71"},
      {"2011ab", "TXF@1"}, {"201A12", "TXFLA"}, {"20111x", "TXFA1"},     {"2011+5", "TXFE1"},
  };
  for (const ToCase& c : to) EXPECT_EQ(Str(u.ToExchangeSymbol("FITX", c.maturity)), c.expected) << c.maturity;

  // The way back subtracts 64 from the letter and '0' from the year character, both taken as
  // signed: 0xA4 is -92 and gives month -156, and 'A' is 17 above '0', so 2010 becomes 2027.
  struct FromCase {
    int year;
    const char* symbol;
    const char* maturity;
  };
  const FromCase from[] = {
      {2011, "TXF\x01" "1", "2011-63"}, {2011, "TXF\xA4" "1", "2011-156"}, {2011, "TXFZA", "202726"},
      {2011, "TXFA/", "200901"},       {2011, "TXFA\xFF", "196101"},     {2011, "TXFe1", "201137"},
      {5, "TXFA1", "000101"},          {0, "TXFA/", "-00101"},            {2011, "TXF\x7F" "1", "201163"},
  };
  for (const FromCase& c : from) {
    const FuturesSymbolUtility at(c.year);
    AnsiString product;
    AnsiString maturity("x");
    at.FromExchangeSymbol(c.symbol, product, maturity);
    EXPECT_EQ(Str(product), "FITX") << c.year << " " << c.symbol;
    EXPECT_EQ(Str(maturity), c.maturity) << c.year << " " << c.symbol;
  }
}

TEST(FuturesSymbolUtility, RoundTripsInTheCurrentYear) {
  const FuturesSymbolUtility u;
  AnsiString maturity;
  maturity.Format("%04d07", UFC::PDateTime().Year());
  AnsiString product;
  AnsiString back;
  u.FromExchangeSymbol(u.ToExchangeSymbol("FITE", maturity), product, back);
  EXPECT_EQ(Str(product), "FITE");
  EXPECT_EQ(Str(back), Str(maturity));
}

}  // namespace
