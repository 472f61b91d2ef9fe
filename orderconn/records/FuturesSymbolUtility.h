#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/containers/PHashedList.h"

namespace UFC {

// Converts between a client's futures product code with a six-digit
// maturity ("FITX", "201103") and the exchange's five-character symbol
// ("TXFC1": code, month letter, last digit of the year).
class FuturesSymbolUtility {
 public:
  // The decade is taken from the current local year.
  FuturesSymbolUtility();
  // The same for a given year (tests, and a clock kept elsewhere).
  explicit FuturesSymbolUtility(int year);
  FuturesSymbolUtility(const FuturesSymbolUtility&) = delete;
  FuturesSymbolUtility& operator=(const FuturesSymbolUtility&) = delete;
  virtual ~FuturesSymbolUtility();

  // The exchange symbol; the product unchanged when the maturity is not six
  // characters or the product is neither known nor three characters long.
  AnsiString ToExchangeSymbol(const AnsiString& product, const AnsiString& maturity) const;
  // The product and the maturity ("%04d%02d") of an exchange symbol; a
  // symbol that is not five characters gives itself and an empty maturity.
  void FromExchangeSymbol(const AnsiString& symbol, AnsiString& product, AnsiString& maturity) const;

 private:
  void AddProduct(const char* product, const char* exchange);

  int decade_ = 0;
  int yearDigit_ = 0;
  PHashedList<AnsiString, AnsiString*> oldToNew_;  // owns the values
  PHashedList<AnsiString, AnsiString*> newToOld_;  // owns the values
};

}  // namespace UFC
