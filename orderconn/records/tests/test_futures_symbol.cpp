#include <gtest/gtest.h>

#include <string>

#include "foundation/system/PDateTime.h"
#include "orderconn/records/FuturesSymbolUtility.h"

namespace {

using UFC::AnsiString;
using UFC::FuturesSymbolUtility;

std::string Str(const AnsiString& s) { return s.c_str() != nullptr ? std::string(s.c_str(), s.Length()) : ""; }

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
    AnsiString product("x");
    AnsiString maturity("x");
    u.FromExchangeSymbol(c.symbol, product, maturity);
    EXPECT_EQ(Str(product), c.product) << c.year << " " << c.symbol;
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
