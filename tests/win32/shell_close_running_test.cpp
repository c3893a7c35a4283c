// Closing running copies, against real windows of a helper process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "shell/close_running.h"
#include "shell_test_support.h"
#include "tests/win32/windows_watcher.h"
#include "tests/user_texts.h"

namespace {

std::string helperPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return std::string();
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1) + "shell_window_helper.exe";
}

// One helper process holding one window per title.
class RunningCopies {
 public:
  bool start(const std::vector<std::string>& titles) {
    static int serial = 0;
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    const std::string readyName = "zelvan-copies-ready-" + tag;
    const std::string stopName = "zelvan-copies-stop-" + tag;
    char temp[MAX_PATH];
    if (GetTempPathA(sizeof temp, temp) == 0) return false;
    resultFile_ = std::string(temp) + "zelvan-copies-" + tag + ".txt";
    ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    stop_ = CreateEventA(nullptr, TRUE, FALSE, stopName.c_str());
    count_ = titles.size();
    std::string commandLine =
        "\"" + helperPath() + "\" \"" + resultFile_ + "\" " + readyName + " " + stopName;
    for (const std::string& title : titles) commandLine += " \"" + title + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
      process_ = PROCESS_INFORMATION{};
      return false;
    }
    // Ready, or the helper gave up: whichever comes first, within the deadline.
    const HANDLE waits[] = {ready_, process_.hProcess};
    return WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
  }

  // Stops the helper and returns the WM_QUIT count of every window, in title
  // order; empty when the helper failed.
  std::vector<int> finish() {
    std::vector<int> quits;
    if (process_.hProcess == nullptr) return quits;
    SetEvent(stop_);
    DWORD exitCode = 1;
    if (WaitForSingleObject(process_.hProcess, 30000) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process_.hProcess, &exitCode) && exitCode == 0) {
      if (FILE* in = std::fopen(resultFile_.c_str(), "r")) {
        int index = 0, count = 0;
        while (std::fscanf(in, "%d %d", &index, &count) == 2) quits.push_back(count);
        std::fclose(in);
      }
    } else {
      TerminateProcess(process_.hProcess, 1);
    }
    if (quits.size() != count_) quits.clear();
    DeleteFileA(resultFile_.c_str());
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = PROCESS_INFORMATION{};
    return quits;
  }

  ~RunningCopies() {
    finish();
    if (ready_ != nullptr) CloseHandle(ready_);
    if (stop_ != nullptr) CloseHandle(stop_);
  }

 private:
  PROCESS_INFORMATION process_ = {};
  HANDLE ready_ = nullptr;
  HANDLE stop_ = nullptr;
  std::string resultFile_;
  size_t count_ = 0;
};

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

TEST(QuitMatchingWindow, EachWindowWhoseTitleBeginsWithTheNameGetsOneQuit) {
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
  ASSERT_TRUE(firstCopies.start(titlesOf(first)));
  ASSERT_TRUE(secondCopies.start(titlesOf(second)));
  EnumWindows(quitMatchingWindow, reinterpret_cast<LPARAM>(sampleConfig().displayName));
  expectQuits(first, firstCopies.finish());
  expectQuits(second, secondCopies.finish());
}

TEST(CloseRunningCopies, NoticeThenQuitBetweenTwoWaits) {
  const std::vector<TitleCase> cases = {{"Zelvan 7.0", 1}, {"Zelvan", 0}};
  RunningCopies copies;
  ASSERT_TRUE(copies.start(titlesOf(cases)));
  WatcherStep notice;
  notice.caption = kClosingCopiesCaption;
  char expectedText[512];
  ASSERT_TRUE(formatText(expectedText, sizeof expectedText, kClosingCopiesText, "Zelvan 7.0"));
  notice.text = expectedText;
  notice.icon = true;
  notice.buttons = {IDOK};
  DWORD returned = 0;
  const WatcherResult result = runWatched({notice}, [&returned]() {
    closeRunningCopies(sampleConfig().displayName);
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
