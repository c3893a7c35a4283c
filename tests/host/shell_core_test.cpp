// The shell's decisions natively: Program Manager commands and what they
// refuse, which windows are running copies, where a program lies, and the
// installed-programs entry's values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/installed_entry.h"
#include "shell/progman_commands.h"
#include "shell/program_place.h"
#include "shell/title_match.h"
#include "tests/sample_product.h"

namespace {

constexpr const ProductConfig& kSample = kSampleProduct;

std::string format(int number, const ProductConfig& config, const InstallPaths& paths, size_t size,
                   int* result) {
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

std::string removal(int number, const ProductConfig& config, size_t size, int* result);

// Which of commands 1..10 come back refused (0 and "") for a record or paths
// changed from the sample, as a string like "1 2 9 10".
std::string refusedCommands(const ProductConfig& config, const InstallPaths& paths) {
  std::string refused;
  for (int number = 1; number <= 10; ++number) {
    int result = -1;
    const std::string text = format(number, config, paths, 1024, &result);
    if (result == 0 && text.empty())
      refused += (refused.empty() ? "" : " ") + std::to_string(number);
    else
      EXPECT_EQ(result, 1) << "command " << number << ": " << text;
  }
  return refused;
}

// A text that could end a field or a command is never placed, whatever the
// record says: only the commands that carry it are refused.
TEST(ProgmanCommands, RefusesProductTextsThatCouldChangeTheCommand) {
  const std::string path = "C:\\Program Files\\Zelvan7\\zelvang.exe";
  // ( ) , in a name are sent quoted (below); in the startup arguments, which
  // share their field with the quoted program path, they are refused too.
  for (const char bad : std::string("\"[](),\t\n\x7f\x01", 10)) {
    SCOPED_TRACE(testing::Message() << "character " << static_cast<int>(bad));
    const bool quotable = bad == '(' || bad == ')' || bad == ',';
    const std::string text = std::string("Zelvan") + bad + "7";
    ProductConfig config = kSample;
    config.groupName = text.c_str();
    EXPECT_EQ(refusedCommands(config, kSamplePaths), quotable ? "" : "1 2 9 10");
    config = kSample;
    config.displayName = text.c_str();
    EXPECT_EQ(refusedCommands(config, kSamplePaths), quotable ? "" : "3 4");
    const std::string startup = "\"" + path + "\" -" + text;
    InstallPaths paths = kSamplePaths;
    ASSERT_EQ(copyText(paths.startupCommand, sizeof paths.startupCommand, startup.c_str()), 1);
    EXPECT_EQ(refusedCommands(kSample, paths), "10");
  }
  const std::string injected = "Inj 1.0)][DeleteGroup(Victim";
  ProductConfig config = kSample;
  config.displayName = injected.c_str();
  EXPECT_EQ(refusedCommands(config, kSamplePaths), "3 4");
  config = kSample;
  config.groupName = "";
  config.displayName = nullptr;
  EXPECT_EQ(refusedCommands(config, kSamplePaths), "1 2 3 4 9 10");
}

// Everyday names hold ( ) and ,: such a name goes into its field in double
// quotes, inside which the parser takes them as plain characters; a name
// without them is sent exactly as before.
TEST(ProgmanCommands, NamesWithParenthesesOrCommasAreQuoted) {
  struct Case {
    const char* group;
    const char* display;
    std::vector<std::string> expected;  // commands 1, 2, 3, 4 (its name field), 9, 10 (likewise)
  } const cases[] = {
      {"NSIS Data (3.08)",
       "NSIS Data (3.08)",
       {"[CreateGroup(\"NSIS Data (3.08)\")]", "[ShowGroup(\"NSIS Data (3.08)\",5)]",
        "[ReplaceItem(\"NSIS Data (3.08)\")]", ",\"NSIS Data (3.08)\",,,,,",
        "[ReplaceItem(\"NSIS Data (3.08)\")]", ",\"NSIS Data (3.08)\",,,,,"}},
      {"Acme, Inc. Tools",
       "Acme Tools 2.0",
       {"[CreateGroup(\"Acme, Inc. Tools\")]", "[ShowGroup(\"Acme, Inc. Tools\",5)]",
        "[ReplaceItem(Acme Tools 2.0)]", ",Acme Tools 2.0,,,,,",
        "[ReplaceItem(\"Acme, Inc. Tools\")]", ",\"Acme, Inc. Tools\",,,,,"}},
      {"Foo",
       "Foo (x86)",
       {"[CreateGroup(Foo)]", "[ShowGroup(Foo,5)]", "[ReplaceItem(\"Foo (x86)\")]",
        ",\"Foo (x86)\",,,,,", "[ReplaceItem(Foo)]", ",Foo,,,,,"}},
  };
  for (const Case& c : cases) {
    ProductConfig config = kSample;
    config.groupName = c.group;
    config.displayName = c.display;
    int result = -1;
    const int numbers[] = {1, 2, 3, 4, 9, 10};
    for (int i = 0; i < 6; ++i) {
      const std::string text = format(numbers[i], config, kSamplePaths, 1024, &result);
      EXPECT_EQ(result, 1) << c.group << " " << numbers[i];
      if (numbers[i] == 4 || numbers[i] == 10)
        EXPECT_NE(text.find(c.expected[i]), std::string::npos) << text;
      else
        EXPECT_EQ(text, c.expected[i]);
    }
    // The removal commands name the group as its creation did.
    EXPECT_EQ(format(1, config, kSamplePaths, 1024, &result).substr(12),
              removal(1, config, 1024, &result).substr(12));
    EXPECT_EQ(removal(3, config, 1024, &result),
              "[DeleteItem(" + format(1, config, kSamplePaths, 1024, &result).substr(13));
  }
}

TEST(ProgmanCommands, RefusesPathsThatCouldLeaveTheirQuotes) {
  struct Case {
    const char* what;
    InstallPaths paths;
    const char* refused;
  } const cases[] = {
      {"folder with a quote",
       {"C:\\a\"b", "C:\\a\\z.exe", "\"C:\\a\\z.exe\" -icon", "C:\\a\\q.exe"},
       "4 6 10"},
      {"empty folder", {"", "C:\\a\\z.exe", "\"C:\\a\\z.exe\" -icon", "C:\\a\\q.exe"}, "4 6 10"},
      {"program with a quote",
       {"C:\\a", "C:\\a\\z\".exe", "\"C:\\a\\z.exe\" -icon", "C:\\a\\q.exe"},
       "4"},
      {"uninstaller with a tab",
       {"C:\\a", "C:\\a\\z.exe", "\"C:\\a\\z.exe\" -icon", "C:\\a\\q\t.exe"},
       "6"},
      {"startup path unquoted",
       {"C:\\a", "C:\\a\\z.exe", "C:\\a\\z.exe -icon", "C:\\a\\q.exe"},
       "10"},
      {"startup quote not closed",
       {"C:\\a", "C:\\a\\z.exe", "\"C:\\a\\z.exe -icon", "C:\\a\\q.exe"},
       "10"},
      {"startup path with a newline",
       {"C:\\a", "C:\\a\\z.exe", "\"C:\\a\n\\z.exe\" -icon", "C:\\a\\q.exe"},
       "10"},
      {"startup quote closed early",
       {"C:\\a", "C:\\a\\z.exe", "\"C:\\a\" \"z.exe\" -icon", "C:\\a\\q.exe"},
       "10"},
      {"no arguments", {"C:\\a", "C:\\a\\z.exe", "\"C:\\a\\z.exe\" ", "C:\\a\\q.exe"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusedCommands(kSample, c.paths), c.refused) << c.what;
  }
}

std::string removal(int number, const ProductConfig& config, size_t size, int* result) {
  char buf[2048];
  std::memset(buf, 'x', sizeof buf);
  *result = formatRemovalCommand(number, config, buf, size);
  return std::string(buf);
}

// The uninstaller's commands, in the order it sends them: the group goes,
// then Startup becomes the group that DeleteItem acts on.
TEST(ProgmanRemovalCommands, SampleTextsInOrder) {
  const char* const expected[] = {"[DeleteGroup(Zelvan7)]", "[ShowGroup(Startup,5)]",
                                  "[DeleteItem(Zelvan7)]"};
  for (int number = kFirstRemovalCommand; number <= kLastRemovalCommand; ++number) {
    int result = -1;
    EXPECT_EQ(removal(number, kSample, 1024, &result), expected[number - 1]) << number;
    EXPECT_EQ(result, 1) << number;
  }
  int result = -1;
  for (int number : {0, 4}) {
    EXPECT_EQ(removal(number, kSample, 1024, &result), "") << number;
    EXPECT_EQ(result, 0) << number;
  }
  const std::string first = expected[0];
  EXPECT_EQ(removal(1, kSample, first.size(), &result), "");
  EXPECT_EQ(result, 0);
}

// The group name goes as when the group was made, quoted when it holds
// ( ) or ,; a name that could close the command and add another (deleting
// someone else's group) is never sent.
TEST(ProgmanRemovalCommands, RefusesAGroupNameThatCouldChangeTheCommand) {
  ProductConfig quoted = kSample;
  quoted.groupName = "a,b";
  int sent = -1;
  EXPECT_EQ(removal(1, quoted, 1024, &sent), "[DeleteGroup(\"a,b\")]");
  EXPECT_EQ(removal(3, quoted, 1024, &sent), "[DeleteItem(\"a,b\")]");
  for (const char* bad : {"Zelvan7)][DeleteGroup(Accessories", "x\"y", "", "tab\tname"}) {
    ProductConfig config = kSample;
    config.groupName = bad;
    int result = -1;
    EXPECT_EQ(removal(1, config, 1024, &result), "") << bad;
    EXPECT_EQ(result, 0) << bad;
    EXPECT_EQ(removal(3, config, 1024, &result), "") << bad;
    EXPECT_EQ(result, 0) << bad;
    EXPECT_EQ(removal(2, config, 1024, &result), "[ShowGroup(Startup,5)]") << bad;
  }
}

TEST(TitleMatch, PrefixComparisonTable) {
  const std::string longTitle = "Zelvan 7.0 - " + std::string(300, 'r');
  struct Case {
    const char* title;
    bool matches;
  } const cases[] = {
      {"Zelvan 7.0", true},  {"Zelvan 7.0 - weekly.zst", true},
      {"Zelvan 7.0x", true}, {longTitle.c_str(), true},
      {"zelvan 7.0", false}, {"ZELVAN 7.0", false},
      {"Zelvan 7.", false},  {"Zelvan", false},
      {"", false},           {" Zelvan 7.0", false},
      {"Zelvan 7.1", false}, {"Report - Zelvan 7.0", false},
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

// A window titled like the product is asked to quit (or counted as running)
// only when its program lies in the installation folder: these decide that
// from the two full paths.
TEST(ProgramPlace, InsideTheFolderOrBelowItOnly) {
  struct Case {
    const char* program;
    const char* folder;
    bool inside;
  } const cases[] = {
      {"C:\\Zelvan7\\zelvang.exe", "C:\\Zelvan7", true},
      {"C:\\Zelvan7\\bin\\tools\\z.exe", "C:\\Zelvan7", true},
      {"c:\\ZELVAN7\\Zelvang.EXE", "C:\\Zelvan7", true},
      {"C:/Zelvan7//bin/./z.exe", "C:\\Zelvan7\\", true},
      {"C:\\x.exe", "C:\\", true},
      {"\\\\server\\share\\Zelvan7\\z.exe", "\\\\server\\share\\Zelvan7", true},
      // A program elsewhere, though its path begins with the same letters.
      {"C:\\Windows\\notepad.exe", "C:\\Zelvan7", false},
      {"C:\\Zelvan7-old\\zelvang.exe", "C:\\Zelvan7", false},
      {"C:\\Zelvan7.exe", "C:\\Zelvan7", false},
      {"C:\\Zelvan\\zelvang.exe", "C:\\Zelvan7", false},
      {"C:\\Zelvan7\\z.exe", "C:\\Zelvan7\\bin", false},
      {"D:\\Zelvan7\\zelvang.exe", "C:\\Zelvan7", false},
      {"\\\\server\\share\\Zelvan7\\z.exe", "C:\\Zelvan7", false},
      {"\\\\other\\share\\Zelvan7\\z.exe", "\\\\server\\share\\Zelvan7", false},
      // The folder itself is no program in it.
      {"C:\\Zelvan7", "C:\\Zelvan7", false},
      {"C:\\Zelvan7\\", "C:\\Zelvan7", false},
      // Not proven: ".." could lead anywhere, and a relative path depends on
      // where someone stands.
      {"C:\\Zelvan7\\..\\Windows\\notepad.exe", "C:\\Zelvan7", false},
      {"C:\\Windows\\..\\Zelvan7\\zelvang.exe", "C:\\Zelvan7", false},
      {"C:\\Zelvan7\\zelvang.exe", "C:\\Other\\..\\Zelvan7", false},
      {"zelvang.exe", "C:\\Zelvan7", false},
      {"Zelvan7\\zelvang.exe", "Zelvan7", false},
      {"\\Zelvan7\\zelvang.exe", "\\Zelvan7", false},
      {"C:Zelvan7\\zelvang.exe", "C:Zelvan7", false},
      {"", "C:\\Zelvan7", false},
      {"C:\\Zelvan7\\zelvang.exe", "", false},
      {nullptr, "C:\\Zelvan7", false},
      {"C:\\Zelvan7\\zelvang.exe", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program != nullptr ? c.program : "(null)") + " in " +
                 (c.folder != nullptr ? c.folder : "(null)"));
    EXPECT_EQ(programInFolder(c.program, c.folder), c.inside);
  }
}

TEST(ProgramPlace, SameProgramWhateverTheSpelling) {
  EXPECT_TRUE(sameProgramPath("C:\\Zelvan7\\qxuninst.exe", "c:/zelvan7//QXUNINST.EXE"));
  EXPECT_TRUE(sameProgramPath("C:\\Zelvan7\\.\\qxuninst.exe", "C:\\Zelvan7\\qxuninst.exe"));
  EXPECT_FALSE(sameProgramPath("C:\\Zelvan7\\qxuninst.exe", "C:\\Zelvan7\\zelvang.exe"));
  EXPECT_FALSE(sameProgramPath("C:\\Zelvan7\\qxuninst.exe", "C:\\Zelvan7"));
  EXPECT_FALSE(sameProgramPath("C:\\Zelvan7", "C:\\Zelvan7\\qxuninst.exe"));
  EXPECT_FALSE(sameProgramPath("C:\\x\\..\\Zelvan7\\qxuninst.exe", "C:\\Zelvan7\\qxuninst.exe"));
  EXPECT_FALSE(sameProgramPath("qxuninst.exe", "qxuninst.exe"));
  EXPECT_FALSE(sameProgramPath(nullptr, "C:\\Zelvan7\\qxuninst.exe"));
}

}  // namespace

namespace {

TEST(InstalledEntry, TheSampleIsListedWithQuotedUninstallCommands) {
  ProductConfig product = kSampleProduct;
  product.displayVersion = "7.0";
  InstalledEntry entry;
  ASSERT_EQ(1, buildInstalledEntry(product, kSamplePaths, 3386326, &entry));
  EXPECT_STREQ("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelvan7", entry.keyPath);
  EXPECT_STREQ("Zelvan 7.0", entry.displayName);
  EXPECT_STREQ("\"C:\\Program Files\\Zelvan7\\qxuninst.exe\"", entry.uninstallString);
  EXPECT_STREQ("\"C:\\Program Files\\Zelvan7\\qxuninst.exe\" /S", entry.quietUninstallString);
  EXPECT_STREQ("C:\\Program Files\\Zelvan7", entry.installLocation);
  EXPECT_STREQ("C:\\Program Files\\Zelvan7\\zelvang.exe", entry.displayIcon);
  EXPECT_STREQ("7.0", entry.displayVersion);
  EXPECT_STREQ("", entry.publisher);
  EXPECT_EQ(3307u, entry.estimatedSizeKb);  // 3,386,326 bytes, rounded up
}

TEST(InstalledEntry, TheSizeIsKilobytesRoundedUpAndCapped) {
  const struct {
    uint64_t bytes;
    uint32_t kilobytes;
  } sizes[] = {{0, 0},
               {1, 1},
               {1024, 1},
               {1025, 2},
               {uint64_t{0xFFFFFFFF} * 1024, 0xFFFFFFFFu},
               {uint64_t{0xFFFFFFFF} * 1024 + 1, 0xFFFFFFFFu},
               {~uint64_t{0}, 0xFFFFFFFFu}};
  for (const auto& size : sizes) {
    InstalledEntry entry;
    ASSERT_EQ(1, buildInstalledEntry(kSampleProduct, kSamplePaths, size.bytes, &entry));
    EXPECT_EQ(size.kilobytes, entry.estimatedSizeKb) << size.bytes;
  }
}

TEST(InstalledEntry, NothingIsListedForPathsThatDidNotFit) {
  InstallPaths paths = kSamplePaths;
  paths.uninstallerPath[0] = '\0';
  InstalledEntry entry;
  EXPECT_EQ(0, buildInstalledEntry(kSampleProduct, paths, 1, &entry));
  // A folder that leaves no room for " /S" after the quoted uninstaller.
  const std::string folder = "C:\\" + std::string(kPathBufferSize - 20, 'f');
  ASSERT_EQ(1, copyText(paths.uninstallerPath, sizeof paths.uninstallerPath,
                        (folder + "\\qxuninst.exe").c_str()));
  EXPECT_EQ(0, buildInstalledEntry(kSampleProduct, paths, 1, &entry));
}

}  // namespace
