// "Choose a Folder" and its warnings under Wine, driven as a user would by
// the watcher: what is shown, what each answer leads to, and that nothing
// outside C:\zelvan7-test is created.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "common/text_sizes.h"
#include "destination/destination.h"
#include "tests/sample_product.h"
#include "tests/user_texts.h"
#include "tests/win32/windows_test_support.h"
#include "tests/win32/windows_watcher.h"

namespace {

const char kProgramFilesFolder[] = "C:\\Program Files\\Zelvan7";
const char kHomeDefault[] = "C:\\Zelvan7";
constexpr int kBrowseButton = 1098;

WatcherStep folderDialog(int press, const char* parent = nullptr, const char* name = nullptr) {
  WatcherStep step;
  step.caption = kFolderDialogCaption;
  step.press = press;
  step.setParent = parent;
  step.setName = name;
  return step;
}

WatcherStep box(const char* caption, const char* text, bool icon, std::vector<int> buttons,
                bool ownedByDialog, int press) {
  WatcherStep step;
  step.caption = caption;
  step.text = text;
  step.icon = icon;
  step.buttons = std::move(buttons);
  step.ownedByDialog = ownedByDialog;
  step.press = press;
  return step;
}

WatcherStep warning(const char* caption, const char* text, bool ownedByDialog) {
  return box(caption, text, true, {IDOK}, ownedByDialog, IDOK);
}

WatcherStep existingFolderQuestion(int press) {
  return box(kExistingFolderCaption, kExistingFolderText, false, {IDYES, IDNO}, true, press);
}

WatcherStep shuttingDown() { return warning(kShuttingDownCaption, kShuttingDownText, false); }
WatcherStep cannotCreate() {
  return warning(kCannotCreateFolderCaption, kCannotCreateFolderText, true);
}
WatcherStep windowsFolder() { return warning(kWindowsFolderCaption, kWindowsFolderText, false); }
WatcherStep cannotAccess() { return warning(kCannotAccessCaption, kCannotAccessText, false); }
// The message suggests the sample's group name as a folder name.
WatcherStep notAFolder() {
  char text[kPathBufferSize];
  formatText(text, sizeof text, kNotAFolderText, kSampleProduct.groupName);  // "" fails the step
  return warning(kNotAFolderCaption, text, true);
}

struct Outcome {
  int result = -1;
  std::string folder;  // what the call left in the caller's buffer
  WatcherResult watched;
};

Outcome choose(const std::vector<WatcherStep>& script, HWND owner,
               const char* longestPath = nullptr) {
  Outcome outcome;
  char folder[kPathBufferSize] = "";
  outcome.watched = runWatched(script, [&]() {
    outcome.result = chooseDestination(GetModuleHandleA(nullptr), owner, kSampleProduct, folder,
                                       sizeof folder, longestPath);
  });
  outcome.folder = folder;
  return outcome;
}

// Every window seen matches its step, in order, and nothing else showed.
void expectPlayed(const std::vector<WatcherStep>& script, const Outcome& outcome, HWND owner,
                  const std::string& label) {
  for (const std::string& fault : outcome.watched.faults) ADD_FAILURE() << label << ": " << fault;
  HWND dialog = nullptr;
  for (size_t i = 0; i < outcome.watched.seen.size() && i < script.size(); ++i) {
    const WatcherSeen& seen = outcome.watched.seen[i];
    if (seen.caption == kFolderDialogCaption) dialog = seen.window;
    EXPECT_EQ(compareSeen(script[i], seen, owner, dialog), "") << label << ", step " << i;
  }
  EXPECT_EQ(outcome.watched.seen.size(), script.size()) << label;
}

class DestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDirectory_ = currentDirectory();
    removeSettings();
    ASSERT_TRUE(removeTree(kTestRoot));
    ASSERT_TRUE(makeFolder(kTestRoot));
    ASSERT_FALSE(pathExists(kProgramFilesFolder)) << "left behind by another test";
    ASSERT_FALSE(pathExists(kHomeDefault)) << "left behind by another test";
    // A path without drive letter resolves against the current drive.
    SetCurrentDirectoryA("C:\\");
    setVariable("HOMEDRIVE", std::nullopt);
    setVariable("HOMEPATH", std::nullopt);
  }

  void TearDown() override {
    SetCurrentDirectoryA(savedDirectory_.c_str());
    removeSettings();
    EXPECT_TRUE(removeTree(kTestRoot));
    EXPECT_TRUE(removeTree(kProgramFilesFolder));
    EXPECT_FALSE(pathExists(kHomeDefault)) << "a folder was created without being accepted";
    removeTree(kHomeDefault);
    if (owner_ != nullptr) DestroyWindow(owner_);
  }

  // A plain top-level window standing in for an owner, so that the test can
  // tell the call's owner from no owner at all.
  HWND owner() {
    if (owner_ == nullptr) {
      owner_ = CreateWindowExA(0, "Static", "owner of the folder choice",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    return owner_;
  }

 private:
  std::string savedDirectory_;
  HWND owner_ = nullptr;
};

// The proposal as this machine answers it: the stored value from the real
// profile file, the Program Files folder on disk and the home variables of
// the process, then the checks of the proposed folder. (Which folder is
// proposed for which answers is the native proposal table's business.) Each
// case either accepts a folder without a window, or opens the dialog with the
// given edits (then cancelled).
struct ProposalCase {
  const char* label;
  std::optional<std::string> homeDrive;
  std::optional<std::string> homePath;
  std::optional<std::string> stored;
  std::vector<std::string> folders;  // made before the call
  std::string accepted;              // empty: the dialog opens
  std::string acceptedDirectory;     // the current directory after acceptance
  std::string parent;                // the dialog's edits
  std::string name;
};

TEST_F(DestinationTest, TheProposalDecidesWhetherTheDialogOpens) {
  const std::string stored1023 = std::string(kTestRoot) + "\\" + std::string(1023 - 16, 'a');
  const std::string stored1100 = std::string(kTestRoot) + "\\" + std::string(1100 - 16, 'a');
  char shortName[MAX_PATH];
  const DWORD shortLength = GetShortPathNameA("C:\\Program Files", shortName, sizeof shortName);
  ASSERT_TRUE(shortLength > 0 && shortLength < sizeof shortName);
  const std::string shortProgramFiles = shortName;
  const std::vector<ProposalCase> cases = {
      {"stored existing folder",
       {},
       {},
       std::string("C:\\zelvan7-test\\stored"),
       {"C:\\zelvan7-test\\stored"},
       "C:\\zelvan7-test\\stored",
       "c:\\zelvan7-test\\stored",
       "",
       ""},
      {"existing home folder",
       std::string("C:"),
       std::string("\\zelvan7-test\\"),
       {},
       {"C:\\zelvan7-test\\Zelvan7"},
       "C:\\zelvan7-test\\Zelvan7",
       "c:\\zelvan7-test\\zelvan7",
       "",
       ""},
      // A stored folder is kept as the full path of the folder entered.
      {"stored value with dots",
       {},
       {},
       std::string("C:\\zelvan7-test\\x\\..\\stored\\."),
       {"C:\\zelvan7-test\\stored"},
       "C:\\zelvan7-test\\stored",
       "c:\\zelvan7-test\\stored",
       "",
       ""},
      {"stored short name",
       {},
       {},
       shortProgramFiles + "\\Zelvan7",
       {kProgramFilesFolder},
       kProgramFilesFolder,
       "c:\\program files\\zelvan7",
       "",
       ""},
      // Not full paths: each would resolve against the folder setup was
      // started in (here C:\, where each of them exists), so none is
      // entered; the dialog shows them as stored, leading "\\" reduced to one.
      {"stored value relative to the drive root",
       {},
       {},
       std::string("\\\\zelvan7-test//stored"),
       {"C:\\zelvan7-test\\stored"},
       "",
       "",
       "\\zelvan7-test",
       "stored"},
      {"stored relative value",
       {},
       {},
       std::string("zelvan7-test\\stored"),
       {"C:\\zelvan7-test\\stored"},
       "",
       "",
       "zelvan7-test",
       "stored"},
      {"stored value relative to a drive",
       {},
       {},
       std::string("C:zelvan7-test"),
       {},
       "",
       "",
       "C:zelvan7-test",
       ""},
      {"existing Program Files folder",
       std::string("C:"),
       std::string("\\zelvan7-test"),
       {},
       {kProgramFilesFolder},
       kProgramFilesFolder,
       "c:\\program files\\zelvan7",
       "",
       ""},
      {"stored value beats Program Files",
       {},
       {},
       std::string("C:\\zelvan7-test\\missing"),
       {kProgramFilesFolder},
       "",
       "",
       "C:\\zelvan7-test",
       "missing"},
      // The dialog shows the longest folder that can be stored, whole.
      {"stored value of 1023 characters",
       {},
       {},
       stored1023,
       {},
       "",
       "",
       kTestRoot,
       std::string(1023 - 16, 'a')},
      // Too long to be read whole: refused, and the user asked from the default.
      {"stored value of 1100 characters", {}, {}, stored1100, {}, "", "", "C:", "Zelvan7"},
      // A home folder that does not fit is no proposal; never a cut one.
      {"HOMEPATH too long to read",
       std::string("C:"),
       "\\" + std::string(5000, 'h'),
       {},
       {},
       "",
       "",
       "",
       ""},
  };
  for (const ProposalCase& c : cases) {
    SCOPED_TRACE(c.label);
    setVariable("HOMEDRIVE", c.homeDrive);
    setVariable("HOMEPATH", c.homePath);
    if (c.stored) storeDataDir(c.stored->c_str());
    for (const std::string& folder : c.folders) ASSERT_TRUE(makeFolder(folder)) << folder;
    const auto settingsBefore = readWholeFile(settingsPath());
    SetCurrentDirectoryA("C:\\");

    std::vector<WatcherStep> script;
    if (c.accepted.empty()) script = {folderDialog(IDCANCEL), shuttingDown()};
    const Outcome outcome = choose(script, nullptr);
    expectPlayed(script, outcome, nullptr, c.label);

    if (c.accepted.empty()) {
      EXPECT_EQ(outcome.result, 0);
      ASSERT_FALSE(outcome.watched.seen.empty());
      EXPECT_EQ(outcome.watched.seen[0].parent, c.parent);
      EXPECT_EQ(outcome.watched.seen[0].name, c.name);
      EXPECT_TRUE(outcome.watched.seen[0].focusOnOk);
      // Cancelling leaves the settings file as it was.
      SetCurrentDirectoryA("C:\\");
      WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSettingsFile);
      EXPECT_EQ(readWholeFile(settingsPath()), settingsBefore);
    } else {
      EXPECT_EQ(outcome.result, 1);
      EXPECT_EQ(outcome.folder, c.accepted);
      EXPECT_EQ(storedDataDir(), std::optional<std::string>(c.accepted));
      EXPECT_EQ(lowerCase(currentDirectory()), c.acceptedDirectory);
    }

    SetCurrentDirectoryA("C:\\");
    removeSettings();
    for (const std::string& folder : c.folders) removeTree(folder);
  }
}

