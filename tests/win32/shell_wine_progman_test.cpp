// The product group commands against Wine's own shell, which answers
// "PROGMAN" by turning groups and items into Start Menu folders and links.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "common/fixed_names.h"
#include "shell/progman_client.h"
#include "shell/progman_sequence.h"
#include "shell_test_support.h"
#include "tests/support/box_reading.h"
#include "tests/support/disk.h"
#include "tests/support/window_search.h"

namespace {

std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  visitEntries(
      folder.c_str(),
      [](const char*, const WIN32_FIND_DATAA& found, void* context) {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
          static_cast<std::set<std::string>*>(context)->insert(found.cFileName);
        }
      },
      &names);
  return names;
}

struct LinkFields {
  std::string target;
  std::string workingFolder;
};

// Reads a .lnk file's target and working folder; both empty when unreadable.
LinkFields readLink(const std::string& path) {
  LinkFields fields;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return fields;
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH) > 0 &&
        SUCCEEDED(file->Load(widePath, STGM_READ))) {
      char text[MAX_PATH];
      if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0))) fields.target = text;
      if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) fields.workingFolder = text;
    }
    file->Release();
  }
  link->Release();
  return fields;
}

bool sameFile(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Polls until a folder window titled like the group is open: Wine's shell
// opens the group's folder in a window of its own on "CreateGroup" and again
// on "ShowGroup", a while after it has answered. At times (about one run in
// four here) the second window never comes, so only one is counted on.
bool waitForGroupShown(const char* title) {
  const DWORD deadline = GetTickCount() + 15000;
  while (countWindowsTitled(title) == 0) {
    if (timeLeft(deadline) == 0) return false;
    Sleep(20);
  }
  return true;
}

// Ends the explorer processes that were not running before: the shell starts
// one per folder window while it handles the command, though their windows
// come later (or, at times, never). Each window is closed whenever it shows,
// until its process ends, so that no late window outlives the test.
bool closeShellFolders(const ProcessSet& before) {
  return closeNewProcesses(before, "explorer.exe", GetTickCount() + 15000, nullptr, 0) >= 0;
}

class WineProgman : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(waitForShellService()) << "Wine's shell did not answer PROGMAN";
    char programs[MAX_PATH];
    ASSERT_TRUE(programsFolder(programs, sizeof programs));
    group = std::string(programs) + "\\Zelvan7";
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    // The shell links only to targets that exist; the blank in the folder
    // makes the quoting of the fields count.
    scratch = std::string(temp) + "Zelvan Shell Scratch";
    removeTree(group.c_str());
    removeTree(scratch.c_str());
    ASSERT_TRUE(CreateDirectoryA(scratch.c_str(), nullptr));
    program = scratch + "\\zelvang.exe";
    uninstaller = scratch + "\\qxuninst.exe";
    startup = "\"" + program + "\" -icon";
    ASSERT_TRUE(writeTextFile(program.c_str(), ""));
    ASSERT_TRUE(writeTextFile(uninstaller.c_str(), ""));
  }
  void TearDown() override {
    removeTree(group.c_str());
    removeTree(scratch.c_str());
    EXPECT_EQ(GetFileAttributesA(group.c_str()), INVALID_FILE_ATTRIBUTES) << "group left behind";
    CoUninitialize();
  }

  // Sends the product group commands the way the installation does and
  // returns how many the shell accepted.
  int sendProductGroup() { return sendProductGroup(sampleConfig()); }
  int sendProductGroup(const ProductConfig& config) {
    InstallPaths paths;
    if (!copyText(paths.installDir, sizeof paths.installDir, scratch.c_str()) ||
        !copyText(paths.programPath, sizeof paths.programPath, program.c_str()) ||
        !copyText(paths.startupCommand, sizeof paths.startupCommand, startup.c_str()) ||
        !copyText(paths.uninstallerPath, sizeof paths.uninstallerPath, uninstaller.c_str())) {
      ADD_FAILURE() << "scratch paths too long";
      return 0;
    }
    initDdeClient();
    const int accepted = sendProductGroupCommands(kProgramManagerService, config, paths);
    closeDdeClient();
    return accepted;
  }

  std::string group, scratch, program, uninstaller, startup;
};

