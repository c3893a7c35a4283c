// The sample product's real uninstaller, run as its own process in a folder
// laid out like an installation, its boxes answered from here: what it
// deletes, what it keeps, what it tells, what it sends to Program Manager
// (a recording server of this test's own) and the settings file.
//   uninstall_test SAMPLE_UNINSTALLER SECOND_UNINSTALLER BARE_ENGINE PAYLOAD_MANIFEST
//                  SECOND_PRODUCT_FOLDER
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "shell_test_support.h"
#include "tests/e2e/payload_list.h"
#include "tests/journal_lines.h"
#include "tests/support/box_reading.h"
#include "tests/support/disk.h"
#include "tests/support/window_search.h"
#include "tests/user_texts.h"
#include "tests/win32/running_copies.h"
#include "tests/win32/windows_test_support.h"

namespace {

std::string sampleUninstaller;  // Windows paths
std::string secondUninstaller;
std::string bareEngine;
std::string secondProduct;  // the second product's sources
PayloadList payload;

constexpr DWORD kBoxWaitMs = 30000;
constexpr DWORD kEndWaitMs = 60000;
constexpr DWORD kCleanupWaitMs = 30000;

std::string formatted(const char* format, const std::string& a, const std::string& b = "",
                      const std::string& c = "") {
  char buf[2048];
  EXPECT_EQ(formatText(buf, sizeof buf, format, a.c_str(), b.c_str(), c.c_str()), 1);
  return buf;
}

const std::string kDisplayName = kSampleProduct.displayName;
const std::string kCaption = formatted(kUninstallCaption, kDisplayName);

struct BoxStep {
  std::string caption;
  std::string text;
  int press;
  std::function<void()> beforePress;
};

struct ProgramRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::vector<std::string> faults;
};

// The first visible message box of process pid, or null.
HWND findBox(DWORD pid) {
  HWND windows[16];
  const int count = listVisibleWindows(pid, windows, 16);
  for (int i = 0; i < count; ++i) {
    char className[64];
    if (readClassName(windows[i], className, sizeof className) &&
        std::string(className) == "#32770") {
      return windows[i];
    }
  }
  return nullptr;
}

