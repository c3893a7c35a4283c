// Closing running copies, against real windows of helper processes: copies
// of the helper program placed in an installation folder stand for the
// product, the helper where the build put it for any other program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "destination/full_path.h"
#include "shell/close_running.h"
#include "shell/process_program.h"
#include "shell_test_support.h"
#include "tests/user_texts.h"
#include "tests/win32/running_copies.h"
#include "tests/win32/windows_test_support.h"
#include "tests/win32/windows_watcher.h"

namespace {

struct TitleCase {
  std::string title;
  int quits;
};

void expectQuits(const std::vector<TitleCase>& cases, const std::vector<int>& quits) {
  ASSERT_EQ(quits.size(), cases.size()) << "helper did not report every window";
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(quits[i], cases[i].quits) << '"' << cases[i].title << '"';
  }
}

std::vector<std::string> titlesOf(const std::vector<TitleCase>& cases) {
  std::vector<std::string> titles;
  for (const TitleCase& c : cases) titles.push_back(c.title);
  return titles;
}

// The folder that holds this test program (and the helper as built).
std::string ownFolder() {
  const std::string helper = windowHelperPath();
  return helper.substr(0, helper.find_last_of('\\'));
}

// An installation folder with the product's program (a copy of the helper)
// in it and another in a folder below; a folder beside it whose name begins
// with the same letters holds one more copy, which is not the product's.
class CloseRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(removeTree(kTestRoot));
    ASSERT_TRUE(placeWindowHelper(program_));
    ASSERT_TRUE(placeWindowHelper(below_));
    ASSERT_TRUE(placeWindowHelper(beside_));
    ASSERT_EQ(describeProductWindows(&windows_, sampleConfig().displayName, folder_.c_str(),
                                     systemFullPath),
              1);
  }
  void TearDown() override { removeTree(kTestRoot); }

  const std::string folder_ = std::string(kTestRoot) + "\\Zelvan7";
  const std::string program_ = folder_ + "\\zelvang.exe";
  const std::string below_ = folder_ + "\\bin\\tools\\report.exe";
  const std::string beside_ = std::string(kTestRoot) + "\\Zelvan7-old\\zelvang.exe";
  ProductWindows windows_;
};

TEST_F(CloseRunning, EachCopyInTheFolderWhoseTitleBeginsWithTheNameGetsOneQuit) {
  const std::vector<TitleCase> first = {
      {"Zelvan 7.0", 1},
      {"Zelvan 7.0 - weekly.zst", 1},
      {"zelvan 7.0", 0},
      {"Zelvan 7", 0},
      {"", 0},
      {"Report - Zelvan 7.0", 0},
      {"Zelvan 7.0", 1},
      // Longer than the 255 characters read: the beginning still decides.
      {"Zelvan 7.0 " + std::string(300, 'w'), 1},
  };
  const std::vector<TitleCase> second = {
      {"Zelvan 7.0 (second copy)", 1},
      {"ZELVAN 7.0", 0},
  };
  RunningCopies firstCopies, secondCopies;
  ASSERT_TRUE(firstCopies.start(program_, titlesOf(first)));
  ASSERT_TRUE(secondCopies.start(below_, titlesOf(second)));
  EnumWindows(quitMatchingWindow, reinterpret_cast<LPARAM>(&windows_));
  expectQuits(first, firstCopies.finish());
  expectQuits(second, secondCopies.finish());
}

// A text editor showing "Zelvan 7.0 notes.txt" would lose its unsaved text
// to a WM_QUIT: a program outside the folder gets none, whatever its title.
TEST_F(CloseRunning, AnotherProgramsWindowTitledLikeTheProductGetsNothing) {
  const std::vector<TitleCase> elsewhere = {{"Zelvan 7.0 notes.txt", 0}, {"Zelvan 7.0", 0}};
  const std::vector<TitleCase> beside = {{"Zelvan 7.0", 0}};
  const std::vector<TitleCase> product = {{"Zelvan 7.0", 1}};
  RunningCopies other, old, copy;
  ASSERT_TRUE(other.start(windowHelperPath(), titlesOf(elsewhere)));
  ASSERT_TRUE(old.start(beside_, titlesOf(beside)));
  ASSERT_TRUE(copy.start(program_, titlesOf(product)));
  EnumWindows(quitMatchingWindow, reinterpret_cast<LPARAM>(&windows_));
  expectQuits(elsewhere, other.finish());
  expectQuits(beside, old.finish());
  expectQuits(product, copy.finish());
}

