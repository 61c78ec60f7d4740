#include "base/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace velkor {
namespace {

std::string Printf(double value, int decimals) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

TEST(FormatFixed, TiesAndEdges) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } const kCases[] = {
      {0.0, 2, "0.00"},
      {-0.0, 2, "-0.00"},
      {0.125, 2, "0.12"},     // an exact tie goes to the even neighbour
      {0.375, 2, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {1.005, 2, "1.00"},     // 1.005 is stored a little below the tie
      {1.015, 2, "1.01"},
      {0.0005, 3, "0.001"},   // stored a little above the tie
      {9.9999, 2, "10.00"},   // the carry reaches the integer part
      {-1.5, 1, "-1.5"},
      {-0.001, 2, "-0.00"},
      {1e-300, 3, "0.000"},
      {123456789012.345, 1, "123456789012.3"},
      {9007199254740993.0, 0, "9007199254740992"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf"},
      {std::nan(""), 2, "nan"},
      {1.25, -1, "1"},        // decimals are kept within 0..3
      {1.23456, 7, "1.235"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
}

// The same text as the C library's "%.*f" wherever our figures lie: speeds and megabyte counts,
// including every exact binary fraction (all the ties) of a small denominator.
TEST(FormatFixed, MatchesTheLibraryFormatter) {
  for (int decimals = 0; decimals <= 3; ++decimals) {
    for (int i = 0; i < 20000; ++i) {
      for (double value : {i / 1024.0, i / 1000.0, i * 0.005, i * 97.31 / 7.0, i * 1048576.0 / 3.0,
                           i / 1048576.0}) {
        ASSERT_EQ(FormatFixed(value, decimals), Printf(value, decimals))
            << value << " " << decimals;
      }
    }
  }
}

}  // namespace
}  // namespace velkor
