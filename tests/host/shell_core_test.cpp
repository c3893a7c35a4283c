#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/progman_commands.h"
#include "shell/title_match.h"
#include "tests/sample_product.h"

namespace {

constexpr const ProductConfig& kSample = kSampleProduct;

std::string format(int number, const ProductConfig& config, const InstallPaths& paths,
                   size_t size, int* result) {
  char buf[2048];
  std::memset(buf, 'x', sizeof buf);
  *result = formatProgmanCommand(number, config, paths, buf, size);
  return std::string(buf);
}

TEST(ProgmanCommands, SampleTextsInTableOrder) {
  const auto& expected = kSampleCommands;
  for (int number = 1; number <= 10; ++number) {
    int result = -1;
    const std::string text = format(number, kSample, kSamplePaths, 1024, &result);
    EXPECT_EQ(result, 1) << "command " << number;
    EXPECT_EQ(text, expected[number - 1]) << "command " << number;
  }
}

TEST(ProgmanCommands, StartupItemCarriesTheMinimiseFlagAsANumber) {
  ProductConfig config = kSample;
  config.startupMinimized = 0;
  int result = 0;
  const std::string text = format(10, config, kSamplePaths, 1024, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text.substr(text.size() - 5), ",,0)]");
}

TEST(ProgmanCommands, NumbersOutsideTheTableGiveNothing) {
  for (int number : {-1, 0, 11}) {
    int result = -1;
    EXPECT_EQ(format(number, kSample, kSamplePaths, 1024, &result), "") << number;
    EXPECT_EQ(result, 0) << number;
  }
}

// A folder near the path limit appears twice in commands 4, 6 and 10: those
// must come back empty instead of cut, the others still fit.
TEST(ProgmanCommands, TextThatDoesNotFitIsRefusedWhole) {
  const OversizeInstallPaths oversize;
  const InstallPaths longPaths = oversize.paths();
  for (int number = 1; number <= 10; ++number) {
    const bool twice = number == 4 || number == 6 || number == 10;
    int result = -1;
    const std::string text = format(number, kSample, longPaths, 1024, &result);
    EXPECT_EQ(result, twice ? 0 : 1) << "command " << number;
    if (twice) {
      EXPECT_EQ(text, "") << "command " << number;
    }
  }
}

TEST(ProgmanCommands, BufferBoundaryCountsTheNul) {
  const std::string text = "[CreateGroup(Zelvan7)]";
  int result = -1;
  EXPECT_EQ(format(1, kSample, kSamplePaths, text.size() + 1, &result), text);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(format(1, kSample, kSamplePaths, text.size(), &result), "");
  EXPECT_EQ(result, 0);
  const std::string constant = "[ReplaceItem(Uninstall)]";
  EXPECT_EQ(format(5, kSample, kSamplePaths, constant.size(), &result), "");
  EXPECT_EQ(result, 0);
}

TEST(TitleMatch, PrefixComparisonTable) {
  const std::string longTitle = "Zelvan 7.0 - " + std::string(300, 'r');
  struct Case {
    const char* title;
    bool matches;
  } const cases[] = {
      {"Zelvan 7.0", true},
      {"Zelvan 7.0 - weekly.zst", true},
      {"Zelvan 7.0x", true},
      {longTitle.c_str(), true},
      {"zelvan 7.0", false},
      {"ZELVAN 7.0", false},
      {"Zelvan 7.", false},
      {"Zelvan", false},
      {"", false},
      {" Zelvan 7.0", false},
      {"Zelvan 7.1", false},
      {"Report - Zelvan 7.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(titleMatchesProduct(c.title, "Zelvan 7.0"), c.matches) << '"' << c.title << '"';
  }
}

TEST(TitleMatch, MissingTitleOrEmptyNameMatchesNothing) {
  EXPECT_FALSE(titleMatchesProduct(nullptr, "Zelvan 7.0"));
  EXPECT_FALSE(titleMatchesProduct("Zelvan 7.0", ""));
  EXPECT_FALSE(titleMatchesProduct("", ""));
  EXPECT_FALSE(titleMatchesProduct("Anything", nullptr));
}

}  // namespace
