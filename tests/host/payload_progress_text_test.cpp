// The progress line's text natively: the percent as an exact quotient, and a
// buffer too small refused instead of cut.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "payload/progress_text.h"

namespace {

struct ProgressCase {
  int percent;
  const char* expected;
};

TEST(ProgressText, FormatsThePercentWithOneBlank) {
  const ProgressCase cases[] = {
      {0, "Percent Complete: 0%"},
      {7, "Percent Complete: 7%"},
      {42, "Percent Complete: 42%"},
      {100, "Percent Complete: 100%"},
  };
  for (const ProgressCase& c : cases) {
    char text[256];
    ASSERT_EQ(formatProgressText(text, sizeof text, c.percent), 1) << c.percent;
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(ProgressText, RefusesABufferTooSmallInsteadOfCuttingTheText) {
  const std::string full = "Percent Complete: 100%";
  char text[32];
  // Exactly enough room for the text and its NUL, then one byte less.
  EXPECT_EQ(formatProgressText(text, full.size() + 1, 100), 1);
  EXPECT_EQ(text, full);
  EXPECT_EQ(formatProgressText(text, full.size(), 100), 0);
  EXPECT_STREQ(text, "");
}

TEST(ProgressText, WholePercentIsTheExactQuotientRoundedDown) {
  // Counts large enough that done * 100 leaves 32 bits, and steps just
  // below a whole percent, where an inexact method would round up.
  const int32_t cases[][2] = {
      {0, 1},
      {0, 68},
      {1, 3},
      {2, 3},
      {67, 68},
      {99, 100},
      {1, 100},
      {42949673, 42949674},
      {21474836, INT32_MAX},
      {INT32_MAX - 1, INT32_MAX},
      {1073741823, INT32_MAX},
      {999999, 1000000},
      {123456789, 987654321},
  };
  for (const auto& c : cases) {
    const int64_t expected = int64_t{c[0]} * 100 / c[1];
    EXPECT_EQ(wholePercent(c[0], c[1]), expected) << c[0] << " of " << c[1];
  }
}

}  // namespace