// Starts program in folder with arguments, answers its boxes by script and
// waits for its end.
ProgramRun runProgram(const std::string& program, const std::string& arguments,
                      const std::string& folder, const std::vector<BoxStep>& script) {
  ProgramRun run;
  std::string commandLine = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    run.faults.push_back("cannot start " + program);
    return run;
  }
  for (const BoxStep& step : script) {
    const DWORD deadline = GetTickCount() + kBoxWaitMs;
    HWND box = nullptr;
    while (box == nullptr && timeLeft(deadline) > 0) {
      box = findBox(process.dwProcessId);
      if (box == nullptr && WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    if (box == nullptr) {
      run.faults.push_back("no box \"" + step.caption + "\" came");
      break;
    }
    char caption[256];
    char text[2048];
    readCaption(box, caption, sizeof caption);
    readControlText(box, kMessageTextId, text, sizeof text);
    if (step.caption != caption) run.faults.push_back("caption \"" + std::string(caption) + "\"");
    if (step.text != text) {
      run.faults.push_back("box \"" + step.caption + "\" says \"" + text + "\", expected \"" +
                           step.text + "\"");
    }
    BoxControls controls;
    if (!readBoxControls(box, &controls) || !hasButton(controls, step.press)) {
      run.faults.push_back("box \"" + step.caption + "\" lacks the button to press");
    }
    if (step.beforePress) step.beforePress();
    pressButton(box, step.press);
    waitUntilInactive(box, GetTickCount() + kBoxWaitMs);
  }
  if (WaitForSingleObject(process.hProcess, kEndWaitMs) != WAIT_OBJECT_0) {
    HWND box = findBox(process.dwProcessId);
    char text[2048] = "";
    if (box != nullptr) readControlText(box, kMessageTextId, text, sizeof text);
    run.faults.push_back(std::string("did not end; box shown: ") + text);
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, kEndWaitMs);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

std::string faultsOf(const ProgramRun& run) {
  std::string all;
  for (const std::string& fault : run.faults) all += fault + "\n";
  return all;
}

// Polls until condition holds or the deadline passes; returns the last answer.
bool eventually(const std::function<bool()>& condition, DWORD waitMs = kCleanupWaitMs) {
  const DWORD deadline = GetTickCount() + waitMs;
  while (!condition()) {
    if (timeLeft(deadline) == 0) return condition();
    Sleep(50);
  }
  return true;
}

std::string tempPattern() {
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof temp, temp);
  return std::string(temp, length) + "remove-*.exe";
}

// The copy that deletes the program after its end deletes its own file as it
// ends itself: once that is gone, nothing of the uninstaller runs any more.
bool cleanupEnded() {
  return eventually([] { return !anyMatch(tempPattern()); });
}

class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(removeTree(kTestRoot));
    ASSERT_TRUE(makeFolder(kTestRoot));
    removeSettings();
    ASSERT_TRUE(progman_.start("PROGMAN"));
    install(sampleUninstaller);
    storeDataDir(folder_.c_str());
  }
  void TearDown() override {
    progman_.stop();
    removeTree(kTestRoot);
    removeSettings();
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, "quorlet2.ini");
    DeleteFileA((windowsDirectory() + "\\quorlet2.ini").c_str());
  }

  // The sample's payload as setup leaves it (the uninstaller deletes only
  // the bytes it installed), with uninstaller as qxuninst.exe.
  void install(const std::string& uninstaller) {
    for (int i = 0; i < payload.count; ++i) {
      const std::string path = inFolder(payload.files[i].payloadPath);
      const std::string parent = path.substr(0, path.find_last_of('\\'));
      ASSERT_TRUE(makeFolderPath(parent.c_str())) << parent;
      const bool self = std::string(payload.files[i].payloadPath) == "qxuninst.exe";
      const char* source = self ? uninstaller.c_str() : payload.files[i].sourcePath;
      ASSERT_TRUE(CopyFileA(source, path.c_str(), FALSE)) << path;
    }
  }

  static const char* sourceOf(const std::string& payloadPath) {
    for (int i = 0; i < payload.count; ++i) {
      if (payloadPath == payload.files[i].payloadPath) return payload.files[i].sourcePath;
    }
    return "";
  }

  std::string inFolder(const std::string& relative) const { return folder_ + "\\" + relative; }

  ProgramRun uninstall(const std::vector<BoxStep>& script) {
    return runProgram(inFolder("qxuninst.exe"), "", folder_, script);
  }

  static std::vector<BoxStep> answeredYes(const std::string& finalText) {
    return {{kCaption, formatted(kUninstallQuestion, kDisplayName), IDYES, nullptr},
            {kCaption, finalText, IDOK, nullptr}};
  }

  // The payload files still on disk, as relative paths.
  std::vector<std::string> payloadLeft() const {
    std::vector<std::string> left;
    for (int i = 0; i < payload.count; ++i) {
      if (pathExists(inFolder(payload.files[i].payloadPath))) {
        left.push_back(payload.files[i].payloadPath);
      }
    }
    return left;
  }

  std::vector<std::string> commandsSent() const {
    std::vector<std::string> texts;
    for (const RecordedExecute& execute : progman_.executes()) {
      texts.push_back(execute.bytes.substr(0, execute.bytes.find('\0')));
    }
    return texts;
  }

  const std::string folder_ = std::string(kTestRoot) + "\\Zelvan7";
  RecordingServer progman_;
};

const std::vector<std::string> kRemovalCommands = {
    "[DeleteGroup(Zelvan7)]", "[ShowGroup(Startup,5)]", "[DeleteItem(Zelvan7)]"};

TEST_F(UninstallTest, YesRemovesEverythingItInstalledAndItself) {
  const ProgramRun run = uninstall(answeredYes(formatted(kUninstallDoneText, kDisplayName)));
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 0u);
  // The program itself goes last, after its own end, and its folder with it.
  EXPECT_TRUE(cleanupEnded());
  EXPECT_FALSE(pathExists(folder_)) << "the folder stays";
  EXPECT_EQ(commandsSent(), kRemovalCommands);
  EXPECT_EQ(storedDataDir(), std::nullopt);
  EXPECT_FALSE(pathExists(settingsPath())) << "nothing else was in it";
}

