/*
 * Translates futures contracts both ways between product with maturity and exchange symbol. The
 * constructor fills two maps from one product table, one for each direction, and fixes the decade
 * used to complete a symbol's single year digit. Products outside the table pass through under
 * their own three-character code.
 */
#include "orderconn/records/FuturesSymbolUtility.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/system/PDateTime.h"
#include "foundation/text/DecimalText.h"

namespace UFC {
namespace {

constexpr int kCodeLength = 3;  // "TXF": an exchange symbol is the code, a month letter and a year digit

struct ProductRow {
  const char* product;
  const char* exchange;
};

constexpr ProductRow kProducts[] = {
    {"FITX", "TXF"}, {"FITE", "EXF"}, {"FITF", "FXF"}, {"FIMTX", "MXF"}, {"FIT5", "T5F"}, {"FIGB", "GBF"},
    {"FICP", "CPF"}, {"FIGD", "GDF"}, {"FIMS", "MSF"}, {"FIXI", "XIF"}, {"FIGT", "GTF"},
};

// The maps hold bare pointers, so the values are deleted before the entries go.
void FreeValues(PHashedList<AnsiString, AnsiString*>& map) {
  for (const auto& entry : map) delete entry.second;
  map.Clear();
}

}  // namespace

FuturesSymbolUtility::FuturesSymbolUtility() : FuturesSymbolUtility(PDateTime().Year()) {}

// 2011 gives decade 2010 and year digit 1.
FuturesSymbolUtility::FuturesSymbolUtility(int year) : decade_(year - year % 10), yearDigit_(year % 10) {
  for (const ProductRow& row : kProducts) AddProduct(row.product, row.exchange);
}

FuturesSymbolUtility::~FuturesSymbolUtility() {
  FreeValues(oldToNew_);
  FreeValues(newToOld_);
}

void FuturesSymbolUtility::AddProduct(const char* product, const char* exchange) {
  auto toNew = std::make_unique<AnsiString>(product);
  auto toOld = std::make_unique<AnsiString>(exchange);
  delete oldToNew_.Put(exchange, toNew.release());
  delete newToOld_.Put(product, toOld.release());
}

// For "FITX" and "201103" the table gives "TXF", the month 03 gives 'C' and the year digit is '1',
// so the result is "TXFC1".
AnsiString FuturesSymbolUtility::ToExchangeSymbol(const AnsiString& product, const AnsiString& maturity) const {
  if (maturity.Length() != 6) return product;
  // Characters counted from 1: the month is the 5th and 6th, the year digit the 4th.
  const char monthDigits[] = {maturity[4], maturity[5], '\0'};
  const int month = static_cast<int>(std::strtol(monthDigits, nullptr, 10));
  const char yearDigit = maturity[3];
  // 'A' is 65, so month 1 becomes 'A', 3 becomes 'C' and 12 becomes 'L'.
  const char monthLetter = static_cast<char>(month + 64);
  const AnsiString* exchange = newToOld_.Get(product);
  // The table comes first; a product it lacks serves as its own code when it has three characters,
  // so "ABC" with "201103" gives "ABCC1".
  const AnsiString* code = exchange != nullptr ? exchange : (product.Length() == 3 ? &product : nullptr);
  if (code == nullptr) return product;
  // Every code is three characters: the table's, or a product of three.
  char symbol[kCodeLength + 2];
  std::memcpy(symbol, code->c_str(), kCodeLength);
  symbol[kCodeLength] = monthLetter;
  symbol[kCodeLength + 1] = yearDigit;
  return AnsiString(symbol, kCodeLength + 2);
}

void FuturesSymbolUtility::FromExchangeSymbol(const AnsiString& symbol, AnsiString& product,
                                              AnsiString& maturity) const {
  if (symbol.Length() != kCodeLength + 2) {
    product = symbol;
    maturity = "";
    return;
  }
  const AnsiString code = symbol.SubString(0, kCodeLength);
  const AnsiString* known = oldToNew_.Get(code);
  // A code not in the table is returned as the product itself, the reverse of the three-character
  // case in ToExchangeSymbol.
  product = known != nullptr ? *known : code;

  const int digit = symbol[4] - '0';
  int year = decade_ + digit;
  // Near the turn of a decade the digit alone would land ten years off. In 2019 a digit 0 means
  // 2010 + 10 + 0 = 2020; in 2020 a digit 9 means 2020 - 10 + 9 = 2019.
  if ((yearDigit_ == 8 || yearDigit_ == 9) && digit == 0) {
    year = decade_ + 10 + digit;  // a contract of the next decade
  } else if (yearDigit_ == 0 && (digit == 8 || digit == 9)) {
    year = decade_ - 10 + digit;  // a contract of the past decade
  }
  // Undoes the month letter: 'C' is 67, which gives 3 and the text "03".
  const int month = symbol[3] - 64;
  // "%04d%02d"
  char text[2 * kMaxDecimalChars + 1];
  *PutDecimal(PutDecimal(text, year, 4), month, 2) = '\0';
  maturity = text;
}

}  // namespace UFC
