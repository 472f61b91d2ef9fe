#include "foundation/text/DecimalText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// PutDecimal beside snprintf's "%0*d" and "%*d", boundaries first: zero,
// one digit, the sign taking a place of the width, widths below, at and
// above the digits' count, and both ends of the range.
TEST(DecimalText, WritesAsPrintfPadsWithZerosOrSpaces) {
  const int values[] = {0,    1,    -1,    9,    -9,    10,      -10,     99,      100,   -64,
                        2011, 1962, -2011, 12345, 87654321, 999999999, -99999999, INT_MAX, INT_MIN, INT_MIN + 1};
  const int widths[] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 15};
  for (const int value : values) {
    for (const int width : widths) {
      for (const bool zeros : {true, false}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, zeros ? "%0*d" : "%*d", width, value);
        char out[32];
        char* end = UFC::PutDecimal(out, value, width, zeros);
        EXPECT_EQ(std::string(expected), std::string(out, static_cast<size_t>(end - out)))
            << value << " in " << width << (zeros ? " with zeros" : " with spaces");
      }
    }
  }
}

}  // namespace
