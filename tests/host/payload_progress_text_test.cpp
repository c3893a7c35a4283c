#include <gtest/gtest.h>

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

}  // namespace
