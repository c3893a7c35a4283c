// A silent installation makes its whole folder path, and a failed one takes
// back exactly the folders it made.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "destination/folder_create.h"
#include "tests/support/disk.h"

namespace {

const std::string kRoot = "C:\\e2e-folder-create";

bool isFolderThere(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class FolderCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(removeTree(kRoot.c_str()));
    ASSERT_TRUE(makeFolderPath(kRoot.c_str()));
  }
  void TearDown() override { removeTree(kRoot.c_str()); }
};

TEST_F(FolderCreate, EveryMissingLevelIsMadeAndOnlyThoseAreTakenBack) {
  const std::string folder = kRoot + "\\a b\\c\\d";
  MadeFolders made;
  ASSERT_EQ(1, makeWholeFolder(folder.c_str(), &made));
  EXPECT_TRUE(isFolderThere(folder));
  EXPECT_EQ(4, made.levels);
  EXPECT_EQ(1, made.firstMade) << "the existing root of the test was taken for a made one";
  // Something of the user's appears in the middle level meanwhile: that
  // level stays, the empty one below it goes.
  ASSERT_EQ(1, writeTextFile((kRoot + "\\a b\\mine.txt").c_str(), "mine"));
  removeMadeFolders(&made);
  EXPECT_FALSE(isFolderThere(kRoot + "\\a b\\c"));
  EXPECT_TRUE(isFolderThere(kRoot + "\\a b"));
  EXPECT_TRUE(isFolderThere(kRoot));
  // Forgotten once taken back.
  EXPECT_EQ(made.levels, made.firstMade);
}

TEST_F(FolderCreate, AFileOnTheWayStopsItAndWhatWasMadeIsRecorded) {
  ASSERT_TRUE(makeFolderPath((kRoot + "\\x").c_str()));
  ASSERT_EQ(1, writeTextFile((kRoot + "\\x\\file").c_str(), "a file"));
  MadeFolders made;
  EXPECT_EQ(0, makeWholeFolder((kRoot + "\\x\\file\\deeper").c_str(), &made));
  EXPECT_EQ(made.levels, made.firstMade) << "nothing was made";
  EXPECT_TRUE(holdsText((kRoot + "\\x\\file").c_str(), "a file"));

  // Made below a new level, then stopped by a file: the new level is
  // recorded, and taken back.
  ASSERT_TRUE(makeFolderPath((kRoot + "\\y").c_str()));
  EXPECT_EQ(1, makeWholeFolder((kRoot + "\\y\\new").c_str(), &made));
  removeMadeFolders(&made);
  EXPECT_FALSE(isFolderThere(kRoot + "\\y\\new"));
  EXPECT_TRUE(isFolderThere(kRoot + "\\y"));
  // Neither a relative text nor a path that is not canonical is made.
  EXPECT_EQ(0, makeWholeFolder("relative\\folder", &made));
  EXPECT_FALSE(isFolderThere("relative"));
}

}  // namespace
