// The folder texts natively: separators, proposals from the environment,
// full and canonical paths and folder levels, each refused whole rather than
// cut when it does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "common/full_path_text.h"
#include "destination/folder_levels.h"
#include "destination/path_text.h"

namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(NormalizeSeparators, EveryRunBecomesOneBackslash) {
  const TextCase cases[] = {
      {"C:\\Program Files\\Zelvan7", "C:\\Program Files\\Zelvan7"},
      {"C:/Program Files/Zelvan7", "C:\\Program Files\\Zelvan7"},
      {"\\\\server\\share", "\\server\\share"},
      {"//server/share", "\\server\\share"},
      {"C:\\\\a//b\\/\\c", "C:\\a\\b\\c"},
      {"C:\\a\\", "C:\\a\\"},
      {"C:\\a/\\/", "C:\\a\\"},
      {"Zelvan7", "Zelvan7"},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    std::vector<char> text(c.input, c.input + strlen(c.input) + 1);
    normalizeSeparators(text.data());
    EXPECT_STREQ(text.data(), c.expected) << c.input;
  }
}

TEST(StripTrailing, RemovesAtMostOneMatchingCharacter) {
  struct Case {
    const char* input;
    char c;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\a\\", '\\', "C:\\a"}, {"C:\\a\\\\", '\\', "C:\\a\\"},
      {"C:\\a/", '\\', "C:\\a/"}, {"C:\\a/", '/', "C:\\a"},
      {"\\", '\\', ""},           {"", '\\', ""},
  };
  for (const Case& c : cases) {
    std::vector<char> text(c.input, c.input + strlen(c.input) + 1);
    stripTrailing(text.data(), c.c);
    EXPECT_STREQ(text.data(), c.expected) << c.input;
  }
}

TEST(ProposeHomeFolder, BuildsTheHomeFolderFromTheVariables) {
  struct Case {
    const char* homeDrive;  // null: absent
    const char* homePath;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C:\\Zelvan7"},
      {"C:", "\\", "C:\\Zelvan7"},
      {"C:", "/", "C:\\Zelvan7"},
      {"D:", "\\Users\\ann", "D:\\Users\\ann\\Zelvan7"},
      {"D:\\", "\\Users\\ann\\", "D:\\Users\\ann\\Zelvan7"},
      {"D:/", "Users/ann/", "D:Users/ann\\Zelvan7"},
      {nullptr, "\\Users\\ann", "C:\\Users\\ann\\Zelvan7"},
      {"D:", nullptr, "D:\\Zelvan7"},
      {"", "\\Users", "\\Users\\Zelvan7"},
      // A drive letter in HOMEPATH replaces HOMEDRIVE.
      {"D:", "E:\\home\\ann", "E:\\home\\ann\\Zelvan7"},
      {nullptr, "E:", "E:\\Zelvan7"},
      {"D:", "E:\\", "E:\\Zelvan7"},
      // One character is too short to carry a drive letter.
      {"D:", "E", "D:E\\Zelvan7"},
      // Doubled separators are left for the normalisation that follows.
      {"C:", "\\\\server\\home", "C:\\\\server\\home\\Zelvan7"},
  };
  for (const Case& c : cases) {
    char folder[1024];
    ASSERT_EQ(proposeHomeFolder(folder, sizeof folder, c.homeDrive, c.homePath, "Zelvan7"), 1)
        << (c.homeDrive ? c.homeDrive : "(none)") << " " << (c.homePath ? c.homePath : "(none)");
    EXPECT_STREQ(folder, c.expected);
  }
}

