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
#include "shell/progman_client.h"
#include "shell/progman_commands.h"
#include "shell_test_support.h"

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

bool sameFile(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

bool createEmptyFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// Folder windows of other processes titled like the group: Wine's shell
// opens the group's folder in a window of its own on "CreateGroup" and again
// on "ShowGroup", a while after it has answered.
struct GroupWindows {
  const char* title;
  std::vector<HWND> found;
};

BOOL CALLBACK collectGroupWindow(HWND window, LPARAM param) {
  GroupWindows& windows = *reinterpret_cast<GroupWindows*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char title[256];
  if (process != GetCurrentProcessId() && IsWindowVisible(window) &&
      GetWindowTextA(window, title, sizeof title) > 0 && lstrcmpA(title, windows.title) == 0) {
    windows.found.push_back(window);
  }
  return TRUE;
}

std::vector<HWND> groupWindows(const char* title) {
  GroupWindows windows{title, {}};
  EnumWindows(collectGroupWindow, reinterpret_cast<LPARAM>(&windows));
  return windows.found;
}

// Polls until exactly count such windows are open.
bool waitForGroupWindows(const char* title, size_t count) {
  const DWORD start = GetTickCount();
  while (groupWindows(title).size() != count) {
    if (elapsedSince(start) > 15000) return false;
    Sleep(20);
  }
  return true;
}

// Closes the folder windows the shell opened, so that none outlives the test.
bool closeGroupWindows(const char* title) {
  for (HWND window : groupWindows(title)) PostMessageA(window, WM_CLOSE, 0, 0);
  return waitForGroupWindows(title, 0);
}

class WineProgman : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(waitForShellService()) << "Wine's shell did not answer PROGMAN";
    const std::string programs = folderPath(CSIDL_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    group = programs + "\\Zelvan7";
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    // The shell links only to targets that exist; the blank in the folder
    // makes the quoting of the fields count.
    scratch = std::string(temp) + "Zelvan Shell Scratch";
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
    EXPECT_TRUE(closeGroupWindows("Zelvan7")) << "the group's folder window stayed open";
    removeFolder(group);
    removeFolder(scratch);
    EXPECT_EQ(GetFileAttributesA(group.c_str()), INVALID_FILE_ATTRIBUTES) << "group left behind";
    CoUninitialize();
  }

  // Sends the product group commands the way the installation does and
  // returns which the shell accepted, e.g. "1 2 4 6".
  std::string sendProductGroup() {
    InstallPaths paths;
    if (!copyText(paths.installDir, sizeof paths.installDir, scratch.c_str()) ||
        !copyText(paths.programPath, sizeof paths.programPath, program.c_str()) ||
        !copyText(paths.startupCommand, sizeof paths.startupCommand, startup.c_str()) ||
        !copyText(paths.uninstallerPath, sizeof paths.uninstallerPath, uninstaller.c_str())) {
      ADD_FAILURE() << "scratch paths too long";
      return std::string();
    }
    char command[1024];
    std::string accepted;
    initDdeClient();
    for (int number = kFirstGroupCommand; number <= kLastGroupCommand; ++number) {
      if (!formatProgmanCommand(number, sampleConfig(), paths, command, sizeof command)) continue;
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
    EXPECT_TRUE(waitForGroupWindows("Zelvan7", 2))
        << "expected the group shown twice (CreateGroup, ShowGroup), run " << run << "; "
        << groupWindows("Zelvan7").size() << " open";
    EXPECT_TRUE(closeGroupWindows("Zelvan7"));
    // The quoted first field is the target, the quoted seventh the folder.
    const LinkFields product = readLink(group + "\\Zelvan 7.0.lnk");
    EXPECT_TRUE(sameFile(product.target, program)) << product.target;
    EXPECT_TRUE(sameFile(product.workingFolder, scratch)) << product.workingFolder;
    const LinkFields uninstall = readLink(group + "\\Uninstall.lnk");
    EXPECT_TRUE(sameFile(uninstall.target, uninstaller)) << uninstall.target;
    EXPECT_TRUE(sameFile(uninstall.workingFolder, scratch)) << uninstall.workingFolder;
  }
}

}  // namespace
