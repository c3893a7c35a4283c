// The installation's own texts natively: paths derived from the chosen
// folder, the start command, and one message for each failure code.
#include <gtest/gtest.h>

#include <string>

#include "driver/install_texts.h"
#include "payload/extract.h"
#include "payload/payload_loader.h"
#include "tests/sample_product.h"
#include "tests/user_texts.h"

namespace {

constexpr const ProductConfig& kSample = kSampleProduct;

TEST(InstallPaths, DerivedFromTheChosenFolder) {
  InstallPaths paths;
  ASSERT_EQ(1, copyText(paths.installDir, sizeof paths.installDir, "C:\\Program Files\\Zelvan7"));
  ASSERT_EQ(1, buildInstallPaths(kSample, &paths));
  EXPECT_STREQ("C:\\Program Files\\Zelvan7\\zelvang.exe", paths.programPath);
  EXPECT_STREQ("\"C:\\Program Files\\Zelvan7\\zelvang.exe\" -icon", paths.startupCommand);
  EXPECT_STREQ("C:\\Program Files\\Zelvan7\\qxuninst.exe", paths.uninstallerPath);
}

TEST(InstallPaths, AFolderThatLeavesNoRoomYieldsEmptyTextsNotTruncatedOnes) {
  // Long enough for the uninstaller path but not for the quoted startup
  // command, which is three characters longer plus the arguments.
  const std::string folder = "C:\\" + std::string(kPathBufferSize - 3 - 16, 'a');
  InstallPaths paths;
  ASSERT_EQ(1, copyText(paths.installDir, sizeof paths.installDir, folder.c_str()));
  EXPECT_EQ(0, buildInstallPaths(kSample, &paths));
  EXPECT_STREQ("", paths.startupCommand);
  EXPECT_EQ(folder + "\\zelvang.exe", paths.programPath);
  EXPECT_EQ(folder + "\\qxuninst.exe", paths.uninstallerPath);
}

TEST(StartCommand, QuotesThePathSoBlanksCannotSplitIt) {
  char command[64];
  ASSERT_EQ(1,
            formatStartCommand(command, sizeof command, "C:\\Program Files\\Zelvan7\\zelvang.exe"));
  EXPECT_STREQ("\"C:\\Program Files\\Zelvan7\\zelvang.exe\"", command);

  EXPECT_EQ(0, formatStartCommand(command, 10, "C:\\Program Files\\Zelvan7\\zelvang.exe"));
  EXPECT_STREQ("", command);
  // A program path that itself did not fit is not started at all.
  EXPECT_EQ(0, formatStartCommand(command, sizeof command, ""));
  EXPECT_STREQ("", command);
}

TEST(FailureMessages, EachFailureCodeHasItsOwnTextAndSuccessHasNone) {
  const struct {
    int result;
    const char* text;
  } cases[] = {
      {kExtractCannotCreate, kCannotCreateFileText},
      {kExtractWriteIncomplete, kWriteIncompleteText},
      {kExtractOutOfMemory, kOutOfMemoryText},
      {kExtractPayloadDamaged, kDamagedText},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.text, failureMessageText(c.result)) << c.result;
  EXPECT_EQ(nullptr, failureMessageText(kExtractSuccess));
  EXPECT_EQ(nullptr, failureMessageText(0));
}

TEST(PayloadProblems, NameTheProblemUnderTheirOwnCaption) {
  EXPECT_STREQ(kUnusablePayloadCaption, kNoPayloadCaption);
  char text[1024];
  ASSERT_EQ(1, formatPayloadProblem(text, sizeof text, kPayloadAbsent, nullptr));
  EXPECT_STREQ(kNoPayloadText, text);
  ASSERT_EQ(1, formatPayloadProblem(text, sizeof text, kPayloadDamaged, "no payload signature"));
  EXPECT_EQ(std::string(kDamagedSetupStart) + "no payload signature.", text);
  ASSERT_EQ(1, formatPayloadProblem(text, sizeof text, kPayloadNoMemory, nullptr));
  EXPECT_STREQ(kOutOfMemoryText, text);
  // A reason that does not fit is a failure the caller sees.
  const std::string longReason(2000, 'r');
  EXPECT_EQ(0, formatPayloadProblem(text, sizeof text, kPayloadDamaged, longReason.c_str()));
}

}  // namespace