// The dialog driven like a user. The proposal is C:\zelvan7-test\Zelvan7,
// which does not exist, so every case starts in the dialog.
struct DialogCase {
  const char* label;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::vector<WatcherStep> script;
  std::string accepted;             // empty: cancelled in the end
  std::vector<std::string> absent;  // patterns that must match nothing afterwards
};

TEST_F(DestinationTest, TheDialogAcceptsOnlyAUsableFolder) {
  const std::string longName(300, 'n');
  const std::string longParent = "C:\\zelvan7-test\\" + std::string(284, 'p');
  const std::string vanishing = "C:\\zelvan7-test\\vanishing";
  WatcherStep vanishingYes = existingFolderQuestion(IDYES);
  // Between the question and the answer a file takes the folder's place.
  vanishingYes.beforePress = [vanishing]() {
    RemoveDirectoryA(vanishing.c_str());
    makeFile(vanishing);
  };
  const std::vector<DialogCase> cases = {
      {"new folder", {}, {}, {folderDialog(IDOK)}, "C:\\zelvan7-test\\Zelvan7", {}},
      {"slashes in the parent",
       {},
       {},
       {folderDialog(IDOK, "C:/zelvan7-test/", "slashed")},
       "C:\\zelvan7-test\\slashed",
       {}},
      {"existing folder, Yes",
       {"C:\\zelvan7-test\\existing"},
       {},
       {folderDialog(IDOK, nullptr, "existing"), existingFolderQuestion(IDYES)},
       "C:\\zelvan7-test\\existing",
       {}},
      {"existing folder, No",
       {"C:\\zelvan7-test\\existing"},
       {},
       {folderDialog(IDOK, nullptr, "existing"), existingFolderQuestion(IDNO),
        folderDialog(IDCANCEL), shuttingDown()},
       "",
       {}},
      {"a file",
       {},
       {"C:\\zelvan7-test\\afile"},
       {folderDialog(IDOK, nullptr, "afile"), notAFolder(), folderDialog(IDCANCEL), shuttingDown()},
       "",
       {}},
      {"missing parent",
       {},
       {},
       {folderDialog(IDOK, "C:\\zelvan7-test\\missing", "child"), cannotCreate(),
        folderDialog(IDCANCEL), shuttingDown()},
       "",
       {"C:\\zelvan7-test\\missing"}},
      {"folder name too long",
       {},
       {},
       {folderDialog(IDOK, nullptr, longName.c_str()), cannotCreate(), folderDialog(IDCANCEL),
        shuttingDown()},
       "",
       {"C:\\zelvan7-test\\n*"}},
      {"parent folder too long",
       {},
       {},
       {folderDialog(IDOK, longParent.c_str(), "x"), cannotCreate(), folderDialog(IDCANCEL),
        shuttingDown()},
       "",
       {"C:\\zelvan7-test\\p*"}},
      {"cancel",
       {},
       {},
       {folderDialog(IDCANCEL), shuttingDown()},
       "",
       {"C:\\zelvan7-test\\Zelvan7"}},
      {"dots in the parent",
       {},
       {},
       {folderDialog(IDOK, "C:\\zelvan7-test\\sub\\..", "dotted")},
       "C:\\zelvan7-test\\dotted",
       {"C:\\zelvan7-test\\sub"}},
      // Without a full Parent Folder the folder would land wherever setup
      // was started (C:\ here): refused, and nothing is made.
      {"empty parent and name",
       {},
       {},
       {folderDialog(IDOK, "", ""), cannotCreate(), folderDialog(IDCANCEL), shuttingDown()},
       "",
       {}},
      {"empty parent",
       {},
       {},
       {folderDialog(IDOK, "", "zelvan7-test\\rooted"), cannotCreate(), folderDialog(IDCANCEL),
        shuttingDown()},
       "",
       {"C:\\zelvan7-test\\rooted"}},
      {"relative parent",
       {},
       {},
       {folderDialog(IDOK, "zelvan7-test", "relative"), cannotCreate(), folderDialog(IDCANCEL),
        shuttingDown()},
       "",
       {"C:\\zelvan7-test\\relative"}},
      {"windows directory",
       {},
       {},
       {folderDialog(IDOK, "C:\\", "windows"), existingFolderQuestion(IDYES), windowsFolder(),
        folderDialog(IDCANCEL), shuttingDown()},
       "",
       {}},
      {"windows directory through ..",
       {},
       {},
       {folderDialog(IDOK, "C:\\users\\..", "windows"), existingFolderQuestion(IDYES),
        windowsFolder(), folderDialog(IDCANCEL), shuttingDown()},
       "",
       {}},
      {"windows directory in other letter case",
       {},
       {},
       {folderDialog(IDOK, "c:/", "WINDOWS"), existingFolderQuestion(IDYES), windowsFolder(),
        folderDialog(IDCANCEL), shuttingDown()},
       "",
       {}},
      {"folder gone before it is used",
       {vanishing},
       {},
       {folderDialog(IDOK, nullptr, "vanishing"), vanishingYes, cannotAccess(),
        folderDialog(IDCANCEL), shuttingDown()},
       "",
       {}},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.label);
    setVariable("HOMEDRIVE", std::string("C:"));
    setVariable("HOMEPATH", std::string("\\zelvan7-test"));
    for (const std::string& folder : c.folders) ASSERT_TRUE(makeFolder(folder)) << folder;
    for (const std::string& file : c.files) ASSERT_TRUE(makeFile(file)) << file;

    const Outcome outcome = choose(c.script, owner());
    expectPlayed(c.script, outcome, owner(), c.label);
    ASSERT_FALSE(outcome.watched.seen.empty());
    EXPECT_EQ(outcome.watched.seen[0].parent, "C:\\zelvan7-test");
    EXPECT_EQ(outcome.watched.seen[0].name, "Zelvan7");

    if (c.accepted.empty()) {
      EXPECT_EQ(outcome.result, 0);
      EXPECT_EQ(storedDataDir(), std::nullopt);
    } else {
      EXPECT_EQ(outcome.result, 1);
      EXPECT_EQ(outcome.folder, c.accepted);
      EXPECT_TRUE(isFolder(c.accepted));
      EXPECT_EQ(storedDataDir(), std::optional<std::string>(c.accepted));
      EXPECT_EQ(lowerCase(currentDirectory()), lowerCase(c.accepted));
    }
    for (const std::string& pattern : c.absent) EXPECT_FALSE(anyMatch(pattern)) << pattern;

    SetCurrentDirectoryA("C:\\");
    removeSettings();
    ASSERT_TRUE(removeTree(kTestRoot));
    ASSERT_TRUE(makeFolder(kTestRoot));
  }
}