TEST_F(WineProgman, GroupHoldsOneOfEachItemAfterEveryRun) {
  const std::set<std::string> expected = {"Uninstall.lnk", "Zelvan 7.0.lnk"};
  for (int run = 1; run <= 2; ++run) {
    static ProcessSet shellBefore;
    ASSERT_TRUE(snapshotProcesses(&shellBefore));
    const int accepted = sendProductGroup();
    std::printf("run %d: Wine's shell accepted %d of the 6 commands\n", run, accepted);
    EXPECT_EQ(filesIn(group), expected) << "run " << run;
    EXPECT_TRUE(waitForGroupShown("Zelvan7")) << "the shell never showed the group, run " << run;
    EXPECT_TRUE(closeShellFolders(shellBefore)) << "a folder window of the shell stayed open";
    EXPECT_EQ(countWindowsTitled("Zelvan7"), 0) << "a folder window of the group stayed open";
    // The quoted first field is the target, the quoted seventh the folder.
    const LinkFields product = readLink(group + "\\Zelvan 7.0.lnk");
    EXPECT_TRUE(sameFile(product.target, program)) << product.target;
    EXPECT_TRUE(sameFile(product.workingFolder, scratch)) << product.workingFolder;
    const LinkFields uninstall = readLink(group + "\\Uninstall.lnk");
    EXPECT_TRUE(sameFile(uninstall.target, uninstaller)) << uninstall.target;
    EXPECT_TRUE(sameFile(uninstall.workingFolder, scratch)) << uninstall.workingFolder;
  }
}

// Everyday names with ( ) and , go quoted: the shell makes the group and
// the item under exactly those names, and the uninstaller's quoted
// DeleteGroup removes that group again.
TEST_F(WineProgman, NamesWithParenthesesAndCommasBecomeThoseGroupsAndItems) {
  struct Names {
    const char* group;
    const char* display;
  } const table[] = {
      {"NSIS Data (3.08)", "NSIS Data (3.08)"},
      {"Acme, Inc. Tools", "Acme Tools (x86), 2.0"},
  };
  char programs[MAX_PATH];
  ASSERT_TRUE(programsFolder(programs, sizeof programs));
  for (const Names& names : table) {
    SCOPED_TRACE(names.group);
    const std::string folder = std::string(programs) + "\\" + names.group;
    removeTree(folder.c_str());
    ProductConfig config = sampleConfig();
    config.groupName = names.group;
    config.displayName = names.display;
    static ProcessSet shellBefore;
    ASSERT_TRUE(snapshotProcesses(&shellBefore));
    // The two ReplaceItem commands find no item yet and are answered 0.
    EXPECT_EQ(sendProductGroup(config), 4);
    const std::set<std::string> expected = {"Uninstall.lnk", std::string(names.display) + ".lnk"};
    EXPECT_EQ(filesIn(folder), expected);
    const LinkFields product = readLink(folder + "\\" + names.display + ".lnk");
    EXPECT_TRUE(sameFile(product.target, program)) << product.target;
    EXPECT_TRUE(sameFile(product.workingFolder, scratch)) << product.workingFolder;
    EXPECT_TRUE(waitForGroupShown(names.group)) << "the shell never showed the group";

    initDdeClient();
    EXPECT_EQ(sendProductRemovalCommands(kProgramManagerService, config, false), 1);
    closeDdeClient();
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the group stays";
    EXPECT_TRUE(closeShellFolders(shellBefore)) << "a folder window of the shell stayed open";
    EXPECT_EQ(countWindowsTitled(names.group), 0) << "a folder window of the group stayed open";
    removeTree(folder.c_str());
  }
}

}  // namespace
