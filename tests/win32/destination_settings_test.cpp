// The settings file through the real private-profile API under Wine: what is
// read, what is written, and that other sections, keys and folders' values
// are kept.
#include <gtest/gtest.h>

#include <string>

#include "destination/settings_file.h"
#include "tests/support/disk.h"
#include "tests/win32/windows_test_support.h"

namespace {

// Every test starts and ends with no settings file, so no value or section carries over from one
// test to the next.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { removeSettings(); }
  void TearDown() override { removeSettings(); }
};

TEST_F(SettingsFileTest, WithoutTheFileTheDefaultStandsAndNothingIsCreated) {
  // The same buffer is passed as both the output and the default, so the check shows the default
  // comes through the call unchanged, and reading must not create the file.
  char folder[1024] = "C:\\Program Files\\Zelvan7";
  EXPECT_EQ(readDataDir(kSettingsFile, folder, sizeof folder, folder), 1);
  EXPECT_STREQ(folder, "C:\\Program Files\\Zelvan7");
  EXPECT_FALSE(pathExists(settingsPath()));
}

TEST_F(SettingsFileTest, WriteCreatesTheSectionAndKeyInTheWindowsDirectory) {
  ASSERT_NE(writeDataDir(kSettingsFile, "C:\\Program Files\\Zelvan7"), 0);
  // Let the profile API put its cached copy on disk before looking at it.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSettingsFile);
  // The raw file is read to check the section and key as written on disk, not just what the
  // profile API reads back.
  const auto content = readWholeFile(settingsPath());
  ASSERT_TRUE(content.has_value()) << settingsPath();
  EXPECT_NE(content->find("[Options]"), std::string::npos) << *content;
  EXPECT_NE(content->find("dataDir=C:\\Program Files\\Zelvan7"), std::string::npos) << *content;

  char folder[1024];
  // A different default here proves the value came from the file.
  EXPECT_EQ(readDataDir(kSettingsFile, folder, sizeof folder, "C:\\elsewhere"), 1);
  EXPECT_STREQ(folder, "C:\\Program Files\\Zelvan7");
}

TEST_F(SettingsFileTest, OtherSectionsAndKeysAreKept) {
  WritePrivateProfileStringA("Display", "colours", "16", kSettingsFile);
  WritePrivateProfileStringA("Options", "autoSave", "1", kSettingsFile);
  // Puts an older dataDir beside the other keys, so the write replaces an existing value rather
  // than adding one.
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
  // "C:\\" plus 1020 characters is 1023, which fits the 1024-byte buffer with its terminator; plus
  // 1021 is 1024, one byte too many, so readDataDir returns 0 and the default stays. An empty
  // stored value still counts as a value and replaces the default.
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
    // Cleared between cases so one case's value cannot stand in for the next.
    removeSettings();
  }
}

// The uninstaller takes "dataDir" away only when it names the folder being
// removed, however that folder is spelt; the file goes only when nothing
// else is in it.
TEST_F(SettingsFileTest, RemovingDataDirTouchesOnlyThisFoldersValue) {
  const std::string folder = std::string(kTestRoot) + "\\Installed";
  ASSERT_TRUE(removeTree(kTestRoot));
  ASSERT_TRUE(makeFolder(kTestRoot));
  ASSERT_TRUE(makeFolder(folder));
  struct Case {
    const char* what;
    std::string stored;
    bool otherKey;  // [Display] colours=16 beside it
    int result;     // of removeDataDir
    bool fileRemains;
  };
  // The first three spell the same folder differently and must match. "Installed2" shares the
  // folder's name as a prefix, so a match on the prefix alone would fail that case. The parent, a
  // relative name and an empty value must all leave the key alone.
  const Case cases[] = {
      {"the folder as it is", folder, false, 1, false},
      {"another letter case, \"/\" and a trailing separator",
       lowerCase(folder.substr(0, 2)) + "/zelvan7-test/INSTALLED\\", false, 1, false},
      {"with . and .. in it", std::string(kTestRoot) + "\\.\\x\\..\\Installed", false, 1, false},
      {"beside another section", folder, true, 1, true},
      {"another folder", std::string(kTestRoot) + "\\Installed2", false, 0, true},
      {"its parent", kTestRoot, false, 0, true},
      {"a relative spelling", "Installed", false, 0, true},
      {"empty", "", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    removeSettings();
    if (c.otherKey) WritePrivateProfileStringA("Display", "colours", "16", kSettingsFile);
    storeDataDir(c.stored.c_str());
    EXPECT_EQ(removeDataDir(kSettingsFile, folder.c_str()), c.result);
    // Writes the profile API's cached copy to disk, so pathExists sees the file as it really is.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSettingsFile);
    EXPECT_EQ(pathExists(settingsPath()), c.fileRemains);
    // On success the key is gone. Otherwise the stored value must be exactly as written, spelling
    // included.
    if (c.result == 1) {
      EXPECT_EQ(storedDataDir(), std::nullopt);
    } else {
      EXPECT_EQ(storedDataDir(), std::optional<std::string>(c.stored));
    }
    if (c.otherKey) {
      char value[16];
      GetPrivateProfileStringA("Display", "colours", "", value, sizeof value, kSettingsFile);
      EXPECT_STREQ(value, "16");
    }
  }
  // Absent key: nothing to remove, and no file is made.
  removeSettings();
  EXPECT_EQ(removeDataDir(kSettingsFile, folder.c_str()), 0);
  EXPECT_FALSE(pathExists(settingsPath()));
  // A comment is something else in the file: it stays.
  ASSERT_EQ(writeTextFile(settingsPath().c_str(), "; mine\r\n[Options]\r\ndataDir=x\r\n"), 1);
  storeDataDir(folder.c_str());
  EXPECT_EQ(removeDataDir(kSettingsFile, folder.c_str()), 1);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSettingsFile);
  const auto content = readWholeFile(settingsPath());
  ASSERT_TRUE(content.has_value());
  EXPECT_NE(content->find("; mine"), std::string::npos) << *content;
  // The key must be gone altogether, not just left empty.
  EXPECT_EQ(content->find("dataDir"), std::string::npos) << *content;
  // The fixture only removes the settings file, so this test removes its own folders.
  removeTree(kTestRoot);
}

}  // namespace