// After any refusal the dialog shows the folder as the user typed it (its
// separators made single "\\"), not as the system resolved it.
TEST_F(DestinationTest, AfterRejectionTheDialogShowsWhatWasTyped) {
  struct Case {
    const char* label;
    const char* parent;
    const char* name;
    std::vector<WatcherStep> refusal;
    bool sameDialog;  // refused by the dialog itself, which stays open
    const char* shownParent;
    const char* shownName;
  };
  const Case cases[] = {
      {"missing parent",
       "C:\\zelvan7-test\\missing",
       "child",
       {cannotCreate()},
       true,
       "C:\\zelvan7-test\\missing",
       "child"},
      {"windows directory in other letter case",
       "C:\\",
       "WINDOWS",
       {existingFolderQuestion(IDYES), windowsFolder()},
       false,
       "C:",
       "WINDOWS"},
      {"windows directory through ..",
       "c:/users/..",
       "Windows",
       {existingFolderQuestion(IDYES), windowsFolder()},
       false,
       "c:\\users\\..",
       "Windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<WatcherStep> script = {folderDialog(IDOK, c.parent, c.name)};
    script.insert(script.end(), c.refusal.begin(), c.refusal.end());
    script.push_back(folderDialog(IDCANCEL));
    script.push_back(shuttingDown());
    const Outcome outcome = choose(script, nullptr);
    expectPlayed(script, outcome, nullptr, c.label);
    EXPECT_EQ(outcome.result, 0);
    const size_t again = 1 + c.refusal.size();
    ASSERT_GT(outcome.watched.seen.size(), again);
    EXPECT_EQ(outcome.watched.seen[again].window == outcome.watched.seen[0].window, c.sameDialog);
    EXPECT_EQ(outcome.watched.seen[again].parent, c.shownParent);
    EXPECT_EQ(outcome.watched.seen[again].name, c.shownName);
    SetCurrentDirectoryA("C:\\");
  }
}

TEST_F(DestinationTest, TheWindowsDirectoryIsRefusedInAnyLetterCase) {
  ASSERT_EQ(lowerCase(windowsDirectory()), "c:\\windows");
  struct Case {
    const char* stored;
    bool refused;
    // The dialog then: the stored text with its separators made single "\\".
    const char* shownParent;
    const char* shownName;
  };
  const Case cases[] = {
      {"C:\\windows", true, "C:", "windows"},
      {"c:\\WINDOWS", true, "c:", "WINDOWS"},
      {"C:\\Windows\\", true, "C:\\Windows", ""},
      {"C:/windows/", true, "C:\\windows", ""},
      {"C:\\windows\\.", true, "C:\\windows", "."},
      {"C:\\users\\..\\windows", true, "C:\\users\\..", "windows"},
      {"c:\\WINDOWS\\system32\\..", true, "c:\\WINDOWS\\system32", ".."},
      {"C:\\..\\windows", true, "C:\\..", "windows"},
      {"C:\\windows\\system32", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    storeDataDir(c.stored);
    std::vector<WatcherStep> script;
    if (c.refused) {
      script = {windowsFolder(), folderDialog(IDCANCEL), shuttingDown()};
    }
    const Outcome outcome = choose(script, nullptr);
    expectPlayed(script, outcome, nullptr, c.stored);
    EXPECT_EQ(outcome.result, c.refused ? 0 : 1);
    if (c.refused && outcome.watched.seen.size() >= 2) {
      EXPECT_EQ(outcome.watched.seen[1].parent, c.shownParent);
      EXPECT_EQ(outcome.watched.seen[1].name, c.shownName);
    }
    EXPECT_EQ(storedDataDir(), std::optional<std::string>(c.stored));
    SetCurrentDirectoryA("C:\\");
    removeSettings();
  }
}

// A payload path of 148 characters leaves room for a folder of 100 within
// Windows' 259: one character more is refused with the file and the limit
// named, before anything is made in it, and the dialog opens; a folder of
// exactly 100 is taken.
TEST_F(DestinationTest, AFolderTooLongForTheLongestPathIsRefusedNamingIt) {
  const std::string longest = "docs/" + std::string(143, 'p');
  const std::string shown = "docs\\" + std::string(143, 'p');
  const std::string base = std::string(kTestRoot) + "\\";  // C:\zelvan7-test\, 16 characters
  const std::string tooLong = base + std::string(85, 'a');
  const std::string fits = base + std::string(84, 'b');
  ASSERT_EQ(tooLong.size(), 101u);
  ASSERT_TRUE(makeFolder(tooLong.c_str()));
  ASSERT_TRUE(makeFolder(fits.c_str()));
  storeDataDir(tooLong.c_str());
  char text[kPathBufferSize];
  ASSERT_EQ(formatText(text, sizeof text, kFolderTooLongFormat, 101, kSampleProduct.displayName,
                       shown.c_str(), 259, 100),
            1);
  const std::vector<WatcherStep> script = {warning(kFolderTooLongCaption, text, false),
                                           folderDialog(IDCANCEL), shuttingDown()};
  const Outcome refused = choose(script, nullptr, longest.c_str());
  expectPlayed(script, refused, nullptr, "too long");
  EXPECT_EQ(refused.result, 0);
  EXPECT_EQ(countFilesBelow(tooLong.c_str()), 0) << "something was made in it";
  SetCurrentDirectoryA("C:\\");

  storeDataDir(fits.c_str());
  const Outcome accepted = choose({}, nullptr, longest.c_str());
  expectPlayed({}, accepted, nullptr, "fits");
  EXPECT_EQ(accepted.result, 1);
  EXPECT_EQ(accepted.folder, fits);
  SetCurrentDirectoryA("C:\\");
}

// Wine maps the Unix root to Z:, so the Windows directory has a second full
// path there that no text comparison recognises.
TEST_F(DestinationTest, TheWindowsDirectoryIsRefusedUnderAnotherDriveLetter) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Through a function type without parameters, which any function pointer
  // may be cast to and from.
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) GTEST_SKIP() << "not under Wine";
  char* unix = unixName(L"C:\\windows");
  ASSERT_NE(unix, nullptr);
  std::string zPath = std::string("Z:") + unix;
  HeapFree(GetProcessHeap(), 0, unix);
  for (char& c : zPath) {
    if (c == '/') c = '\\';
  }
  ASSERT_TRUE(isFolder(zPath)) << zPath;
  storeDataDir(zPath.c_str());
  const std::vector<WatcherStep> script = {windowsFolder(), folderDialog(IDCANCEL), shuttingDown()};
  const Outcome outcome = choose(script, nullptr);
  expectPlayed(script, outcome, nullptr, zPath);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(storedDataDir(), std::optional<std::string>(zPath));
}