TEST_F(UninstallTest, TheUsersOwnFilesStayAndTheMessageNamesTheirFolder) {
  ASSERT_EQ(writeTextFile(inFolder("notes.txt").c_str(), "mine"), 1);
  ASSERT_EQ(writeTextFile(inFolder("macros\\mine.rmc").c_str(), "mine too"), 1);
  WritePrivateProfileStringA("Display", "colours", "16", kSettingsFile);
  const ProgramRun run =
      uninstall(answeredYes(formatted(kUninstallFolderKeptText, kDisplayName, folder_)));
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(cleanupEnded());
  EXPECT_EQ(payloadLeft(), std::vector<std::string>{});
  EXPECT_TRUE(holdsText(inFolder("notes.txt").c_str(), "mine"));
  EXPECT_TRUE(holdsText(inFolder("macros\\mine.rmc").c_str(), "mine too"));
  EXPECT_EQ(countFilesBelow(folder_.c_str()), 2);
  EXPECT_EQ(storedDataDir(), std::nullopt);
  char value[16];
  GetPrivateProfileStringA("Display", "colours", "", value, sizeof value, kSettingsFile);
  EXPECT_STREQ(value, "16");

  // Once more, from a copy put back: it finds nothing of its own to delete
  // and leaves the user's files alone, and with no installation recorded it
  // says so and sends nothing.
  ASSERT_TRUE(CopyFileA(sampleUninstaller.c_str(), inFolder("qxuninst.exe").c_str(), FALSE));
  const ProgramRun again = uninstall(
      answeredYes(formatted(kUninstallNoneRecordedText, kDisplayName, kDisplayName, folder_)));
  EXPECT_EQ(faultsOf(again), "");
  EXPECT_EQ(again.exitCode, 0u);
  EXPECT_TRUE(cleanupEnded());
  EXPECT_FALSE(pathExists(inFolder("qxuninst.exe")));
  EXPECT_EQ(countFilesBelow(folder_.c_str()), 2);
  EXPECT_TRUE(holdsText(inFolder("notes.txt").c_str(), "mine"));
  EXPECT_EQ(commandsSent(), kRemovalCommands) << "the second run sent commands too";
}

TEST_F(UninstallTest, NoChangesNothing) {
  const ProgramRun run =
      uninstall({{kCaption, formatted(kUninstallQuestion, kDisplayName), IDNO, nullptr}});
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(static_cast<int>(payloadLeft().size()), payload.count);
  EXPECT_EQ(commandsSent(), std::vector<std::string>{});
  EXPECT_EQ(storedDataDir(), std::optional<std::string>(folder_));
  EXPECT_FALSE(anyMatch(tempPattern()));
}

