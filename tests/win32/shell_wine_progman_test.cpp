// The product group commands against Wine's own shell, which answers
// "PROGMAN" by turning groups and items into Start Menu folders and links.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdio>
#include <set>
#include <string>

#include "shell/progman_client.h"
#include "shell/progman_commands.h"
#include "shell_test_support.h"

extern const ProductConfig productConfig = sampleConfig();

namespace {

std::string folderPath(int csidl) {
  char path[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, path))) return std::string();
  return path;
}

std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

void removeFolder(const std::string& folder) {
  for (const std::string& name : filesIn(folder)) DeleteFileA((folder + "\\" + name).c_str());
  RemoveDirectoryA(folder.c_str());
}

bool createEmptyFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

class WineProgman : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(waitForShellService()) << "Wine's shell did not answer PROGMAN";
    const std::string programs = folderPath(CSIDL_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    group = programs + "\\Zelvan7";
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    // The shell links only to targets that exist.
    scratch = std::string(temp) + "zelvan-shell-scratch";
    removeFolder(group);
    removeFolder(scratch);
    ASSERT_TRUE(CreateDirectoryA(scratch.c_str(), nullptr));
    program = scratch + "\\zelvang.exe";
    uninstaller = scratch + "\\qxuninst.exe";
    startup = "\"" + program + "\" -icon";
    ASSERT_TRUE(createEmptyFile(program));
    ASSERT_TRUE(createEmptyFile(uninstaller));
  }
  void TearDown() override {
    removeFolder(group);
    removeFolder(scratch);
    EXPECT_EQ(GetFileAttributesA(group.c_str()), INVALID_FILE_ATTRIBUTES) << "group left behind";
  }

  // Sends the product group commands the way the installation does and
  // returns which the shell accepted, e.g. "1 2 4 6".
  std::string sendProductGroup() {
    const InstallPaths paths = {scratch.c_str(), program.c_str(), startup.c_str(),
                                uninstaller.c_str()};
    char command[1024];
    std::string accepted;
    initDdeClient();
    for (int number = kFirstGroupCommand; number <= kLastGroupCommand; ++number) {
      if (!formatProgmanCommand(number, productConfig, paths, command, sizeof command)) continue;
      if (sendProgmanCommand(command) != 0) accepted += std::to_string(number) + " ";
    }
    closeDdeClient();
    return accepted;
  }

  std::string group, scratch, program, uninstaller, startup;
};

TEST_F(WineProgman, GroupHoldsOneOfEachItemAfterEveryRun) {
  const std::set<std::string> expected = {"Uninstall.lnk", "Zelvan 7.0.lnk"};
  for (int run = 1; run <= 2; ++run) {
    const std::string accepted = sendProductGroup();
    std::printf("run %d: Wine's shell accepted commands %s\n", run, accepted.c_str());
    EXPECT_EQ(filesIn(group), expected) << "run " << run;
  }
}

}  // namespace