// Browse from the dialog, answer the folder browser with press, then cancel
// the dialog.
Outcome browseThenCancel(int press) {
  setVariable("HOMEDRIVE", std::string("C:"));
  setVariable("HOMEPATH", std::string("\\zelvan7-test"));
  WatcherStep browser = box("", "Select a Folder", false, {IDOK, IDCANCEL}, true, press);
  browser.textIsPart = true;
  // The browser's own caption is the shell's business; take whatever shows.
  const std::vector<WatcherStep> script = {folderDialog(kBrowseButton, "C:\\elsewhere", "named"),
                                           browser, folderDialog(IDCANCEL), shuttingDown()};
  const Outcome outcome = choose(script, nullptr);
  expectPlayed(script, outcome, nullptr, "browse");
  return outcome;
}

TEST_F(DestinationTest, BrowseOffersTheFolderBrowserAndItsCancelChangesNothing) {
  const Outcome outcome = browseThenCancel(IDCANCEL);
  ASSERT_GE(outcome.watched.seen.size(), 3u);
  EXPECT_EQ(outcome.watched.seen[2].parent, "C:\\elsewhere");
  EXPECT_EQ(outcome.watched.seen[2].name, "named");
  EXPECT_EQ(outcome.result, 0);
}

TEST_F(DestinationTest, AFolderChosenInTheBrowserBecomesTheParentFolder) {
  const Outcome outcome = browseThenCancel(IDOK);
  ASSERT_GE(outcome.watched.seen.size(), 3u);
  // Rooted at the desktop, the browser starts on the desktop itself.
  char desktop[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE));
  EXPECT_EQ(outcome.watched.seen[2].parent, desktop);
  EXPECT_EQ(outcome.watched.seen[2].name, "named");
}

}  // namespace