TEST(ProposeHomeFolder, AHomeFolderThatDoesNotFitIsRefusedWhole) {
  // "C:" + path + "\Zelvan7" must fit 1024 bytes with its NUL.
  const std::string longest(1024 - 1 - 2 - 8, 'p');
  char folder[1024];
  ASSERT_EQ(proposeHomeFolder(folder, sizeof folder, "C:", longest.c_str(), "Zelvan7"), 1);
  EXPECT_EQ(std::string(folder), "C:" + longest + "\\Zelvan7");

  const std::string tooLong = longest + "p";
  for (const char* drive : {"C:", "CC:"}) {
    EXPECT_EQ(proposeHomeFolder(folder, sizeof folder, drive, tooLong.c_str(), "Zelvan7"), 0);
    EXPECT_STREQ(folder, "");
  }
  // HOMEPATH alone longer than the whole buffer.
  const std::string huge(5000, 'h');
  EXPECT_EQ(proposeHomeFolder(folder, sizeof folder, "C:", huge.c_str(), "Zelvan7"), 0);
  EXPECT_STREQ(folder, "");
}

TEST(IsFullPath, OnlyADriveRootOrAShareNamesAFixedPlace) {
  struct Case {
    const char* path;
    bool full;
  };
  const Case cases[] = {
      {"C:\\", true},
      {"C:\\Program Files\\Zelvan7", true},
      {"c:/data", true},
      {"z:\\", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\Zelvan7", true},
      {"//server/share/", true},
      // Relative to the current folder, the current drive's root, or the
      // current folder of a drive: all depend on where setup was started.
      {"", false},
      {"relfolder", false},
      {"relfolder\\Zelvan7", false},
      {".\\Zelvan7", false},
      {"..\\windows", false},
      {"\\", false},
      {"\\Zelvan7", false},
      {"C:", false},
      {"C:Zelvan7", false},
      {"1:\\data", false},
      {"::\\data", false},
      // A share needs a server and a share name; "." and "?" are the
      // device and raw namespaces, not servers.
      {"\\\\", false},
      {"\\\\server", false},
      {"\\\\server\\", false},
      {"\\\\\\share\\x", false},
      {"\\\\.\\C:\\windows", false},
      {"\\\\?\\C:\\windows", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isFullPath(c.path), c.full) << c.path;
}

TEST(CanonicalFullPath, ResolvesDotsAndSeparatorsOfFullPaths) {
  const TextCase cases[] = {
      {"C:\\windows", "C:\\windows"},
      {"C:\\windows\\", "C:\\windows"},
      {"C:\\windows\\.", "C:\\windows"},
      {"C:\\users\\..\\windows", "C:\\windows"},
      {"c:\\WINDOWS\\system32\\..", "c:\\WINDOWS"},
      {"C:/windows//./system32/../", "C:\\windows"},
      {"C:\\a\\b\\..\\..\\windows", "C:\\windows"},
      // ".." stops at the root, as the system resolves it.
      {"C:\\..\\..\\windows", "C:\\windows"},
      {"C:\\windows\\..", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:/.", "C:\\"},
      {"\\\\server\\share\\x\\..", "\\\\server\\share"},
      {"\\\\server\\share\\..\\..\\x", "\\\\server\\share\\x"},
      {"//server/share/x/", "\\\\server\\share\\x"},
      // Names that only begin with dots are names.
      {"C:\\...\\.x\\..y", "C:\\...\\.x\\..y"},
  };
  for (const TextCase& c : cases) {
    char canonical[64];
    ASSERT_EQ(canonicalFullPath(canonical, sizeof canonical, c.input), 1) << c.input;
    EXPECT_STREQ(canonical, c.expected) << c.input;
  }
  // A relative text has no canonical full form, and nothing is guessed for it.
  for (const char* relative : {"", "relfolder", "\\Zelvan7", "C:Zelvan7", "..\\windows"}) {
    char canonical[64] = "untouched";
    EXPECT_EQ(canonicalFullPath(canonical, sizeof canonical, relative), 0) << relative;
    EXPECT_STREQ(canonical, "") << relative;
  }
}

TEST(CanonicalFullPath, AResultThatDoesNotFitIsRefusedWhole) {
  char canonical[8];
  // "C:\abcd" is 7 characters: fits with its NUL, even from a longer text.
  ASSERT_EQ(canonicalFullPath(canonical, sizeof canonical, "C:\\x\\..\\abcd\\."), 1);
  EXPECT_STREQ(canonical, "C:\\abcd");
  EXPECT_EQ(canonicalFullPath(canonical, sizeof canonical, "C:\\abcde"), 0);
  EXPECT_STREQ(canonical, "");
  EXPECT_EQ(canonicalFullPath(canonical, sizeof canonical, "\\\\server\\share"), 0);
  EXPECT_STREQ(canonical, "");
}

TEST(SameFullPath, ComparesCanonicalFullPathsInAnyCase) {
  struct Case {
    const char* folder;
    const char* windows;
    bool expected;
  };
  const Case cases[] = {
      {"C:\\windows", "C:\\windows", true},
      {"c:\\WINDOWS", "C:\\windows", true},
      {"C:\\Windows", "C:\\WINDOWS", true},
      {"C:\\windows\\", "C:\\windows", true},
      {"C:\\windows", "C:\\windows\\", true},
      {"C:/windows/", "C:\\windows", true},
      {"C:\\windows\\\\", "C:\\windows", true},
      {"C:\\windows\\.", "C:\\windows", true},
      {"C:\\users\\..\\windows", "C:\\windows", true},
      {"c:\\WINDOWS\\system32\\..", "C:\\windows", true},
      {"C:\\..\\windows", "C:\\windows", true},
      {"\\\\Server\\Share\\x\\..", "\\\\server\\share", true},
      {"C:\\windows\\system32", "C:\\windows", false},
      {"C:\\window", "C:\\windows", false},
      {"C:\\windowsx", "C:\\windows", false},
      {"C:\\windows.", "C:\\windows", false},
      {"D:\\windows", "C:\\windows", false},
      {"C:\\", "C:\\windows", false},
      // A relative text names no folder, not even one spelt the same.
      {"\\windows", "C:\\windows", false},
      {"windows", "windows", false},
      {"\\windows", "\\windows", false},
      {"", "C:\\windows", false},
      {"", "", false},
      {"C:\\Zelvan7", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameFullPath(c.folder, c.windows), c.expected) << c.folder << " vs " << c.windows;
  }
}

TEST(ComposeFolder, JoinsParentAndNameWithOneBackslash) {
  struct Case {
    const char* parent;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"C:", "Zelvan7", "C:\\Zelvan7"},
      {"C:\\", "Zelvan7", "C:\\Zelvan7"},
      {"C:\\Program Files", "Zelvan7", "C:\\Program Files\\Zelvan7"},
      {"C:/Program Files/", "Zelvan7", "C:\\Program Files\\Zelvan7"},
      {"", "Zelvan7", "\\Zelvan7"},
      {"C:\\data", "", "C:\\data\\"},
      // The name is taken as typed.
      {"C:", "a/b", "C:\\a/b"},
  };
  for (const Case& c : cases) {
    char folder[1024];
    ASSERT_EQ(composeFolder(folder, sizeof folder, c.parent, c.name), 1)
        << c.parent << "|" << c.name;
    EXPECT_STREQ(folder, c.expected);
  }
}

TEST(ComposeFolder, AFolderThatDoesNotFitIsRefusedWhole) {
  char folder[16];
  // "C:\abc" + "\" + 8 characters = 15 characters: fits with its NUL.
  ASSERT_EQ(composeFolder(folder, sizeof folder, "C:\\abc", "12345678"), 1);
  EXPECT_STREQ(folder, "C:\\abc\\12345678");
  EXPECT_EQ(composeFolder(folder, sizeof folder, "C:\\abc", "123456789"), 0);
  EXPECT_STREQ(folder, "");
  // The separator is what no longer fits.
  EXPECT_EQ(composeFolder(folder, sizeof folder, "C:\\abcdefghijkl", ""), 0);
  EXPECT_STREQ(folder, "");
  EXPECT_EQ(composeFolder(folder, sizeof folder, "C:\\abcdefghijklmnop", "x"), 0);
  EXPECT_STREQ(folder, "");
}

TEST(SplitFolder, SplitsAtTheLastSeparator) {
  struct Case {
    const char* folder;
    const char* parent;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Zelvan7", "C:", "Zelvan7"},
      {"C:\\Program Files\\Zelvan7", "C:\\Program Files", "Zelvan7"},
      {"C:/Program Files/Zelvan7", "C:/Program Files", "Zelvan7"},
      // A backslash wins over a later slash.
      {"C:\\data/Zelvan7", "C:", "data/Zelvan7"},
      {"C:\\", "C:", ""},
      {"\\Zelvan7", "", "Zelvan7"},
      {"Zelvan7", "Zelvan7", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char parent[260];
    char name[260];
    ASSERT_EQ(splitFolder(c.folder, parent, sizeof parent, name, sizeof name), 1) << c.folder;
    EXPECT_STREQ(parent, c.parent) << c.folder;
    EXPECT_STREQ(name, c.name) << c.folder;
  }
}

TEST(SplitFolder, APartThatDoesNotFitIsRefused) {
  char parent[8];
  char name[8];
  ASSERT_EQ(splitFolder("C:\\abcd\\1234567", parent, sizeof parent, name, sizeof name), 1);
  EXPECT_STREQ(parent, "C:\\abcd");
  EXPECT_STREQ(name, "1234567");
  const char* tooLong[] = {"C:\\abcde\\x", "C:\\a\\12345678", "abcdefgh"};
  for (const char* folder : tooLong) {
    EXPECT_EQ(splitFolder(folder, parent, sizeof parent, name, sizeof name), 0) << folder;
    EXPECT_STREQ(parent, "") << folder;
    EXPECT_STREQ(name, "") << folder;
  }
}

// A disk for the long-form lookup: every spelling the lookup may be asked
// for (a long parent with a short last part, either letter case, either
// separator) maps to the name as stored.
struct FakeDisk {
  std::vector<std::pair<std::string, std::string>> names;  // upper-cased path, stored name
  std::vector<std::string> asked;
};

std::string upperWithBackslashes(const char* path) {
  std::string out;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      // Runs become one, but for the two that open a share.
      if (out.size() < 2 || out.back() != '\\') out += '\\';
    } else {
      out += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    }
  }
  return out;
}

int lookUpOnFakeDisk(const char* path, char* name, size_t size, void* context) {
  auto* disk = static_cast<FakeDisk*>(context);
  disk->asked.push_back(path);
  const std::string key = upperWithBackslashes(path);
  for (const auto& entry : disk->names) {
    if (entry.first == key) return copyText(name, size, entry.second.c_str());
  }
  return 0;
}

FakeDisk sampleDisk() {
  return {{{"C:\\PROGRA~1", "Program Files"},
           {"C:\\PROGRAM FILES", "Program Files"},
           {"C:\\PROGRAM FILES\\ZELVAN~1", "Zelvan7"},
           {"C:\\PROGRAM FILES\\ZELVAN7", "Zelvan7"},
           {"C:\\WINDOWS", "windows"},
           {"C:\\WINDOWS\\SYSTEM32", "system32"},
           {"\\\\SERVER\\SHARE\\DOCS", "Docs"}},
          {}};
}

TEST(LongFormByComponents, ReplacesEachComponentByItsStoredName) {
  const TextCase cases[] = {
      {"C:\\PROGRA~1\\ZELVAN~1", "C:\\Program Files\\Zelvan7"},
      {"c:\\WINDOWS\\SYSTEM32", "c:\\windows\\system32"},
      // The root and a trailing separator stay as written.
      {"C:\\PROGRA~1\\", "C:\\Program Files\\"},
      {"C:/windows//system32/", "C:/windows\\system32\\"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\docs", "\\\\server\\share\\Docs"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
  };
  for (const TextCase& c : cases) {
    FakeDisk disk = sampleDisk();
    char longForm[64];
    ASSERT_EQ(longFormByComponents(longForm, sizeof longForm, c.input, lookUpOnFakeDisk, &disk), 1)
        << c.input;
    EXPECT_STREQ(longForm, c.expected) << c.input;
  }
  // Each part is looked up under the long form of its parent, one at a time.
  FakeDisk disk = sampleDisk();
  char longForm[64];
  ASSERT_EQ(longFormByComponents(longForm, sizeof longForm, "C:\\PROGRA~1\\ZELVAN~1",
                                 lookUpOnFakeDisk, &disk),
            1);
  EXPECT_EQ(disk.asked, (std::vector<std::string>{"C:\\PROGRA~1", "C:\\Program Files\\ZELVAN~1"}));
}

TEST(LongFormByComponents, RefusesWhatHasNoLongForm) {
  const char* refused[] = {
      "C:\\windows\\missing",
      "C:\\missing\\system32",
      "C:\\win*",
      "C:\\w?ndows",
      "C:\\windows\\..\\x",
      "C:\\windows\\.",
      "windows",
      "C:windows",
      "\\windows",
      "",
      "\\\\server",
  };
  for (const char* path : refused) {
    FakeDisk disk = sampleDisk();
    char longForm[64] = "untouched";
    EXPECT_EQ(longFormByComponents(longForm, sizeof longForm, path, lookUpOnFakeDisk, &disk), 0)
        << path;
    EXPECT_STREQ(longForm, "") << path;
  }
  // A wildcard is never handed to the lookup, which would match other names.
  FakeDisk disk = sampleDisk();
  char longForm[64];
  EXPECT_EQ(longFormByComponents(longForm, sizeof longForm, "C:\\win*", lookUpOnFakeDisk, &disk),
            0);
  EXPECT_TRUE(disk.asked.empty());
}

TEST(LongFormByComponents, AResultThatDoesNotFitIsRefusedWhole) {
  // "C:\Program Files\Zelvan7" is 24 characters; the short form only 20.
  for (size_t size : {size_t{25}, size_t{26}}) {
    FakeDisk disk = sampleDisk();
    std::vector<char> longForm(size);
    EXPECT_EQ(longFormByComponents(longForm.data(), size, "C:\\PROGRA~1\\ZELVAN~1",
                                   lookUpOnFakeDisk, &disk),
              1);
    EXPECT_STREQ(longForm.data(), "C:\\Program Files\\Zelvan7");
  }
  for (size_t size : {size_t{1}, size_t{3}, size_t{4}, size_t{21}, size_t{24}}) {
    FakeDisk disk = sampleDisk();
    std::vector<char> longForm(size, 'x');
    EXPECT_EQ(longFormByComponents(longForm.data(), size, "C:\\PROGRA~1\\ZELVAN~1",
                                   lookUpOnFakeDisk, &disk),
              0)
        << size;
    EXPECT_EQ(longForm[0], '\0') << size;
  }
  // The trailing separator is what no longer fits.
  FakeDisk disk = sampleDisk();
  char longForm[11];
  EXPECT_EQ(
      longFormByComponents(longForm, sizeof longForm, "C:\\WINDOWS\\", lookUpOnFakeDisk, &disk), 0);
  EXPECT_STREQ(longForm, "");
}

}  // namespace

namespace {

TEST(FolderLevels, EachLevelBelowTheRootInOrder) {
  const struct {
    const char* path;
    std::vector<size_t> ends;
  } cases[] = {
      {"C:\\", {}},
      {"C:\\a", {4}},
      {"C:\\a\\b c\\d", {4, 8, 10}},
      {"\\\\server\\share", {}},
      {"\\\\server\\share\\x\\yy", {16, 19}},
  };
  for (const auto& c : cases) {
    size_t ends[kMostFolderLevels];
    const int count = folderLevels(c.path, ends, kMostFolderLevels);
    ASSERT_EQ(static_cast<int>(c.ends.size()), count) << c.path;
    EXPECT_EQ(c.ends, std::vector<size_t>(ends, ends + count)) << c.path;
  }
}

TEST(FolderLevels, RefusesRelativePathsAndMoreLevelsThanThereIsRoom) {
  size_t ends[2];
  EXPECT_EQ(-1, folderLevels("relative\\x", ends, 2));
  EXPECT_EQ(-1, folderLevels("\\x", ends, 2));
  EXPECT_EQ(-1, folderLevels("C:x", ends, 2));
  EXPECT_EQ(2, folderLevels("C:\\a\\b", ends, 2));
  EXPECT_EQ(-1, folderLevels("C:\\a\\b\\c", ends, 2));
}

}  // namespace