// Seen from a program that lies in the folder itself (as the uninstaller
// does): its own windows, captioned with the product's name too, are never
// asked to quit, while another program of that folder still is.
TEST(CloseRunningOwn, NeverTheWindowsOfItsOwnProcess) {
  ProductWindows windows;
  ASSERT_EQ(describeProductWindows(&windows, sampleConfig().displayName, ownFolder().c_str(),
                                   systemFullPath),
            1);
  const std::vector<TitleCase> neighbour = {{"Zelvan 7.0", 1}};
  RunningCopies copy;
  ASSERT_TRUE(copy.start(windowHelperPath(), titlesOf(neighbour)));
  HWND own = CreateWindowA("STATIC", "Zelvan 7.0 Uninstall", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(isRunningCopy(own, windows));
  EnumWindows(quitMatchingWindow, reinterpret_cast<LPARAM>(&windows));
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "this process was asked to quit";
  DestroyWindow(own);
  expectQuits(neighbour, copy.finish());
}

// Every way of asking which program a process runs names the helper's file,
// wherever it was started from.
TEST_F(CloseRunning, EveryWayOfAskingNamesTheProgram) {
  RunningCopies copy;
  ASSERT_TRUE(copy.start(below_, {"Zelvan 7.0"}));
  DWORD process = 0;
  HWND window = FindWindowA("ZelvanTestCopy", "Zelvan 7.0");
  ASSERT_NE(window, nullptr);
  GetWindowThreadProcessId(window, &process);
  struct Way {
    ProgramQuery way;
    const char* name;
  } const ways[] = {{ProgramQuery::kImageName, "QueryFullProcessImageNameA"},
                    {ProgramQuery::kModuleFileName, "GetModuleFileNameExA"},
                    {ProgramQuery::kToolhelp, "Toolhelp32"}};
  for (const Way& w : ways) {
    char program[MAX_PATH] = "unchanged";
    ASSERT_EQ(queryProcessProgram(w.way, process, program, sizeof program), 1) << w.name;
    EXPECT_TRUE(sameSystemPath(program, below_.c_str())) << w.name << ": " << program;
    // A buffer too small for the path is no answer, never a cut path.
    char small[8];
    EXPECT_EQ(queryProcessProgram(w.way, process, small, sizeof small), 0) << w.name;
    EXPECT_STREQ(small, "") << w.name;
  }
  char program[MAX_PATH];
  ASSERT_EQ(processProgramPath(process, program, sizeof program), 1);
  EXPECT_TRUE(sameSystemPath(program, below_.c_str())) << program;
  // Toolhelp takes 0 for the asking process itself; no way may answer for it.
  for (const Way& w : ways) {
    EXPECT_EQ(queryProcessProgram(w.way, 0, program, sizeof program), 0)
        << w.name << ": " << program;
  }
}

TEST_F(CloseRunning, NoticeThenQuitBetweenTwoWaits) {
  const std::vector<TitleCase> cases = {{"Zelvan 7.0", 1}, {"Zelvan", 0}};
  RunningCopies copies;
  ASSERT_TRUE(copies.start(program_, titlesOf(cases)));
  WatcherStep notice;
  notice.caption = kClosingCopiesCaption;
  char expectedText[512];
  ASSERT_TRUE(formatText(expectedText, sizeof expectedText, kClosingCopiesText, "Zelvan 7.0"));
  notice.text = expectedText;
  notice.icon = true;
  notice.buttons = {IDOK};
  DWORD returned = 0;
  const ProductWindows& windows = windows_;
  const WatcherResult result = runWatched({notice}, [&returned, &windows]() {
    closeRunningCopies(windows);
    returned = GetTickCount();
  });
  expectQuits(cases, copies.finish());

  ASSERT_TRUE(result.faults.empty()) << result.faults[0];
  ASSERT_EQ(result.seen.size(), 1u);
  EXPECT_EQ(compareSeen(notice, result.seen[0], nullptr, nullptr), "");
  EXPECT_EQ(result.seen[0].iconShown, LoadIconA(nullptr, IDI_EXCLAMATION));
  const DWORD waited = returned - result.seen[0].pressedAt;
  std::printf("closeRunningCopies returned %lu ms after the notice was closed\n",
              static_cast<unsigned long>(waited));
  EXPECT_GE(waited, 7950u);
}

}  // namespace