// A setup run that was killed while it replaced this installation left its
// journal and the files it had set aside. The uninstaller puts the folder
// right before it plans: no side file stays to be taken for the user's, the
// journal goes, and the message says the folder holds only the user's file.
class CutSetupTest : public UninstallTest {
 protected:
  void removeAfterCutRun(bool done) {
    ASSERT_EQ(writeTextFile(inFolder("notes.txt").c_str(), "mine"), 1);
    // The run was installing this same version again: readme.txt and
    // acf.rmc were set aside (and put back, the uninstaller knows their
    // bytes), and so was the uninstaller that now runs from its new copy;
    // zvsched.exe was created anew.
    ASSERT_TRUE(CopyFileA(sourceOf("readme.txt"), inFolder("readme.txt.~setup1").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileA(sourceOf("macros\\acf.rmc"), inFolder("macros\\acf.rmc.~setup2").c_str(), FALSE));
    if (!done) {
      ASSERT_EQ(writeTextFile(inFolder("readme.txt").c_str(), "new, cut short"), 1);
    }
    ASSERT_EQ(writeTextFile(inFolder("qxuninst.exe.~setup1").c_str(), "earlier uninstaller"), 1);
    std::string journal = kJournalHeaderLine + journalLine("step 0 0 zvsched.exe") +
                          journalLine("step 0 1 readme.txt") +
                          journalLine("step 0 2 macros/acf.rmc") +
                          journalLine("step 0 1 qxuninst.exe");
    if (done) journal += journalLine("done");
    ASSERT_EQ(writeTextFile(inFolder("~qxsetup.jnl").c_str(), journal.c_str()), 1);
    const ProgramRun run =
        uninstall(answeredYes(formatted(kUninstallFolderKeptText, kDisplayName, folder_)));
    EXPECT_EQ(faultsOf(run), "");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(cleanupEnded());
    EXPECT_EQ(payloadLeft(), std::vector<std::string>{});
    EXPECT_TRUE(holdsText(inFolder("notes.txt").c_str(), "mine"));
    EXPECT_EQ(countFilesBelow(folder_.c_str()), 1) << "a side file or the journal stayed";
    EXPECT_EQ(commandsSent(), kRemovalCommands);
  }
};

TEST_F(CutSetupTest, BeforeEveryFileWasWritten) { removeAfterCutRun(false); }
TEST_F(CutSetupTest, AfterEveryFileWasWritten) { removeAfterCutRun(true); }

TEST_F(UninstallTest, ALockedFileIsKeptAndNamedEverythingElseGoes) {
  const std::string locked = inFolder("zelvang.exe");
  HANDLE hold = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  const ProgramRun run = uninstall(
      answeredYes(formatted(kUninstallFilesKeptText, kDisplayName, "zelvang.exe\r\n", folder_)));
  CloseHandle(hold);
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_TRUE(cleanupEnded());
  EXPECT_EQ(payloadLeft(), std::vector<std::string>{"zelvang.exe"});
  EXPECT_TRUE(sameContent(locked.c_str(), sourceOf("zelvang.exe")));
  EXPECT_EQ(commandsSent(), kRemovalCommands);
  EXPECT_EQ(storedDataDir(), std::nullopt);
}

// The product's program, run from the folder, holds a window titled like the
// product: the uninstaller waits for it. The test's window program stands in
// for zelvang.exe, so once closed that file is no longer the installed one
// and is kept as changed; everything else goes.
TEST_F(UninstallTest, ARunningCopyIsWaitedForUntilTheUserCancelsOrClosesIt) {
  ASSERT_TRUE(placeWindowHelper(inFolder("zelvang.exe")));
  RunningCopies copy;
  ASSERT_TRUE(copy.start(inFolder("zelvang.exe"), {"Zelvan 7.0 - weekly report"}));
  const BoxStep question{kCaption, formatted(kUninstallQuestion, kDisplayName), IDYES, nullptr};
  const std::string closeText =
      formatted(kUninstallCloseFirstText, kDisplayName, kDisplayName, kDisplayName);
  const ProgramRun cancelled =
      uninstall({question, {kCloseFirstCaption, closeText, IDCANCEL, nullptr}});
  EXPECT_EQ(faultsOf(cancelled), "");
  EXPECT_EQ(cancelled.exitCode, 2u);
  EXPECT_EQ(static_cast<int>(payloadLeft().size()), payload.count);
  EXPECT_EQ(commandsSent(), std::vector<std::string>{});

  // OK while it still runs asks again; once it is closed, OK goes on.
  std::vector<int> quits;
  const ProgramRun closed = uninstall(
      {question,
       {kCloseFirstCaption, closeText, IDOK, nullptr},
       {kCloseFirstCaption, closeText, IDOK, [&] { quits = copy.finish(); }},
       {kCaption, formatted(kUninstallChangedKeptText, kDisplayName, "zelvang.exe\r\n", folder_),
        IDOK, nullptr}});
  EXPECT_EQ(faultsOf(closed), "");
  EXPECT_EQ(closed.exitCode, 1u);
  // Warned about, never asked to quit.
  EXPECT_EQ(quits, std::vector<int>{0});
  EXPECT_TRUE(cleanupEnded());
  EXPECT_EQ(payloadLeft(), std::vector<std::string>{"zelvang.exe"});
  EXPECT_EQ(commandsSent(), kRemovalCommands);
}

// A program of the folder running under a title that is not the product's
// (a copy of a text editor installed with it shows "Untitled - Notepad") is
// found by its process: the uninstaller warns, removes nothing while it
// runs, and goes on once it has ended. The window program stands in for
// zelvang.exe, so that file is kept as changed.
TEST_F(UninstallTest, AProgramOfTheFolderUnderAnotherTitleIsWaitedFor) {
  ASSERT_TRUE(placeWindowHelper(inFolder("zelvang.exe")));
  RunningCopies copy;
  ASSERT_TRUE(copy.start(inFolder("zelvang.exe"), {"Untitled - Notepad"}));
  const BoxStep question{kCaption, formatted(kUninstallQuestion, kDisplayName), IDYES, nullptr};
  const std::string closeText =
      formatted(kUninstallCloseFirstText, kDisplayName, kDisplayName, kDisplayName);
  const ProgramRun cancelled =
      uninstall({question, {kCloseFirstCaption, closeText, IDCANCEL, nullptr}});
  EXPECT_EQ(faultsOf(cancelled), "");
  EXPECT_EQ(cancelled.exitCode, 2u);
  EXPECT_EQ(static_cast<int>(payloadLeft().size()), payload.count);
  EXPECT_EQ(commandsSent(), std::vector<std::string>{});

  std::vector<int> quits;
  const ProgramRun closed = uninstall(
      {question,
       {kCloseFirstCaption, closeText, IDOK, [&] { quits = copy.finish(); }},
       {kCaption, formatted(kUninstallChangedKeptText, kDisplayName, "zelvang.exe\r\n", folder_),
        IDOK, nullptr}});
  EXPECT_EQ(faultsOf(closed), "");
  EXPECT_EQ(closed.exitCode, 1u);
  EXPECT_EQ(quits, std::vector<int>{0}) << "it was asked to quit";
  EXPECT_TRUE(cleanupEnded());
  EXPECT_EQ(payloadLeft(), std::vector<std::string>{"zelvang.exe"});
}

// A folder moved deeper than setup would have put it: some of its files
// have full paths longer than the 259 characters the file functions take,
// so they cannot even be looked at. They are kept and named, and the run
// ends with exit 1, never with "was removed" over files left behind.
TEST_F(UninstallTest, FilesBeyondThePathLimitAreKeptAndNamed) {
  const std::string deep = std::string(kTestRoot) + "\\" + std::string(224, 'z');
  ASSERT_EQ(deep.size(), 240u);
  ASSERT_TRUE(makeFolder(deep));
  // Laid out through paths relative to the folder, which stay short.
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof saved, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
  std::string keptList;
  std::vector<std::string> beyond;
  for (int i = 0; i < payload.count; ++i) {
    const std::string relative = payload.files[i].payloadPath;
    const size_t slash = relative.find_last_of('\\');
    if (slash != std::string::npos) CreateDirectoryA(relative.substr(0, slash).c_str(), nullptr);
    const bool self = relative == "qxuninst.exe";
    EXPECT_TRUE(CopyFileA(self ? sampleUninstaller.c_str() : payload.files[i].sourcePath,
                          relative.c_str(), FALSE))
        << relative;
    if (deep.size() + 1 + relative.size() > 259) {
      beyond.push_back(relative);
      keptList += relative + "\r\n";
    }
  }
  ASSERT_FALSE(beyond.empty());
  SetCurrentDirectoryA(saved);
  storeDataDir(deep.c_str());
  const ProgramRun run =
      runProgram(deep + "\\qxuninst.exe", "", std::string(kTestRoot),
                 answeredYes(formatted(kUninstallFilesKeptText, kDisplayName, keptList, deep)));
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_TRUE(cleanupEnded());
  ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
  for (const std::string& relative : beyond) {
    EXPECT_NE(GetFileAttributesA(relative.c_str()), INVALID_FILE_ATTRIBUTES) << relative;
    DeleteFileA(relative.c_str());
  }
  SetCurrentDirectoryA(saved);
}

// Another program's window titled like the product (a text editor showing
// "Zelvan 7.0 notes.txt") is no running copy: nothing waits for it.
TEST_F(UninstallTest, AnotherProgramsWindowTitledLikeTheProductIsNoRunningCopy) {
  RunningCopies editor;
  ASSERT_TRUE(editor.start(windowHelperPath(), {"Zelvan 7.0 notes.txt", "Zelvan 7.0"}));
  const ProgramRun run = uninstall(answeredYes(formatted(kUninstallDoneText, kDisplayName)));
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(cleanupEnded());
  EXPECT_FALSE(pathExists(folder_));
  EXPECT_FALSE(editor.endsWithin(0));
  EXPECT_EQ(editor.finish(), (std::vector<int>{0, 0}));
}

// A second run of the uninstaller shows "Zelvan 7.0 Uninstall" too; its box
// is no running copy of the product.
TEST_F(UninstallTest, AnotherRunOfTheUninstallerIsNoRunningCopy) {
  const std::string program = inFolder("qxuninst.exe");
  std::string commandLine = "\"" + program + "\"";
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION other = {};
  ASSERT_TRUE(CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             folder_.c_str(), &startup, &other));
  HWND otherBox = nullptr;
  EXPECT_TRUE(
      eventually([&] { return (otherBox = findBox(other.dwProcessId)) != nullptr; }, kBoxWaitMs));
  // The other run says No before this one's last box is answered, so that
  // nothing of it is running when this one's file is removed.
  DWORD otherExit = 0xFFFFFFFF;
  const ProgramRun run =
      uninstall({{kCaption, formatted(kUninstallQuestion, kDisplayName), IDYES, nullptr},
                 {kCaption, formatted(kUninstallDoneText, kDisplayName), IDOK, [&] {
                    if (otherBox != nullptr) pressButton(otherBox, IDNO);
                    WaitForSingleObject(other.hProcess, kEndWaitMs);
                    GetExitCodeProcess(other.hProcess, &otherExit);
                  }}});
  if (WaitForSingleObject(other.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(other.hProcess, 99);
    WaitForSingleObject(other.hProcess, kEndWaitMs);
  }
  CloseHandle(other.hThread);
  CloseHandle(other.hProcess);
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(otherExit, 2u) << "the other run did not end on No";
  EXPECT_TRUE(cleanupEnded());
  EXPECT_FALSE(pathExists(folder_));
}

// After the folder was moved, the remembered folder is another one's, even
// though nothing is there any more: the program's unchanged files go from
// where it is now, and the recorded installation keeps its shell entries and
// settings (whichever installation they now serve), exit 1.
TEST_F(UninstallTest, AMovedFolderIsEmptiedAndTheRecordedOneKeepsItsEntries) {
  const std::string old = std::string(kTestRoot) + "\\Zelvan7-old";
  storeDataDir(old.c_str());
  char text[2048];
  ASSERT_EQ(formatText(text, sizeof text, kUninstallElsewhereText, kDisplayName.c_str(),
                       old.c_str(), kDisplayName.c_str(), folder_.c_str()),
            1);
  const ProgramRun run = uninstall(answeredYes(text));
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_TRUE(cleanupEnded());
  EXPECT_FALSE(pathExists(folder_));
  EXPECT_EQ(storedDataDir(), std::optional<std::string>(old));
  EXPECT_EQ(commandsSent(), std::vector<std::string>{});
}

// A product that closes running copies itself (askUserToClose off) and
// never offered a Startup item.
TEST_F(UninstallTest, TheSecondProductClosesItsRunningCopyAndLeavesStartupAlone) {
  const std::string folder = std::string(kTestRoot) + "\\Quorlet2";
  // Installed path, and its source (second_product_uninstall.list).
  const char* const files[][2] = {{"quorletw.exe", "readme.txt"},
                                  {"readme.txt", "readme.txt"},
                                  {"data\\notes.txt", "data\\notes.txt"},
                                  {"data\\empty.dat", "data\\empty.dat"}};
  ASSERT_TRUE(makeFolderPath((folder + "\\data").c_str()));
  for (const auto& file : files) {
    ASSERT_TRUE(CopyFileA((secondProduct + "\\" + file[1]).c_str(),
                          (folder + "\\" + file[0]).c_str(), FALSE))
        << file[0];
  }
  ASSERT_TRUE(CopyFileA(secondUninstaller.c_str(), (folder + "\\qxuninst.exe").c_str(), FALSE));
  WritePrivateProfileStringA("Options", "dataDir", folder.c_str(), "quorlet2.ini");
  // The product's program, running from the folder, and a text editor
  // elsewhere showing a file named like the product.
  ASSERT_TRUE(placeWindowHelper(folder + "\\quorletw.exe"));
  RunningCopies copy, editor;
  ASSERT_TRUE(copy.start(folder + "\\quorletw.exe", {"Quorlet 2.1"}, true));
  ASSERT_TRUE(editor.start(windowHelperPath(), {"Quorlet 2.1 notes.txt"}, true));
  const std::string name = "Quorlet 2.1";
  const std::string caption = formatted(kUninstallCaption, name);
  const ProgramRun run =
      runProgram(folder + "\\qxuninst.exe", "", folder,
                 {{caption, formatted(kUninstallQuestion, name), IDYES, nullptr},
                  {kClosingCopiesCaption, formatted(kClosingCopiesText, name), IDOK, nullptr},
                  // The window program stands in for quorletw.exe, so that
                  // file is not the installed one and stays.
                  {caption, formatted(kUninstallChangedKeptText, name, "quorletw.exe\r\n", folder),
                   IDOK, nullptr}});
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_TRUE(copy.endsWithin(kBoxWaitMs)) << "the running copy was not asked to quit";
  EXPECT_EQ(copy.finish(), std::vector<int>{1});
  EXPECT_FALSE(editor.endsWithin(0)) << "the editor was asked to quit";
  EXPECT_EQ(editor.finish(), std::vector<int>{0});
  EXPECT_TRUE(cleanupEnded());
  EXPECT_TRUE(pathExists((folder + "\\quorletw.exe").c_str()));
  EXPECT_FALSE(pathExists((folder + "\\readme.txt").c_str()));
  EXPECT_EQ(commandsSent(), std::vector<std::string>{"[DeleteGroup(Quorlet2)]"});
  char value[MAX_PATH];
  EXPECT_EQ(GetPrivateProfileStringA("Options", "dataDir", "(absent)", value, sizeof value,
                                     "quorlet2.ini"),
            8u);
  EXPECT_STREQ(value, "(absent)");
  // The sample's settings are another product's: untouched.
  EXPECT_EQ(storedDataDir(), std::optional<std::string>(folder_));
}

TEST_F(UninstallTest, WithoutAPayloadItSaysSoAndTouchesNothing) {
  ASSERT_TRUE(CopyFileA(bareEngine.c_str(), inFolder("qxuninst.exe").c_str(), FALSE));
  const ProgramRun run = uninstall(
      {{kUninstallDamagedCaption, formatted(kUninstallDamagedText, "it holds no product to remove"),
        IDOK, nullptr}});
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(static_cast<int>(payloadLeft().size()), payload.count);
  EXPECT_EQ(commandsSent(), std::vector<std::string>{});
  EXPECT_EQ(storedDataDir(), std::optional<std::string>(folder_));
}

// One bit of a path in the uninstaller's own tables ("readme.txt" becomes
// "readmd.txt"), as a damaged copy would carry it: the uninstaller reads its
// section through the parser setup uses, which refuses it by its checksum
// before a single file is touched.
TEST_F(UninstallTest, OneFlippedBitInItsTablesRemovesNothing) {
  std::ifstream in(sampleUninstaller, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string name("\0readme.txt\0", 12);
  const size_t at = bytes.find(name);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(name, at + 1), std::string::npos);
  bytes[at + 1 + 5] ^= 0x01;
  {
    std::ofstream out(inFolder("qxuninst.exe"), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  const ProgramRun run =
      uninstall({{kUninstallDamagedCaption,
                  formatted(kUninstallDamagedText, "its checksum does not match its contents"),
                  IDOK, nullptr}});
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(static_cast<int>(payloadLeft().size()), payload.count);
  EXPECT_EQ(commandsSent(), std::vector<std::string>{});
  EXPECT_EQ(storedDataDir(), std::optional<std::string>(folder_));
}

// The cleanup option is a command line anyone can type: it deletes only a
// file that is the very program, and a folder only after that and only empty.
TEST_F(UninstallTest, ACraftedCleanupCommandLineDeletesNothingElse) {
  const std::string program = inFolder("qxuninst.exe");
  // A process that has ended already, so nothing is waited for.
  const ProgramRun refused = runProgram(program, "--remove-original", folder_, {});
  EXPECT_EQ(refused.exitCode, 1u);
  const std::string victim = std::string(kTestRoot) + "\\victim";
  ASSERT_TRUE(makeFolderPath((victim + "\\macros").c_str()));
  ASSERT_EQ(writeTextFile((victim + "\\qxuninst.exe").c_str(), "not the program"), 1);
  const std::string ended = std::to_string(GetCurrentProcessId() + 100000);
  for (const std::string& target :
       {victim + "\\qxuninst.exe", inFolder("readme.txt"), victim + "\\macros", folder_,
        std::string("relative\\qxuninst.exe")}) {
    const ProgramRun run = runProgram(program, "--remove-original " + ended + " \"" + target + "\"",
                                      std::string(kTestRoot), {});
    EXPECT_EQ(faultsOf(run), "") << target;
    EXPECT_EQ(run.exitCode, 1u) << target;
  }
  EXPECT_TRUE(holdsText((victim + "\\qxuninst.exe").c_str(), "not the program"));
  EXPECT_TRUE(isFolder((victim + "\\macros").c_str()));
  EXPECT_EQ(static_cast<int>(payloadLeft().size()), payload.count);
  EXPECT_EQ(commandsSent(), std::vector<std::string>{});
}

// The installed-programs entry of the sample under root, as setup writes it.
const char kEntryKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelvan7";

bool writeEntry(HKEY root, const std::string& location) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, kEntryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool written =
      RegSetValueExA(key, "InstallLocation", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(location.c_str()),
                     static_cast<DWORD>(location.size() + 1)) == ERROR_SUCCESS &&
      RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Zelvan 7.0"),
                     11) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

bool entryExists(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, kEntryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Runs program with arguments and no answers at all: any window it shows,
// even for a moment, is a fault.
ProgramRun runSilently(const std::string& program, const std::string& arguments,
                       const std::string& folder) {
  ProgramRun run;
  std::string commandLine = "\"" + program + "\" " + arguments;
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    run.faults.push_back("cannot start " + program);
    return run;
  }
  const DWORD deadline = GetTickCount() + kEndWaitMs;
  bool ended = false;
  while (!ended && timeLeft(deadline) > 0) {
    ended = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
    HWND windows[4];
    if (listVisibleWindows(process.dwProcessId, windows, 4) > 0) {
      char caption[256];
      readCaption(windows[0], caption, sizeof caption);
      run.faults.push_back(std::string("a window came up: \"") + caption + "\"");
      break;
    }
  }
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
    if (run.faults.empty()) run.faults.push_back("did not end");
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, kEndWaitMs);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

// /S: no question, no notice, no closing message; the running copy is
// closed as setup /S closes it; and of the two installed-programs entries
// only the one whose InstallLocation is this folder goes, as the settings
// value's rule has it.
TEST_F(UninstallTest, SlashSRemovesWithoutAnyWindowAndOnlyTheEntryOfItsOwnFolder) {
  const std::string elsewhere = std::string(kTestRoot) + "\\Zelvan7-elsewhere";
  ASSERT_TRUE(writeEntry(HKEY_LOCAL_MACHINE, folder_ + "\\."));
  ASSERT_TRUE(writeEntry(HKEY_CURRENT_USER, elsewhere));
  // A program of the product's running from its folder (under a name of no
  // payload file, so that every payload file is still as installed), and
  // another program's window titled like it.
  const std::string running = inFolder("tools\\running-copy.exe");
  ASSERT_TRUE(placeWindowHelper(running));
  RunningCopies copy, editor;
  ASSERT_TRUE(copy.start(running, {"Zelvan 7.0 - weekly report"}, true));
  ASSERT_TRUE(editor.start(windowHelperPath(), {"Zelvan 7.0 notes.txt"}, true));
  const ProgramRun run = runSilently(inFolder("qxuninst.exe"), "/S", folder_);
  EXPECT_EQ(faultsOf(run), "");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(copy.endsWithin(kBoxWaitMs)) << "the running copy was not asked to quit";
  EXPECT_EQ(copy.finish(), std::vector<int>{1});
  EXPECT_FALSE(editor.endsWithin(0)) << "the editor was asked to quit";
  EXPECT_EQ(editor.finish(), std::vector<int>{0});
  EXPECT_TRUE(cleanupEnded());
  EXPECT_EQ(payloadLeft(), std::vector<std::string>{});
  EXPECT_EQ(countFilesBelow(folder_.c_str()), 1) << "more than the running program was kept";
  EXPECT_EQ(commandsSent(), kRemovalCommands);
  EXPECT_EQ(storedDataDir(), std::nullopt);
  EXPECT_FALSE(entryExists(HKEY_LOCAL_MACHINE)) << "the entry of this folder stays";
  EXPECT_TRUE(entryExists(HKEY_CURRENT_USER)) << "another folder's entry went";
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
  RegDeleteKeyA(HKEY_CURRENT_USER, kEntryKey);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  char path[4][520];
  if (argc != 6 || !toWindowsPath(path[0], sizeof path[0], argv[1]) ||
      !toWindowsPath(path[1], sizeof path[1], argv[2]) ||
      !toWindowsPath(path[2], sizeof path[2], argv[3]) || !readPayloadList(argv[4], &payload) ||
      !toWindowsPath(path[3], sizeof path[3], argv[5])) {
    std::printf(
        "usage: uninstall_test SAMPLE_UNINSTALLER SECOND_UNINSTALLER BARE_ENGINE "
        "PAYLOAD_MANIFEST SECOND_PRODUCT_FOLDER\n");
    return 2;
  }
  sampleUninstaller = path[0];
  secondUninstaller = path[1];
  bareEngine = path[2];
  secondProduct = path[3];
  return RUN_ALL_TESTS();
}
