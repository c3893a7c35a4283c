#include <gtest/gtest.h>

#include <string>

#include "destination/settings_file.h"
#include "tests/win32/windows_test_support.h"

namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { removeSettings(); }
  void TearDown() override { removeSettings(); }
};

TEST_F(SettingsFileTest, WithoutTheFileTheDefaultStandsAndNothingIsCreated) {
  char folder[1024] = "C:\\Program Files\\Zelvan7";
  EXPECT_EQ(readDataDir(kSettingsFile, folder, sizeof folder, folder), 1);
  EXPECT_STREQ(folder, "C:\\Program Files\\Zelvan7");
  EXPECT_FALSE(pathExists(settingsPath()));
}

TEST_F(SettingsFileTest, WriteCreatesTheSectionAndKeyInTheWindowsDirectory) {
  ASSERT_NE(writeDataDir(kSettingsFile, "C:\\Program Files\\Zelvan7"), 0);
  // Let the profile API put its cached copy on disk before looking at it.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSettingsFile);
  const auto content = readWholeFile(settingsPath());
  ASSERT_TRUE(content.has_value()) << settingsPath();
  EXPECT_NE(content->find("[Options]"), std::string::npos) << *content;
  EXPECT_NE(content->find("dataDir=C:\\Program Files\\Zelvan7"), std::string::npos) << *content;

  char folder[1024];
  EXPECT_EQ(readDataDir(kSettingsFile, folder, sizeof folder, "C:\\elsewhere"), 1);
  EXPECT_STREQ(folder, "C:\\Program Files\\Zelvan7");
}

TEST_F(SettingsFileTest, OtherSectionsAndKeysAreKept) {
  WritePrivateProfileStringA("Display", "colours", "16", kSettingsFile);
  WritePrivateProfileStringA("Options", "autoSave", "1", kSettingsFile);
  storeDataDir("C:\\old");
  ASSERT_NE(writeDataDir(kSettingsFile, "D:\\new"), 0);
  char value[64];
  GetPrivateProfileStringA("Display", "colours", "", value, sizeof value, kSettingsFile);
  EXPECT_STREQ(value, "16");
  GetPrivateProfileStringA("Options", "autoSave", "", value, sizeof value, kSettingsFile);
  EXPECT_STREQ(value, "1");
  EXPECT_EQ(storedDataDir(), std::optional<std::string>("D:\\new"));
}

TEST_F(SettingsFileTest, AStoredValueReplacesTheDefaultUpTo1023Characters) {
  struct Case {
    const char* label;
    std::string stored;
    int result;
    bool replaced;  // false: the default is kept
  };
  const Case cases[] = {
      {"a folder", "C:\\data\\Zelvan7", 1, true},
      {"an empty value", "", 1, true},
      {"1023 characters", "C:\\" + std::string(1020, 'd'), 1, true},
      {"1024 characters", "C:\\" + std::string(1021, 'd'), 0, false},
      {"3000 characters", "C:\\" + std::string(2997, 'd'), 0, false},
  };
  for (const Case& c : cases) {
    storeDataDir(c.stored.c_str());
    char folder[1024] = "C:\\Program Files\\Zelvan7";
    EXPECT_EQ(readDataDir(kSettingsFile, folder, sizeof folder, folder), c.result) << c.label;
    EXPECT_EQ(std::string(folder), c.replaced ? c.stored : "C:\\Program Files\\Zelvan7") << c.label;
    removeSettings();
  }
}

}  // namespace
