// The long form of a path where the system has no GetLongPathNameA (Windows 95
// and NT 4.0): built one component at a time, it must agree with the
// system's own function wherever that exists.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_sizes.h"
#include "destination/full_path.h"
#include "tests/win32/windows_test_support.h"

namespace {

// Returns the 8.3 alias from GetShortPathNameA, or "" when the call fails (0) or reports a length
// at or above the buffer size, which means the buffer was too small and holds nothing usable, so
// callers can test against "".
std::string shortName(const std::string& path) {
  char buf[MAX_PATH];
  const DWORD length = GetShortPathNameA(path.c_str(), buf, sizeof buf);
  return length > 0 && length < sizeof buf ? std::string(buf) : std::string();
}

class LongPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(removeTree(kTestRoot));
    ASSERT_TRUE(makeFolder(kTestRoot));
  }
  void TearDown() override { EXPECT_TRUE(removeTree(kTestRoot)); }
};

TEST_F(LongPathTest, AgreesWithTheSystemsLongPathName) {
  const std::string folder = std::string(kTestRoot) + "\\A Folder With A Long Name";
  const std::string file = folder + "\\a file with a long name.text";
  ASSERT_TRUE(makeFolder(folder));
  ASSERT_TRUE(makeFile(file));
  const std::string shortFile = shortName(file);
  const std::string shortProgramFiles = shortName("C:\\Program Files");
  ASSERT_NE(shortFile, "");
  ASSERT_NE(shortFile, file) << "no 8.3 alias to expand";
  ASSERT_NE(shortProgramFiles, "");
  struct Case {
    std::string path;
    bool exists;
  };
  // The cases cover an alias in the file and folder names, an alias with a trailing separator,
  // letter case that differs from the disk, the bare drive root, a missing leaf and a leaf below a
  // missing folder, and wildcard characters that must not be matched as a pattern.
  const std::vector<Case> cases = {
      {shortFile, true},
      {shortProgramFiles, true},
      {shortProgramFiles + "\\", true},
      {"c:\\WINDOWS\\SYSTEM32", true},
      {"C:\\windows\\system32\\", true},
      {"C:\\", true},
      {"C:\\zelvan7-test\\missing", false},
      {"C:\\zelvan7-test\\missing\\deeper", false},
      {"C:\\win*", false},
      {"C:\\w?ndows", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char system[kPathBufferSize];
    const DWORD systemLength = GetLongPathNameA(c.path.c_str(), system, sizeof system);
    // Seeded with text so that a failure is shown to write "" rather than leave the buffer as it
    // was.
    char ours[kPathBufferSize] = "untouched";
    const int found = longPathByComponents(c.path.c_str(), ours, sizeof ours);
    EXPECT_EQ(found, c.exists ? 1 : 0);
    // The system's call succeeds only when it returns a non-zero length that fits, the same test
    // shortName applies.
    EXPECT_EQ(systemLength > 0 && systemLength < sizeof system, c.exists);
    if (c.exists) {
      EXPECT_STREQ(ours, system);
    } else {
      EXPECT_STREQ(ours, "");
    }
  }
}

}  // namespace
