// The end-to-end robot: drives a real setup.exe under Wine like a user.
//   e2e_robot case NAME SETUP MANIFEST           one case of the table below
//   e2e_robot sample SETUP MANIFEST SHOTS        default answers, screenshots, report
//   e2e_robot gallery SETUP MANIFEST SHOTS       every window of the ordinary roads, pictured
//   e2e_robot report MANIFEST                    what the sample product left installed
//   e2e_robot windows                            lists every visible top-level window
//   e2e_robot hold TITLE WATCHED                 a stand-in for a running copy (internal)
// SETUP, MANIFEST and SHOTS may be Unix paths (reached through drive Z:);
// MANIFEST is the payload builder's list of packed files and their sources.
// The process image query needs the Vista API level; this program is a test tool only.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded_text.h"
#include "tests/e2e/payload_list.h"
#include "tests/e2e/png_shot.h"
#include "tests/e2e/robot_session.h"
#include "tests/e2e/robot_windows.h"
#include "tests/support/disk.h"
#include "tests/user_texts.h"

namespace {

struct Product {
  const char* groupName;
  const char* displayName;
  const char* settingsFileName;
  const char* mainProgram;
  // Ships the uninstaller mksetup builds, and so is listed among the
  // installed programs once installed.
  bool listed;
};

constexpr Product kSample{"Zelvan7", "Zelvan 7.0", "zelvan7.ini", "zelvang.exe", true};
// The test fixture in tests/e2e/second_product: an uninstaller of its own.
constexpr Product kSecond{"Quorlet2", "Quorlet 2.1", "quorlet2.ini", "quorletw.exe", false};
// Packaged outside the tree by the installed mksetup (scripts/package_installed.sh),
// with the second product's uninstaller.
constexpr Product kThird{"Lumen3", "Lumen 3.0", "lumen3.ini", "lumen.exe", false};

constexpr DWORD kProductDeadlineMs = 60000;
// Everything a case makes of its own lives below this folder.
const char kScratch[] = "C:\\e2e";
const char kHomeDrive[] = "C:";
const char kHomePath[] = "\\e2e\\home";
// A folder of the user's, outside the installation, that a case copies the
// uninstaller into.
const char kStrayFolder[] = "C:\\Data";

struct CaseContext {
  const Product* product;
  PayloadList* payload;
  const char* setupPath;
  const char* drive;            // the small drive of the disk-full case
  char programFiles[MAX_PATH];  // C:\Program Files\<group>
  char iniPath[MAX_PATH];
  char programs[MAX_PATH];  // Start Menu programs folder
  char shellWindows[1024];  // captions of the shell's folder windows, "|" after each
};

// ---- checks on disk ------------------------------------------------------

void payloadFilePath(char* buf, size_t size, const char* folder, const PayloadFile& file) {
  formatText(buf, size, "%s\\%s", folder, file.payloadPath);
}

// Every payload file is in folder and holds the bytes of its source.
int checkInstalled(const CaseContext& context, const char* folder) {
  int same = 0;
  for (int i = 0; i < context.payload->count; ++i) {
    char path[MAX_PATH];
    payloadFilePath(path, sizeof path, folder, context.payload->files[i]);
    if (expect(sameContent(path, context.payload->files[i].sourcePath),
               "%s missing or not the same as %s", path, context.payload->files[i].sourcePath)) {
      ++same;
    }
  }
  printf("  %d of %d payload files in %s match their sources\n", same, context.payload->count,
         folder);
  return same == context.payload->count;
}

// No payload file is in folder, apart from the one named kept (nullptr: none).
int checkNoPayload(const CaseContext& context, const char* folder, const char* kept) {
  int left = 0;
  for (int i = 0; i < context.payload->count; ++i) {
    if (kept != nullptr && strcmp(context.payload->files[i].payloadPath, kept) == 0) continue;
    char path[MAX_PATH];
    payloadFilePath(path, sizeof path, folder, context.payload->files[i]);
    if (!expect(!isPlainFile(path), "%s was left behind", path)) ++left;
  }
  return left == 0;
}

// The settings file holds dataDir = expected, or does not exist (nullptr).
int checkDataDir(const CaseContext& context, const char* expected) {
  if (expected == nullptr) {
    return expect(!pathExists(context.iniPath), "%s exists", context.iniPath);
  }
  char value[1024];
  const int present = readProfileValue(context.iniPath, "Options", "dataDir", value, sizeof value);
  return expect(present && strcmp(value, expected) == 0,
                "%s [Options] dataDir is \"%s\", expected \"%s\"", context.iniPath,
                present ? value : "(absent)", expected);
}

// The product group holds exactly its two items, or is absent.
int checkStartMenu(const CaseContext& context, bool installed) {
  char group[MAX_PATH];
  formatText(group, sizeof group, "%s\\%s", context.programs, context.product->groupName);
  if (!installed) return expect(!pathExists(group), "Start Menu group %s exists", group);
  char item[MAX_PATH];
  formatText(item, sizeof item, "%s\\%s.lnk", group, context.product->displayName);
  int ok = expect(isPlainFile(item), "no Start Menu item %s", item);
  formatText(item, sizeof item, "%s\\Uninstall.lnk", group);
  ok = expect(isPlainFile(item), "no Start Menu item %s", item) && ok;
  const int entries = countEntries(group);
  return expect(entries == 2, "Start Menu group %s holds %d entries, expected 2", group, entries) &&
         ok;
}

int checkNoStartupItem(const CaseContext& context) {
  char item[MAX_PATH];
  formatText(item, sizeof item, "%s\\Startup\\%s.lnk", context.programs,
             context.product->groupName);
  return expect(!pathExists(item), "Startup item %s exists", item);
}

// ---- the installed-programs entry ---------------------------------------------

void entryKey(char* buf, size_t size, const CaseContext& context) {
  formatText(buf, size, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s",
             context.product->groupName);
}

// A text value of the product's entry under HKEY_LOCAL_MACHINE into buf;
// 0 when there is no such key or value.
int readEntryText(const CaseContext& context, const char* name, char* buf, DWORD size) {
  char path[MAX_PATH];
  entryKey(path, sizeof path, context);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD length = size - 1;
  const LONG read =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &length);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return 0;
  buf[length] = '\0';
  return 1;
}

// The product is listed for folder, or (folder nullptr) not at all: the
// entry's InstallLocation, and what Wine's own "uninstaller --list", a real
// client of the list, prints for it.
int checkListed(const CaseContext& context, const char* folder) {
  char location[MAX_PATH];
  const int present = readEntryText(context, "InstallLocation", location, sizeof location);
  if (folder == nullptr) {
    return expect(!present, "the product is listed among installed programs at %s", location);
  }
  return expect(present && strcmp(location, folder) == 0,
                "the installed-programs entry's InstallLocation is \"%s\", expected \"%s\"",
                present ? location : "(absent)", folder);
}

// What Wine's "uninstaller --list" prints, into buf.
int listInstalledPrograms(char* buf, size_t size) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 0;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process;
  char commandLine[] = "uninstaller.exe --list";
  const BOOL started = CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  size_t used = 0;
  if (started) {
    DWORD got = 0;
    while (used + 1 < size &&
           ReadFile(readEnd, buf + used, static_cast<DWORD>(size - 1 - used), &got, nullptr) &&
           got > 0) {
      used += got;
    }
    WaitForSingleObject(process.hProcess, kProductDeadlineMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  buf[used] = '\0';
  return started != 0;
}

// Whether "uninstaller --list" shows the product ("key|||DisplayName").
int checkInstalledProgramsList(const CaseContext& context, bool listed) {
  static char listing[8192];
  if (!expect(listInstalledPrograms(listing, sizeof listing), "cannot run uninstaller --list")) {
    return 0;
  }
  char line[512];
  formatText(line, sizeof line, "%s|||%s", context.product->groupName,
             context.product->displayName);
  printf("  uninstaller --list: %s", listing[0] != '\0' ? listing : "(nothing)\n");
  return expect((strstr(listing, line) != nullptr) == listed, "uninstaller --list %s \"%s\"",
                listed ? "does not show" : "still shows", line);
}

// A full installation into folder: files, settings, Start Menu, and the
// entry among the installed programs for a product that ships mksetup's
// uninstaller.
int checkFullInstall(const CaseContext& context, const char* folder) {
  int ok = checkInstalled(context, folder);
  ok = checkDataDir(context, folder) && ok;
  ok = checkListed(context, context.product->listed ? folder : nullptr) && ok;
  return checkStartMenu(context, true) && ok;
}

// A failed extraction into folder: rolled back, the folder remembered, no shell entries.
int checkRolledBack(const CaseContext& context, const char* folder, const char* kept) {
  int ok = checkNoPayload(context, folder, kept);
  ok = checkDataDir(context, folder) && ok;
  ok = checkListed(context, nullptr) && ok;
  return checkStartMenu(context, false) && ok;
}

// Nothing installed anywhere the product could have gone.
int checkNothingInstalled(const CaseContext& context) {
  int ok = checkDataDir(context, nullptr);
  ok = checkListed(context, nullptr) && ok;
  ok = checkStartMenu(context, false) && ok;
  ok = expect(!pathExists(context.programFiles), "%s exists", context.programFiles) && ok;
  return ok;
}

// ---- links made from the Linux side -----------------------------------------

// Unix symbolic links, made and removed from the Linux side: Wine has no
// Win32 call that makes one, and deleting one through Win32 would delete
// its target. Wine runs a Unix program that CreateProcessA names but hands
// back no process handle, so what it did is awaited on disk.
struct MadeLink {
  char folder[MAX_PATH];
  char name[MAX_PATH];
};
MadeLink madeLinks[4];
int madeLinkCount = 0;

int startUnixTool(const char* tool, const char* arguments, const char* folder) {
  char application[MAX_PATH];
  char commandLine[2 * MAX_PATH];
  if (!formatText(application, sizeof application, "Z:\\bin\\%s", tool) ||
      !formatText(commandLine, sizeof commandLine, "%s %s", tool, arguments)) {
    return 0;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(application, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder,
                      &startup, &started)) {
    return 0;
  }
  if (started.hProcess != nullptr) CloseHandle(started.hProcess);
  if (started.hThread != nullptr) CloseHandle(started.hThread);
  return 1;
}

// Where the system ends when it opens path, links resolved.
int finalPath(const char* path, char* buf, DWORD size) {
  HANDLE entry = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return 0;
  const DWORD length = GetFinalPathNameByHandleA(entry, buf, size, 0);
  CloseHandle(entry);
  return length > 0 && length < size;
}

// Whether link (a path other than target) leads to target.
int linksTo(const char* link, const char* target) {
  char reached[1024];
  char wanted[1024];
  return finalPath(link, reached, sizeof reached) && finalPath(target, wanted, sizeof wanted) &&
         strcmp(reached, wanted) == 0;
}

// Makes folder\name a link to unixTarget (relative to folder) that Win32
// reaches as target, and waits for it.
int makeUnixLink(const char* folder, const char* name, const char* unixTarget, const char* target) {
  if (madeLinkCount == static_cast<int>(sizeof madeLinks / sizeof madeLinks[0])) return 0;
  MadeLink& made = madeLinks[madeLinkCount++];
  char link[MAX_PATH];
  char arguments[2 * MAX_PATH];
  if (!formatText(made.folder, sizeof made.folder, "%s", folder) ||
      !formatText(made.name, sizeof made.name, "%s", name) ||
      !formatText(link, sizeof link, "%s\\%s", folder, name) ||
      !formatText(arguments, sizeof arguments, "-s %s %s", unixTarget, name) ||
      !startUnixTool("ln", arguments, folder)) {
    return 0;
  }
  const DWORD deadline = GetTickCount() + kProductDeadlineMs;
  while (!linksTo(link, target)) {
    if (timeLeft(deadline) == 0) return 0;
    Sleep(20);
  }
  return 1;
}

// Removes the links made so far (the links only, never their targets). A
// link whose target is gone is invisible to Win32 under Wine, so the shell
// that removes it leaves a mark when it is done, and that is awaited.
int removeUnixLinks() {
  int ok = 1;
  for (int i = 0; i < madeLinkCount; ++i) {
    const MadeLink& made = madeLinks[i];
    char link[MAX_PATH];
    char mark[MAX_PATH];
    char arguments[2 * MAX_PATH];
    if (!formatText(link, sizeof link, "%s\\%s", made.folder, made.name) ||
        !formatText(mark, sizeof mark, "%s.removed", link) ||
        !formatText(arguments, sizeof arguments, "-c \"rm -f %s && : >%s.removed\"", made.name,
                    made.name) ||
        !startUnixTool("sh", arguments, made.folder)) {
      ok = 0;
      continue;
    }
    const DWORD deadline = GetTickCount() + kProductDeadlineMs;
    while (!pathExists(mark) && timeLeft(deadline) > 0) Sleep(20);
    ok = DeleteFileA(mark) && !pathExists(link) && ok;
  }
  madeLinkCount = 0;
  return ok;
}

// ---- the shared prefix, before and after each case -------------------------

// A payload file that the robot holds open without sharing while setup runs.
HANDLE lockedFile = INVALID_HANDLE_VALUE;

void releaseLockedFile() {
  if (lockedFile != INVALID_HANDLE_VALUE) CloseHandle(lockedFile);
  lockedFile = INVALID_HANDLE_VALUE;
}

int cleanUp(const CaseContext& context) {
  char path[MAX_PATH];
  releaseLockedFile();
  // A case may have left the robot's current directory below kScratch.
  SetCurrentDirectoryA("C:\\");
  // Links first: removing the trees would delete through them.
  int ok = removeUnixLinks();
  ok = removeTree(kScratch) && ok;
  ok = removeTree(kStrayFolder) && ok;
  ok = removeTree(context.programFiles) && ok;
  formatText(path, sizeof path, "C:\\%s", context.product->groupName);
  ok = removeTree(path) && ok;
  ok = removeTree(context.iniPath) && ok;
  // An installation's entry among the installed programs, where it was written.
  formatText(path, sizeof path, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s",
             context.product->groupName);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
  RegDeleteKeyA(HKEY_CURRENT_USER, path);
  formatText(path, sizeof path, "%s\\%s", context.programs, context.product->groupName);
  ok = removeTree(path) && ok;
  formatText(path, sizeof path, "%s\\Startup\\%s.lnk", context.programs,
             context.product->groupName);
  ok = removeTree(path) && ok;
  if (context.drive != nullptr) {
    formatText(path, sizeof path, "%s\\%s", context.drive, context.product->groupName);
    ok = removeTree(path) && ok;
    formatText(path, sizeof path, "%s\\filler", context.drive);
    ok = removeTree(path) && ok;
  }
  return expect(ok, "could not clean up after the case");
}

// ---- the product's window after "Yes, start it" -----------------------------

// Waits for the window titled title, checks that it belongs to program,
// optionally photographs it, and closes it. Returns 1 when all went well.
int closeProductWindow(const char* title, const char* program, const char* shotPath) {
  const DWORD deadline = GetTickCount() + kProductDeadlineMs;
  HWND window = nullptr;
  while ((window = findWindowTitled(title)) == nullptr && timeLeft(deadline) > 0) Sleep(20);
  if (!expect(window != nullptr, "no window \"%s\" appeared", title)) return 0;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!expect(process != nullptr, "cannot open the process of \"%s\"", title)) return 0;
  char image[MAX_PATH];
  DWORD length = sizeof image;
  if (!QueryFullProcessImageNameA(process, 0, image, &length)) image[0] = '\0';
  printf("  window \"%s\" of %s\n", title, image);
  int ok = expect(_stricmp(image, program) == 0, "\"%s\" belongs to %s, expected %s", title, image,
                  program);
  if (shotPath != nullptr && saveWindowPng(window, shotPath)) printf("  screenshot %s\n", shotPath);
  PostMessageA(window, WM_CLOSE, 0, 0);
  DWORD exitCode = 0;
  ok = expect(waitForExit(process, GetTickCount() + kProductDeadlineMs, &exitCode),
              "%s did not end after its window was closed", program) &&
       ok;
  CloseHandle(process);
  return ok;
}

// ---- a stand-in for a running copy -----------------------------------------

LRESULT CALLBACK holderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(5);  // closed some other way than the installer's quit
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Shows a window titled title until a quit message arrives; the exit code
// tells whether the watched file already existed then (3) or not (0).
int holdWindow(const char* title, const char* watched) {
  WNDCLASSA windowClass;
  memset(&windowClass, 0, sizeof windowClass);
  windowClass.lpfnWndProc = holderProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "E2eRunningCopy";
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("E2eRunningCopy", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                              320, 120, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 2;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (message.wParam != 0) return static_cast<int>(message.wParam);
  return isPlainFile(watched) ? 3 : 0;
}

// Starts the robot, or the copy of it at program (nullptr: the robot where it
// is), as a holder of a window titled title.
int startHolder(const char* program, const char* title, const char* watched,
                PROCESS_INFORMATION* process) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0 || length >= sizeof self) return 0;
  if (program == nullptr) program = self;
  char commandLine[1024];
  if (!formatText(commandLine, sizeof commandLine, "\"%s\" hold \"%s\" \"%s\"", program, title,
                  watched)) {
    return 0;
  }
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      process)) {
    return 0;
  }
  CloseHandle(process->hThread);
  const DWORD deadline = GetTickCount() + kProductDeadlineMs;
  while (findWindowTitled(title) == nullptr && timeLeft(deadline) > 0) Sleep(20);
  return findWindowTitled(title) != nullptr;
}

// ---- the cases ---------------------------------------------------------------

constexpr Step folderStep(Answer answer, const char* typeParent, const char* typeName,
                          const char* expectParent, const char* expectName) {
  return Step{kFolderDialogCaption, nullptr,  false,        answer,    false,
              typeParent,           typeName, expectParent, expectName};
}
constexpr Step boxStep(const char* caption, const char* text, Answer answer, bool progressUp) {
  return Step{caption, text, false, answer, progressUp, nullptr, nullptr, nullptr, nullptr};
}

constexpr Step kShuttingDown = boxStep(kShuttingDownCaption, kShuttingDownText, Answer::kOk, false);
constexpr Step kNotInstalled = boxStep(kNotInstalledCaption, kNotInstalledText, Answer::kOk, false);
constexpr Step kCloseFirst = boxStep(kCloseFirstCaption, kCloseFirstText, Answer::kOk, true);
constexpr Step kStartupNo = boxStep(kStartupCaption, kSampleStartupQuestion, Answer::kNo, false);
constexpr Step kStartupYes = boxStep(kStartupCaption, kSampleStartupQuestion, Answer::kYes, false);
// Topmost and in front while the shell opens the folder windows of a group.
constexpr Step inFrontOf(Step step, const char* folderTitle) {
  step.opensBeneath = folderTitle;
  return step;
}
constexpr Step kSuccessNo = boxStep(kSuccessCaption, kSuccessText, Answer::kNo, false);
constexpr Step kSuccessYes = boxStep(kSuccessCaption, kSuccessText, Answer::kYes, false);
constexpr Step kExistingNo =
    boxStep(kExistingFolderCaption, kExistingFolderText, Answer::kNo, false);
constexpr Step kExistingYes =
    boxStep(kExistingFolderCaption, kExistingFolderText, Answer::kYes, false);

constexpr Step kCancelSteps[] = {
    folderStep(Answer::kCancel, nullptr, nullptr, "C:\\e2e\\home", "Zelvan7"), kShuttingDown,
    kNotInstalled};
// The Windows directory typed in another letter case than the disk's
// ("windows"): recognised, and the dialog comes back with what was typed.
constexpr Step kWindowsFolderSteps[] = {
    folderStep(Answer::kFolderOk, "C:", "WINDOWS", nullptr, nullptr),
    kExistingYes,
    boxStep(kWindowsFolderCaption, kWindowsFolderText, Answer::kOk, false),
    folderStep(Answer::kCancel, nullptr, nullptr, "C:", "WINDOWS"),
    kShuttingDown,
    kNotInstalled};
constexpr Step kFileAsFolderSteps[] = {
    folderStep(Answer::kFolderOk, "C:\\e2e", "afile.txt", nullptr, nullptr),
    Step{kNotAFolderCaption, kNotAFolderText, true, Answer::kOk, false, nullptr, nullptr, nullptr,
         nullptr},
    folderStep(Answer::kCancel, nullptr, nullptr, "C:\\e2e", "afile.txt"), kShuttingDown,
    kNotInstalled};
constexpr Step kMissingParentSteps[] = {
    folderStep(Answer::kFolderOk, "C:\\e2e\\missing", "Zelvan7", nullptr, nullptr),
    boxStep(kCannotCreateFolderCaption, kCannotCreateFolderText, Answer::kOk, false),
    folderStep(Answer::kCancel, nullptr, nullptr, "C:\\e2e\\missing", "Zelvan7"), kShuttingDown,
    kNotInstalled};
constexpr Step kExistingFolderSteps[] = {
    folderStep(Answer::kFolderOk, "C:\\e2e", "existing", nullptr, nullptr),
    kExistingNo,
    folderStep(Answer::kFolderOk, nullptr, nullptr, "C:\\e2e", "existing"),
    kExistingYes,
    kCloseFirst,
    kStartupNo,
    kSuccessNo};
constexpr Step kNoHomeSteps[] = {folderStep(Answer::kFolderOk, nullptr, nullptr, "C:", "Zelvan7"),
                                 kCloseFirst, kStartupNo, kSuccessNo};
constexpr Step kSilentSteps[] = {kCloseFirst, kStartupNo, kSuccessNo};
constexpr Step kStartupYesSteps[] = {kCloseFirst, inFrontOf(kStartupYes, "Zelvan7"),
                                     inFrontOf(kSuccessNo, "StartUp")};
constexpr Step kStartProductSteps[] = {kCloseFirst, kStartupNo, kSuccessYes};
constexpr Step kCannotCreateSteps[] = {
    kCloseFirst, boxStep(kFailedCaption, kCannotCreateFileText, Answer::kOk, true)};
// Killed while "Installation Failed" waits: extraction has stopped part way
// (the progress window is still up) and no rollback has run yet, so the
// folder is as a kill in the middle of replacing the files would leave it.
constexpr Step kKilledSteps[] = {
    kCloseFirst, boxStep(kFailedCaption, kCannotCreateFileText, Answer::kKill, true)};
constexpr Step kDiskFullSteps[] = {
    kCloseFirst, boxStep(kFailedCaption, kWriteIncompleteText, Answer::kOk, true)};
// Damaged in transit: refused before anything else, the folder question
// included (the payload is read first), in a box of its own.
constexpr Step kDamagedSteps[] = {
    boxStep(kNoPayloadCaption, kDamagedChecksumText, Answer::kOk, false)};
// Damaged in a hand-made section whose checksum holds: extraction finds the
// chunk, says so and rolls back.
constexpr Step kResealedSteps[] = {kCloseFirst,
                                   boxStep(kFailedCaption, kDamagedText, Answer::kOk, true)};
// A stored folder that is not what it is spelt as: refused, then another
// folder is typed in. The dialog offers the folder as it was stored, split at
// its last separator, not as the system resolved it.
constexpr Step kStoredWindowsSteps[] = {
    boxStep(kWindowsFolderCaption, kWindowsFolderText, Answer::kOk, false),
    folderStep(Answer::kFolderOk, "C:\\e2e", "chosen", "c:\\users\\..\\WINDOWS\\system32\\..", "."),
    kCloseFirst, kStartupNo, kSuccessNo};
constexpr Step kStoredRelativeSteps[] = {
    folderStep(Answer::kFolderOk, nullptr, nullptr, "relfolder", ""),
    boxStep(kCannotCreateFolderCaption, kCannotCreateFolderText, Answer::kOk, false),
    folderStep(Answer::kFolderOk, "C:\\e2e", "chosen", "relfolder", ""),
    kCloseFirst,
    kStartupNo,
    kSuccessNo};
constexpr Step kSecondProductSteps[] = {
    boxStep(kClosingCopiesCaption, kClosingCopiesText, Answer::kOk, true), kSuccessNo};
constexpr Step kThirdProductSteps[] = {kCloseFirst, kSuccessNo};

// ---- what each case prepares and checks -------------------------------------

int prepareNothing(CaseContext&) { return 1; }

int prepareProgramFiles(CaseContext& context) {
  return expect(makeFolderPath(context.programFiles), "cannot make %s", context.programFiles);
}

int prepareHomeFolder(CaseContext&) {
  return expect(makeFolderPath("C:\\e2e\\home\\Zelvan7"), "cannot make the home folder");
}

int prepareFile(CaseContext&) {
  return expect(makeFolderPath(kScratch) && writeTextFile("C:\\e2e\\afile.txt", "a plain file"),
                "cannot make C:\\e2e\\afile.txt");
}

int prepareExisting(CaseContext&) {
  return expect(makeFolderPath("C:\\e2e\\existing") &&
                    writeTextFile("C:\\e2e\\existing\\keep.txt", "someone else's file"),
                "cannot make C:\\e2e\\existing");
}

// A stored folder, written with the separators a user might have typed; it
// must win over the existing Program Files folder.
int prepareStored(CaseContext& context) {
  return expect(
      makeFolderPath("C:\\e2e\\stored") && makeFolderPath(context.programFiles) &&
          WritePrivateProfileStringA("Options", "dataDir", "C:/e2e//stored", context.iniPath),
      "cannot prepare the stored folder");
}

// The Windows directory spelt with ".", ".." and another letter case.
int prepareStoredWindows(CaseContext& context) {
  return expect(
      makeFolderPath(kScratch) &&
          WritePrivateProfileStringA("Options", "dataDir",
                                     "c:\\users\\..\\WINDOWS\\system32\\..\\.", context.iniPath),
      "cannot prepare the stored folder");
}

// Where setup is started (the robot's own current directory, which it
// inherits); a stored relative folder names a folder that exists there.
const char kStartFolder[] = "C:\\e2e\\start";
const char kRelativeTarget[] = "C:\\e2e\\start\\relfolder";

int prepareStoredRelative(CaseContext& context) {
  return expect(makeFolderPath(kRelativeTarget) && SetCurrentDirectoryA(kStartFolder) &&
                    WritePrivateProfileStringA("Options", "dataDir", "relfolder", context.iniPath),
                "cannot prepare the stored folder");
}

// A plain file named like the payload's folder stops extraction at its first
// file inside; the uninstaller of an older installation is never reached.
int prepareBlockedFolder(CaseContext& context) {
  char path[MAX_PATH];
  int ok = makeFolderPath(context.programFiles);
  formatText(path, sizeof path, "%s\\macros", context.programFiles);
  ok = ok && writeTextFile(path, "not a folder");
  formatText(path, sizeof path, "%s\\qxuninst.exe", context.programFiles);
  ok = ok && writeTextFile(path, "an older uninstaller");
  return expect(ok, "cannot prepare %s", context.programFiles);
}

// The small drive: the installation folder on it, remembered in the settings
// file, and so little room left that the first payload file cannot fit.
int prepareFullDisk(CaseContext& context) {
  if (!expect(context.drive != nullptr, "the disk-full case needs a drive")) return 0;
  char folder[MAX_PATH];
  char path[MAX_PATH];
  formatText(folder, sizeof folder, "%s\\%s", context.drive, context.product->groupName);
  int ok = expect(makeFolderPath(folder), "cannot make %s", folder);
  formatText(path, sizeof path, "%s\\qxuninst.exe", folder);
  ok = ok && expect(writeTextFile(path, "an older uninstaller"), "cannot write %s", path);
  ok = ok && expect(WritePrivateProfileStringA("Options", "dataDir", folder, context.iniPath),
                    "cannot write %s", context.iniPath);
  const long long firstSize = fileSize(context.payload->files[0].sourcePath);
  ok = ok && expect(firstSize >= 65536, "the first payload file is too small to overflow a disk");
  if (!ok) return 0;
  char root[8];
  formatText(root, sizeof root, "%s\\", context.drive);
  ULARGE_INTEGER freeBytes;
  if (!expect(GetDiskFreeSpaceExA(root, &freeBytes, nullptr, nullptr),
              "no free space figure for %s", root)) {
    return 0;
  }
  const long long room = firstSize / 2;
  const long long fill = static_cast<long long>(freeBytes.QuadPart) - room;
  if (!expect(fill > 0, "drive %s has only %llu bytes free", root,
              static_cast<unsigned long long>(freeBytes.QuadPart))) {
    return 0;
  }
  formatText(path, sizeof path, "%s\\filler", context.drive);
  HANDLE filler = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (!expect(filler != INVALID_HANDLE_VALUE, "cannot create %s", path)) return 0;
  static char block[65536];
  long long left = fill;
  while (ok && left > 0) {
    const DWORD piece =
        left < static_cast<long long>(sizeof block) ? static_cast<DWORD>(left) : sizeof block;
    DWORD written = 0;
    ok = WriteFile(filler, block, piece, &written, nullptr) && written == piece;
    left -= piece;
  }
  CloseHandle(filler);
  GetDiskFreeSpaceExA(root, &freeBytes, nullptr, nullptr);
  printf("  %s: %llu bytes free, first payload file %lld bytes\n", root,
         static_cast<unsigned long long>(freeBytes.QuadPart), firstSize);
  return expect(ok && static_cast<long long>(freeBytes.QuadPart) < firstSize,
                "cannot fill drive %s", root);
}

int verifyCancel(CaseContext& context) {
  int ok = checkNothingInstalled(context);
  return expect(!pathExists("C:\\e2e\\home\\Zelvan7"), "the proposed folder was made") && ok;
}

int verifyWindowsFolder(CaseContext& context) {
  char windows[MAX_PATH];
  int ok = checkNothingInstalled(context);
  if (expect(windowsFolder(windows, sizeof windows), "no Windows directory")) {
    ok = checkNoPayload(context, windows, nullptr) && ok;
  }
  return ok;
}

int verifyFileAsFolder(CaseContext& context) {
  int ok = checkNothingInstalled(context);
  return expect(holdsText("C:\\e2e\\afile.txt", "a plain file"), "C:\\e2e\\afile.txt changed") &&
         ok;
}

int verifyMissingParent(CaseContext& context) {
  int ok = checkNothingInstalled(context);
  return expect(!pathExists("C:\\e2e\\missing"), "the missing parent was made") && ok;
}

int verifyExisting(CaseContext& context) {
  int ok = checkFullInstall(context, "C:\\e2e\\existing");
  ok = checkNoStartupItem(context) && ok;
  return expect(holdsText("C:\\e2e\\existing\\keep.txt", "someone else's file"),
                "keep.txt in the existing folder changed") &&
         ok;
}

int verifyNoHome(CaseContext& context) {
  char folder[MAX_PATH];
  formatText(folder, sizeof folder, "C:\\%s", context.product->groupName);
  return checkFullInstall(context, folder) && checkNoStartupItem(context);
}

int verifyProgramFiles(CaseContext& context) {
  return checkFullInstall(context, context.programFiles) && checkNoStartupItem(context);
}

int verifyHomeFolder(CaseContext& context) {
  return checkFullInstall(context, "C:\\e2e\\home\\Zelvan7") && checkNoStartupItem(context);
}

int verifyStored(CaseContext& context) {
  int ok = checkFullInstall(context, "C:\\e2e\\stored");
  return checkNoPayload(context, context.programFiles, nullptr) && ok;
}

// Wine's shell refuses the Startup item ("path" -icon as its first field), so
// no Startup link appears; runCase sees the Startup group's folder window
// instead, and here the rest of the run must be intact.
int verifyStartupYes(CaseContext& context) {
  return checkFullInstall(context, context.programFiles);
}

int verifyStartProduct(CaseContext& context) {
  int ok = checkFullInstall(context, context.programFiles);
  char program[MAX_PATH];
  formatText(program, sizeof program, "%s\\%s", context.programFiles, context.product->mainProgram);
  return closeProductWindow(context.product->displayName, program, nullptr) && ok;
}

int verifyBlockedFolder(CaseContext& context) {
  char path[MAX_PATH];
  int ok = checkRolledBack(context, context.programFiles, "qxuninst.exe");
  formatText(path, sizeof path, "%s\\qxuninst.exe", context.programFiles);
  ok = expect(holdsText(path, "an older uninstaller"), "%s, never reached, changed", path) && ok;
  formatText(path, sizeof path, "%s\\macros", context.programFiles);
  return expect(holdsText(path, "not a folder"), "%s changed", path) && ok;
}

int verifyFullDisk(CaseContext& context) {
  char folder[MAX_PATH];
  char path[MAX_PATH];
  formatText(folder, sizeof folder, "%s\\%s", context.drive, context.product->groupName);
  int ok = checkRolledBack(context, folder, "qxuninst.exe");
  formatText(path, sizeof path, "%s\\qxuninst.exe", folder);
  return expect(holdsText(path, "an older uninstaller"), "%s, never reached, changed", path) && ok;
}

// Installed in the folder typed in, which is what is stored, and not in the
// Windows directory.
int verifyChosen(CaseContext& context) {
  char windows[MAX_PATH];
  int ok = checkFullInstall(context, "C:\\e2e\\chosen");
  if (expect(windowsFolder(windows, sizeof windows), "no Windows directory")) {
    ok = checkNoPayload(context, windows, nullptr) && ok;
  }
  return ok;
}

// As verifyChosen, and nothing was written beside the folder setup started in.
int verifyChosenNotRelative(CaseContext& context) {
  int ok = verifyChosen(context);
  return expect(countEntries(kRelativeTarget) == 0, "%s is not empty", kRelativeTarget) && ok;
}

// Nothing written: the proposed folder, which exists and would have been
// taken without a question, stays empty, and no settings value is stored.
int verifyDamaged(CaseContext& context) {
  int ok = checkDataDir(context, nullptr);
  ok = checkStartMenu(context, false) && ok;
  const int entries = countEntries(context.programFiles);
  return expect(entries == 0, "%s holds %d entries, expected none", context.programFiles,
                entries) &&
         ok;
}

int verifyResealed(CaseContext& context) {
  return checkRolledBack(context, context.programFiles, nullptr);
}

// ---- a failed installation over an earlier one ------------------------------

void earlierBytes(char* buf, size_t size, const PayloadFile& file) {
  formatText(buf, size, "earlier %s", file.payloadPath);
}

// The user's own files in the installation folder.
const char* const kUserFiles[] = {"notes.txt", "macros\\mine.rmc"};

// A real installation into Program Files; then every payload file gets other
// bytes, as an older version of the product would have left them, and the
// user adds files of their own beside them.
int prepareInstallation(CaseContext& context, bool otherBytes) {
  if (!prepareProgramFiles(context)) return 0;
  GetDesktopWindow();  // as in runCase: the desktop is no folder window
  static ProcessSet shellBefore;
  int ok = expect(snapshotProcesses(&shellBefore), "cannot list the running processes");
  const SessionNames names{context.product->displayName, context.product->groupName};
  ok = ok && runSession(context.setupPath, names, kHomeDrive, kHomePath, kSilentSteps,
                        static_cast<int>(sizeof kSilentSteps / sizeof kSilentSteps[0]), nullptr);
  char shellWindows[1024];
  ok = expect(closeNewProcesses(shellBefore, "explorer.exe", GetTickCount() + kProductDeadlineMs,
                                shellWindows, sizeof shellWindows) >= 0,
              "a folder window of the shell would not close") &&
       ok;
  ok = ok && checkFullInstall(context, context.programFiles);
  for (int i = 0; ok && otherBytes && i < context.payload->count; ++i) {
    char path[MAX_PATH];
    char bytes[MAX_PATH];
    payloadFilePath(path, sizeof path, context.programFiles, context.payload->files[i]);
    earlierBytes(bytes, sizeof bytes, context.payload->files[i]);
    ok = expect(writeTextFile(path, bytes), "cannot write %s", path);
  }
  for (const char* own : kUserFiles) {
    char path[MAX_PATH];
    formatText(path, sizeof path, "%s\\%s", context.programFiles, own);
    ok = ok && expect(writeTextFile(path, "the user's own file"), "cannot write %s", path);
  }
  return ok;
}

int prepareEarlierInstallation(CaseContext& context) { return prepareInstallation(context, true); }

// A folder of the user's stands where the second-to-last payload file goes.
int prepareFolderOverEarlier(CaseContext& context) {
  if (!prepareEarlierInstallation(context)) return 0;
  char path[MAX_PATH];
  char inner[MAX_PATH];
  payloadFilePath(path, sizeof path, context.programFiles,
                  context.payload->files[context.payload->count - 2]);
  formatText(inner, sizeof inner, "%s\\mine.txt", path);
  return expect(
      removeTree(path) && makeFolderPath(path) && writeTextFile(inner, "the user's own file"),
      "cannot make the folder %s", path);
}

// The robot holds the last payload file open without sharing, as a running
// program would.
int prepareLockedOverEarlier(CaseContext& context) {
  if (!prepareEarlierInstallation(context)) return 0;
  char path[MAX_PATH];
  payloadFilePath(path, sizeof path, context.programFiles,
                  context.payload->files[context.payload->count - 1]);
  lockedFile =
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return expect(lockedFile != INVALID_HANDLE_VALUE, "cannot hold %s open", path);
}

// The robot holds the payload file before the last open, as a running program
// would: setup sets aside and replaces every file before it, and stops there.
int lockBeforeLast(CaseContext& context) {
  char path[MAX_PATH];
  payloadFilePath(path, sizeof path, context.programFiles,
                  context.payload->files[context.payload->count - 2]);
  lockedFile =
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return expect(lockedFile != INVALID_HANDLE_VALUE, "cannot hold %s open", path);
}

// Over an earlier version (other bytes in every payload file).
int prepareLockedBeforeLast(CaseContext& context) {
  return prepareEarlierInstallation(context) && lockBeforeLast(context);
}

// Over the same version: the uninstaller that then runs knows every file
// the repair puts back as its own, and deletes it.
int prepareInstalledLockedBeforeLast(CaseContext& context) {
  return prepareInstallation(context, false) && lockBeforeLast(context);
}

// Counts the side files ("<name>.~setup<n>") in folder and every folder below.
int countSideFiles(const char* folder) {
  int count = 0;
  visitEntries(
      folder,
      [](const char* path, const WIN32_FIND_DATAA& found, void* context) {
        int& n = *static_cast<int*>(context);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          n += countSideFiles(path);
        } else if (strstr(found.cFileName, ".~setup") != nullptr) {
          ++n;
        }
      },
      &count);
  return count;
}

int journalPath(char* buf, size_t size, const CaseContext& context) {
  return formatText(buf, size, "%s\\~qxsetup.jnl", context.programFiles);
}

// What the killed run left: its journal, and every file before the locked
// one set aside. The lock is let go, as when the program holding it ends.
int checkKilledHalfWay(const CaseContext& context) {
  releaseLockedFile();
  char journal[MAX_PATH];
  journalPath(journal, sizeof journal, context);
  int ok = expect(isPlainFile(journal), "the killed run left no journal %s", journal);
  const int sides = countSideFiles(context.programFiles);
  printf("  killed with %d files set aside\n", sides);
  return expect(sides == context.payload->count - 2,
                "the killed run left %d side files, expected %d", sides,
                context.payload->count - 2) &&
         ok;
}

// After the repair: no journal, no side file, the user's files as they were.
int checkNothingLeftOfTheKilledRun(const CaseContext& context) {
  char journal[MAX_PATH];
  journalPath(journal, sizeof journal, context);
  int ok = expect(!pathExists(journal), "%s was left", journal);
  const int sides = countSideFiles(context.programFiles);
  ok = expect(sides == 0, "%d side files were left", sides) && ok;
  for (const char* own : kUserFiles) {
    char path[MAX_PATH];
    formatText(path, sizeof path, "%s\\%s", context.programFiles, own);
    ok = expect(holdsText(path, "the user's own file"), "the user's %s changed", path) && ok;
  }
  return ok;
}

// setup was killed while it replaced an earlier installation; run again, it
// puts the earlier files back and installs: the new installation, whole, and
// nothing of the killed run.
int verifyKilledUpgrade(CaseContext& context) {
  int ok = checkKilledHalfWay(context);
  printf("  run setup again\n");
  const SessionNames names{context.product->displayName, context.product->groupName};
  ok = runSession(context.setupPath, names, kHomeDrive, kHomePath, kSilentSteps,
                  static_cast<int>(sizeof kSilentSteps / sizeof kSilentSteps[0]), nullptr) &&
       ok;
  ok = checkFullInstall(context, context.programFiles) && ok;
  ok = checkNothingLeftOfTheKilledRun(context) && ok;
  const int files = countFilesBelow(context.programFiles);
  return expect(files == context.payload->count + 2, "%s holds %d files, expected %d",
                context.programFiles, files, context.payload->count + 2) &&
         ok;
}

// The earlier installation stands as prepared: every payload file but skip
// holds its earlier bytes, the user's files (and otherUserFiles more) are
// untouched, no other file appeared, and its Start Menu group and settings
// remain.
int checkEarlierInstallation(const CaseContext& context, int skip, int otherUserFiles) {
  int restored = 0;
  for (int i = 0; i < context.payload->count; ++i) {
    if (i == skip) continue;
    char path[MAX_PATH];
    char bytes[MAX_PATH];
    payloadFilePath(path, sizeof path, context.programFiles, context.payload->files[i]);
    earlierBytes(bytes, sizeof bytes, context.payload->files[i]);
    if (expect(holdsText(path, bytes), "%s does not hold the earlier installation's bytes", path))
      ++restored;
  }
  printf("  %d payload files hold the earlier installation's bytes\n", restored);
  int ok = restored == context.payload->count - (skip >= 0 ? 1 : 0);
  for (const char* own : kUserFiles) {
    char path[MAX_PATH];
    formatText(path, sizeof path, "%s\\%s", context.programFiles, own);
    ok = expect(holdsText(path, "the user's own file"), "the user's %s changed", path) && ok;
  }
  // Payload and user files; a side file left over would be one more.
  const int files = countFilesBelow(context.programFiles);
  const int expected = context.payload->count - (skip >= 0 ? 1 : 0) + 2 + otherUserFiles;
  ok = expect(files == expected, "%s holds %d files, expected %d", context.programFiles, files,
              expected) &&
       ok;
  ok = checkDataDir(context, context.programFiles) && ok;
  return checkStartMenu(context, true) && ok;
}

int verifyFolderOverEarlier(CaseContext& context) {
  const int blocked = context.payload->count - 2;
  char path[MAX_PATH];
  char inner[MAX_PATH];
  payloadFilePath(path, sizeof path, context.programFiles, context.payload->files[blocked]);
  formatText(inner, sizeof inner, "%s\\mine.txt", path);
  const int ok = checkEarlierInstallation(context, blocked, 1);
  return expect(holdsText(inner, "the user's own file"), "%s changed", inner) && ok;
}

// The locked file itself was never touched: it holds its earlier bytes too.
int verifyLockedOverEarlier(CaseContext& context) {
  releaseLockedFile();
  return checkEarlierInstallation(context, -1, 0);
}

// The second run replaced every file and kept nothing of the first.
int verifyInstallTwice(CaseContext& context) {
  const int ok = verifyProgramFiles(context);
  const int files = countFilesBelow(context.programFiles);
  return expect(files == context.payload->count, "%s holds %d files, expected %d",
                context.programFiles, files, context.payload->count) &&
         ok;
}

#define STEPS(array) array, static_cast<int>(sizeof array / sizeof array[0])

// ---- removing an installation with its uninstaller -----------------------------

// What the uninstaller says at its end, with the folder it ran in.
const char* uninstallEndText(char* buf, size_t size, const CaseContext& context, const char* format,
                             const char* list) {
  const char* name = context.product->displayName;
  if (list == nullptr) {
    formatText(buf, size, format, name, context.programFiles);
  } else {
    formatText(buf, size, format, name, list, context.programFiles);
  }
  return buf;
}

// The payload files present in folder.
int countPayloadFiles(const CaseContext& context, const char* folder) {
  int present = 0;
  for (int i = 0; i < context.payload->count; ++i) {
    char path[MAX_PATH];
    payloadFilePath(path, sizeof path, folder, context.payload->files[i]);
    if (isPlainFile(path)) ++present;
  }
  return present;
}

// The uninstaller deletes itself through a copy in the temporary folder,
// which deletes its own file as it ends: once that is gone, it is done.
int waitForUninstallerEnd() {
  char pattern[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof pattern, pattern);
  if (length == 0 || !formatText(pattern + length, sizeof pattern - length, "remove-*.exe")) {
    return 0;
  }
  const DWORD deadline = GetTickCount() + kProductDeadlineMs;
  while (timeLeft(deadline) > 0) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return 1;
    FindClose(search);
    Sleep(50);
  }
  return expect(0, "the uninstaller's copy in the temporary folder is still there");
}

// Runs the uninstaller at program, answering steps, and waits for its end.
int runUninstallerAt(const CaseContext& context, const char* program, const Step* steps,
                     int stepCount, DWORD expectedExit) {
  const SessionNames names{context.product->displayName, context.product->groupName};
  const int ok =
      runSession(program, names, kHomeDrive, kHomePath, steps, stepCount, nullptr, expectedExit);
  return waitForUninstallerEnd() && ok;
}

// Runs the uninstaller that setup.exe installed, where the group's
// "Uninstall" item points, like the item does, answering steps.
int runUninstaller(const CaseContext& context, const Step* steps, int stepCount,
                   DWORD expectedExit) {
  char installed[MAX_PATH];
  formatText(installed, sizeof installed, "%s\\qxuninst.exe", context.programFiles);
  return runUninstallerAt(context, installed, steps, stepCount, expectedExit);
}

// Puts the uninstaller back into the folder it removed itself from, as a
// user who kept a copy would, from the file the build packed.
int restoreUninstaller(const CaseContext& context) {
  for (int i = 0; i < context.payload->count; ++i) {
    const PayloadFile& file = context.payload->files[i];
    if (strcmp(file.payloadPath, "qxuninst.exe") != 0) continue;
    char installed[MAX_PATH];
    formatText(installed, sizeof installed, "%s\\qxuninst.exe", context.programFiles);
    return expect(CopyFileA(file.sourcePath, installed, TRUE) != 0, "cannot copy %s to %s",
                  file.sourcePath, installed);
  }
  return expect(0, "the payload holds no qxuninst.exe");
}

int verifyUninstall(CaseContext& context) {
  int ok = checkFullInstall(context, context.programFiles);
  char notes[MAX_PATH];
  formatText(notes, sizeof notes, "%s\\notes.txt", context.programFiles);
  ok = expect(writeTextFile(notes, "the user's own"), "cannot write %s", notes) && ok;
  const Step question = boxStep(kUninstallCaption, kUninstallQuestion, Answer::kNo, false);
  ok = runUninstaller(context, &question, 1, 2) && ok;
  const int kept = countPayloadFiles(context, context.programFiles);
  ok = expect(kept == context.payload->count, "No left %d of %d payload files", kept,
              context.payload->count) &&
       ok;
  ok = checkDataDir(context, context.programFiles) && checkStartMenu(context, true) && ok;

  static char endText[2048];
  static char againText[2048];
  // Run again, it finds the installation recorded nowhere: it says so, and
  // leaves the Start Menu to whatever installation there may be.
  formatText(againText, sizeof againText, kUninstallNoneRecordedText, context.product->displayName,
             context.product->displayName, context.programFiles);
  const Step removeSteps[2][2] = {
      {boxStep(kUninstallCaption, kUninstallQuestion, Answer::kYes, false),
       boxStep(
           kUninstallCaption,
           uninstallEndText(endText, sizeof endText, context, kUninstallFolderKeptText, nullptr),
           Answer::kOk, false)},
      {boxStep(kUninstallCaption, kUninstallQuestion, Answer::kYes, false),
       boxStep(kUninstallCaption, againText, Answer::kOk, false)}};
  for (int run = 1; run <= 2; ++run) {
    printf("  uninstall, run %d\n", run);
    if (run == 2) ok = restoreUninstaller(context) && ok;
    ok = runUninstaller(context, STEPS(removeSteps[run - 1]), 0) && ok;
    ok = checkNoPayload(context, context.programFiles, nullptr) && ok;
    ok = expect(holdsText(notes, "the user's own"), "%s was touched", notes) && ok;
    const int files = countFilesBelow(context.programFiles);
    ok = expect(files == 1, "%s holds %d files, expected the user's one", context.programFiles,
                files) &&
         ok;
    ok = checkDataDir(context, nullptr) && checkStartMenu(context, false) &&
         checkNoStartupItem(context) && checkListed(context, nullptr) && ok;
  }
  // Installing again afterwards: the folder (still holding the user's file)
  // is proposed and accepted silently, and everything is back.
  printf("  install again\n");
  const SessionNames names{context.product->displayName, context.product->groupName};
  ok = runSession(context.setupPath, names, kHomeDrive, kHomePath, STEPS(kSilentSteps), nullptr) &&
       ok;
  ok = checkFullInstall(context, context.programFiles) && ok;
  ok = expect(holdsText(notes, "the user's own"), "%s was touched", notes) && ok;
  return ok;
}

// A copy of the installed uninstaller in a folder of the user's (kStrayFolder),
// where two files carry payload names with the user's own bytes and one is
// the payload's own.
const char kStrayReadme[] = "The user's own readme: 32 bytes.";  // the payload's is longer
const char kStrayMacro[] = "the user's own t-test macro";
const char kStrayIdentical[] = "macros\\anova1.rmc";

int verifyUninstallStrayCopy(CaseContext& context) {
  int ok = checkFullInstall(context, context.programFiles);
  char path[MAX_PATH];
  char stray[MAX_PATH];
  formatText(path, sizeof path, "%s\\macros", kStrayFolder);
  ok = expect(makeFolderPath(path), "cannot make %s", path) && ok;
  formatText(path, sizeof path, "%s\\qxuninst.exe", context.programFiles);
  formatText(stray, sizeof stray, "%s\\qxuninst.exe", kStrayFolder);
  ok = expect(CopyFileA(path, stray, TRUE) != 0, "cannot copy %s to %s", path, stray) && ok;
  formatText(path, sizeof path, "%s\\readme.txt", kStrayFolder);
  ok = expect(writeTextFile(path, kStrayReadme), "cannot write %s", path) && ok;
  formatText(path, sizeof path, "%s\\macros\\ttest.rmc", kStrayFolder);
  ok = expect(writeTextFile(path, kStrayMacro), "cannot write %s", path) && ok;
  char identical[MAX_PATH];
  formatText(identical, sizeof identical, "%s\\%s", kStrayFolder, kStrayIdentical);
  formatText(path, sizeof path, "%s\\%s", context.programFiles, kStrayIdentical);
  ok = expect(CopyFileA(path, identical, TRUE) != 0, "cannot copy %s", path) && ok;
  if (!ok) return 0;

  static char endText[2048];
  static char differ[512];
  const char* name = context.product->displayName;
  formatText(differ, sizeof differ, kUninstallDifferText, name, "readme.txt\r\nmacros\\ttest.rmc");
  formatText(endText, sizeof endText, kUninstallElsewhereText, name, context.programFiles, name,
             kStrayFolder);
  const size_t used = strlen(endText);
  copyText(endText + used, sizeof endText - used, differ);
  const Step steps[] = {boxStep(kUninstallCaption, kUninstallQuestion, Answer::kYes, false),
                        boxStep(kUninstallCaption, endText, Answer::kOk, false)};
  ok = runUninstallerAt(context, stray, STEPS(steps), 1) && ok;
  formatText(path, sizeof path, "%s\\readme.txt", kStrayFolder);
  ok = expect(holdsText(path, kStrayReadme), "%s, the user's, changed or went", path) && ok;
  formatText(path, sizeof path, "%s\\macros\\ttest.rmc", kStrayFolder);
  ok = expect(holdsText(path, kStrayMacro), "%s, the user's, changed or went", path) && ok;
  ok = expect(!pathExists(identical), "%s, identical to the payload's, was left", identical) && ok;
  ok = expect(!pathExists(stray), "%s, the stray uninstaller, was left", stray) && ok;
  // The installation it does not belong to is whole.
  return checkFullInstall(context, context.programFiles) && ok;
}

// The installed uninstaller, with one payload file edited in place (same
// size, other bytes): that file stays and is named, the rest goes.
int verifyUninstallChangedFile(CaseContext& context) {
  int ok = checkFullInstall(context, context.programFiles);
  char edited[MAX_PATH];
  formatText(edited, sizeof edited, "%s\\readme.txt", context.programFiles);
  HANDLE file = CreateFileA(edited, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  char first = 0;
  DWORD done = 0;
  ok =
      expect(file != INVALID_HANDLE_VALUE && ReadFile(file, &first, 1, &done, nullptr) && done == 1,
             "cannot read %s", edited) &&
      ok;
  if (file != INVALID_HANDLE_VALUE) {
    first = first == 'x' ? 'y' : 'x';
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ok =
        expect(WriteFile(file, &first, 1, &done, nullptr) && done == 1, "cannot edit %s", edited) &&
        ok;
    CloseHandle(file);
  }
  static char endText[2048];
  const Step steps[] = {
      boxStep(kUninstallCaption, kUninstallQuestion, Answer::kYes, false),
      inFrontOf(boxStep(kUninstallCaption,
                        uninstallEndText(endText, sizeof endText, context,
                                         kUninstallChangedKeptText, "readme.txt\r\n"),
                        Answer::kOk, false),
                "StartUp")};
  ok = ok && runUninstaller(context, STEPS(steps), 1);
  ok = checkNoPayload(context, context.programFiles, "readme.txt") && ok;
  const char* source = nullptr;
  for (int i = 0; i < context.payload->count; ++i) {
    if (strcmp(context.payload->files[i].payloadPath, "readme.txt") == 0) {
      source = context.payload->files[i].sourcePath;
    }
  }
  ok = expect(source != nullptr && isPlainFile(edited) && fileSize(edited) == fileSize(source) &&
                  !sameContent(edited, source),
              "%s, edited, was deleted or changed again", edited) &&
       ok;
  return checkDataDir(context, nullptr) && checkStartMenu(context, false) &&
         checkNoStartupItem(context) && ok;
}

// The installation's uninstaller finds the journal of a setup run killed
// while it replaced the files: it repairs first, then removes the product,
// and only the user's files stay.
int verifyKilledReinstallUninstall(CaseContext& context) {
  int ok = checkKilledHalfWay(context);
  static char endText[2048];
  const Step removeSteps[] = {
      boxStep(kUninstallCaption, kUninstallQuestion, Answer::kYes, false),
      boxStep(kUninstallCaption,
              uninstallEndText(endText, sizeof endText, context, kUninstallFolderKeptText, nullptr),
              Answer::kOk, false)};
  ok = runUninstaller(context, STEPS(removeSteps), 0) && ok;
  ok = checkNoPayload(context, context.programFiles, nullptr) && ok;
  ok = checkNothingLeftOfTheKilledRun(context) && ok;
  const int files = countFilesBelow(context.programFiles);
  ok = expect(files == 2, "%s holds %d files, expected the user's two", context.programFiles,
              files) &&
       ok;
  return checkDataDir(context, nullptr) && checkStartMenu(context, false) && ok;
}

int verifyUninstallLocked(CaseContext& context) {
  int ok = checkFullInstall(context, context.programFiles);
  char path[MAX_PATH];
  formatText(path, sizeof path, "%s\\%s", context.programFiles, context.product->mainProgram);
  lockedFile =
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ok = expect(lockedFile != INVALID_HANDLE_VALUE, "cannot hold %s open", path) && ok;
  char list[MAX_PATH];
  formatText(list, sizeof list, "%s\r\n", context.product->mainProgram);
  static char endText[2048];
  const Step steps[] = {boxStep(kUninstallCaption, kUninstallQuestion, Answer::kYes, false),
                        inFrontOf(boxStep(kUninstallCaption,
                                          uninstallEndText(endText, sizeof endText, context,
                                                           kUninstallFilesKeptText, list),
                                          Answer::kOk, false),
                                  "StartUp")};
  ok = runUninstaller(context, STEPS(steps), 1) && ok;
  releaseLockedFile();
  ok = checkNoPayload(context, context.programFiles, context.product->mainProgram) && ok;
  ok = expect(isPlainFile(path), "%s, held open, was deleted", path) && ok;
  return checkDataDir(context, nullptr) && checkStartMenu(context, false) && ok;
}

// ---- links in the installation folder --------------------------------------

// What a link case puts in place of part of an earlier installation: the
// payload path that becomes a link, where the link leads, and the user's
// file out there that the payload also names.
struct LinkCase {
  const char* payloadPath;  // "readme.txt" or "macros"
  const char* unixTarget;   // relative to the installation folder
  const char* target;       // the same, as Win32 names it
  const char* userFile;     // out there
  const char* keptList;     // the kept files that the uninstaller names
};

constexpr char kOutside[] = "C:\\e2e\\outside";
constexpr LinkCase kFileLink{"readme.txt", "../../e2e/outside/readme.txt",
                             "C:\\e2e\\outside\\readme.txt", "C:\\e2e\\outside\\readme.txt",
                             "readme.txt\r\n"};
constexpr LinkCase kFolderLink{"macros", "../../e2e/outside/macros", "C:\\e2e\\outside\\macros",
                               "C:\\e2e\\outside\\macros\\ttest.rmc", "macros\\ttest.rmc\r\n"};
constexpr char kOutsideText[] = "the user's own file outside";

// Files below the installation folder once the link is in place.
int filesWithLink = 0;

// Whether the payload file lies at or beneath the link.
bool behindLink(const LinkCase& links, const PayloadFile& file) {
  const size_t length = strlen(links.payloadPath);
  return strncmp(file.payloadPath, links.payloadPath, length) == 0 &&
         (file.payloadPath[length] == '\0' || file.payloadPath[length] == '\\');
}

// An earlier installation, one part of it replaced by a link to the user's
// files outside the folder.
int prepareLink(CaseContext& context, const LinkCase& links) {
  if (!prepareEarlierInstallation(context)) return 0;
  char path[MAX_PATH];
  formatText(path, sizeof path, "%s\\%s", context.programFiles, links.payloadPath);
  char userFolder[MAX_PATH];
  formatText(userFolder, sizeof userFolder, "%s", links.userFile);
  *strrchr(userFolder, '\\') = '\0';
  int ok = expect(makeFolderPath(userFolder) && writeTextFile(links.userFile, kOutsideText),
                  "cannot write %s", links.userFile);
  ok = ok && expect(removeTree(path), "cannot remove %s", path);
  ok = ok &&
       expect(makeUnixLink(context.programFiles, links.payloadPath, links.unixTarget, links.target),
              "cannot make %s a link to %s", path, links.target);
  filesWithLink = countFilesBelow(context.programFiles);
  return ok;
}

// The link still leads where it led, and the user's file out there holds
// its bytes alone.
int checkLinkUntouched(const CaseContext& context, const LinkCase& links) {
  char path[MAX_PATH];
  formatText(path, sizeof path, "%s\\%s", context.programFiles, links.payloadPath);
  int ok = expect(linksTo(path, links.target), "%s no longer leads to %s", path, links.target);
  ok = expect(holdsText(links.userFile, kOutsideText), "%s changed", links.userFile) && ok;
  const int outside = countFilesBelow(kOutside);
  return expect(outside == 1, "%s holds %d files, expected the user's one", kOutside, outside) &&
         ok;
}

// Setup ran into the link: it wrote nothing through it, set nothing aside
// and put the earlier installation back.
int checkSetupRefusedLink(const CaseContext& context, const LinkCase& links) {
  int ok = checkLinkUntouched(context, links);
  int restored = 0;
  int expected = 0;
  for (int i = 0; i < context.payload->count; ++i) {
    if (behindLink(links, context.payload->files[i])) continue;
    ++expected;
    char path[MAX_PATH];
    char bytes[MAX_PATH];
    payloadFilePath(path, sizeof path, context.programFiles, context.payload->files[i]);
    earlierBytes(bytes, sizeof bytes, context.payload->files[i]);
    if (expect(holdsText(path, bytes), "%s does not hold the earlier installation's bytes", path))
      ++restored;
  }
  printf("  %d of %d payload files hold the earlier installation's bytes\n", restored, expected);
  const int files = countFilesBelow(context.programFiles);
  ok = expect(files == filesWithLink, "%s holds %d files, expected %d", context.programFiles, files,
              filesWithLink) &&
       restored == expected && ok;
  return checkDataDir(context, context.programFiles) && checkStartMenu(context, true) && ok;
}

// Then the uninstaller keeps the link and what lies behind it, names what it
// kept, and removes the rest. The earlier installation's files are stand-ins
// that the uninstaller would keep as changed, so the product's own bytes are
// put in their place first (never through the link).
int checkUninstallKeepsLink(const CaseContext& context, const LinkCase& links) {
  for (int i = 0; i < context.payload->count; ++i) {
    const PayloadFile& file = context.payload->files[i];
    if (behindLink(links, file)) continue;
    char installed[MAX_PATH];
    payloadFilePath(installed, sizeof installed, context.programFiles, file);
    if (!expect(CopyFileA(file.sourcePath, installed, FALSE) != 0, "cannot put back %s",
                installed)) {
      return 0;
    }
  }
  static char endText[2048];
  const Step steps[] = {boxStep(kUninstallCaption, kUninstallQuestion, Answer::kYes, false),
                        inFrontOf(boxStep(kUninstallCaption,
                                          uninstallEndText(endText, sizeof endText, context,
                                                           kUninstallFilesKeptText, links.keptList),
                                          Answer::kOk, false),
                                  "StartUp")};
  int ok = runUninstaller(context, STEPS(steps), 1);
  ok = checkLinkUntouched(context, links) && ok;
  for (int i = 0; i < context.payload->count; ++i) {
    const PayloadFile& file = context.payload->files[i];
    if (behindLink(links, file)) continue;
    char path[MAX_PATH];
    payloadFilePath(path, sizeof path, context.programFiles, file);
    ok = expect(!isPlainFile(path), "%s was left behind", path) && ok;
  }
  return checkDataDir(context, nullptr) && checkStartMenu(context, false) && ok;
}

int verifyLink(CaseContext& context, const LinkCase& links) {
  const int ok = checkSetupRefusedLink(context, links);
  return checkUninstallKeepsLink(context, links) && ok;
}

int prepareFileLink(CaseContext& context) { return prepareLink(context, kFileLink); }
int verifyFileLink(CaseContext& context) { return verifyLink(context, kFileLink); }
int prepareFolderLink(CaseContext& context) { return prepareLink(context, kFolderLink); }
int verifyFolderLink(CaseContext& context) { return verifyLink(context, kFolderLink); }

// ---- silent installation and removal ------------------------------------------

// Where the robot leaves a copy of the uninstaller that the signed setup
// installed, for the test's script to check its signature with osslsigncode
// (beside the manifest of the signed setup); empty: nowhere.
char keptUninstaller[MAX_PATH];

const char kSilentFolder[] = "C:\\e2e\\some where";

// Installed with /S into a folder with a blank that did not exist: every
// file, the settings, the Start Menu, the entry among the installed programs
// with its quiet uninstall command. The installed uninstaller is left where
// the case's script checks its signature (signed setups only).
int checkSilentInstall(CaseContext& context) {
  int ok = checkFullInstall(context, kSilentFolder);
  ok = checkNoStartupItem(context) && ok;
  ok = checkInstalledProgramsList(context, true) && ok;
  char uninstaller[MAX_PATH];
  formatText(uninstaller, sizeof uninstaller, "%s\\qxuninst.exe", kSilentFolder);
  char quiet[MAX_PATH] = "";
  char expected[MAX_PATH];
  formatText(expected, sizeof expected, "\"%s\" /S", uninstaller);
  ok = expect(readEntryText(context, "QuietUninstallString", quiet, sizeof quiet) &&
                  strcmp(quiet, expected) == 0,
              "QuietUninstallString is \"%s\", expected \"%s\"", quiet, expected) &&
       ok;
  if (keptUninstaller[0] != '\0') {
    ok = expect(CopyFileA(uninstaller, keptUninstaller, FALSE) != 0, "cannot copy %s to \"%s\"",
                uninstaller, keptUninstaller) &&
         ok;
  }
  return ok;
}

// The signed sample (the uninstaller compared with the signed one), without
// /STARTUP: the shell never showed the Startup group.
int verifySilentSigned(CaseContext& context) { return checkSilentInstall(context); }

// The signed sample installed with /S /STARTUP, then removed by the
// installed (signed) uninstaller's /S, which takes the entry among the
// installed programs with it.
int verifySilentUninstall(CaseContext& context) {
  int ok = checkSilentInstall(context);
  char uninstaller[MAX_PATH];
  formatText(uninstaller, sizeof uninstaller, "%s\\qxuninst.exe", kSilentFolder);
  printf("  qxuninst.exe /S\n");
  ok = runSilently(uninstaller, "/S", kHomeDrive, kHomePath, 0) && waitForUninstallerEnd() && ok;
  ok = expect(!pathExists(kSilentFolder), "%s is still there", kSilentFolder) && ok;
  ok = checkNothingInstalled(context) && ok;
  return checkInstalledProgramsList(context, false) && ok;
}

// A plain file stands where the payload's folder "macros" goes.
int prepareSilentBlocked(CaseContext&) {
  return expect(makeFolderPath("C:\\e2e\\blocked") &&
                    writeTextFile("C:\\e2e\\blocked\\macros", "not a folder"),
                "cannot prepare C:\\e2e\\blocked");
}

// The blocked run (exit 1) left nothing: no payload file, no settings, no
// shell entries, no entry among the installed programs. Then folders that
// cannot be used at all end with 6 before anything is made: one below that
// file, and the Windows directory.
int verifySilentBlocked(CaseContext& context) {
  int ok = checkNoPayload(context, "C:\\e2e\\blocked", nullptr);
  ok = checkNothingInstalled(context) && ok;
  ok =
      expect(countFilesBelow("C:\\e2e\\blocked") == 1, "C:\\e2e\\blocked holds more than before") &&
      ok;
  ok = expect(holdsText("C:\\e2e\\blocked\\macros", "not a folder"), "the blocking file changed") &&
       ok;
  char windows[MAX_PATH];
  char inWindows[MAX_PATH + 8];
  ok = expect(windowsFolder(windows, sizeof windows), "no Windows directory") && ok;
  formatText(inWindows, sizeof inWindows, "/S /D=%s", windows);
  const char* const unusable[] = {"/S /D=C:\\e2e\\blocked\\macros\\deeper", inWindows,
                                  "/S /D=relative\\folder"};
  for (const char* arguments : unusable) {
    ok = runSilently(context.setupPath, arguments, kHomeDrive, kHomePath, 6) && ok;
  }
  ok = expect(holdsText("C:\\e2e\\blocked\\macros", "not a folder"), "the blocking file changed") &&
       ok;
  if (windowsFolder(windows, sizeof windows)) ok = checkNoPayload(context, windows, nullptr) && ok;
  return checkNothingInstalled(context) && ok;
}

// "/S /X" was refused silently (exit 7) and installed nothing. Without /S a
// refusal is told in a box with the usage, still with 7; /? shows the usage
// and ends with 0.
int verifyRefusedArguments(CaseContext& context) {
  int ok = checkNothingInstalled(context);
  const SessionNames names{context.product->displayName, context.product->groupName};
  static char refusal[2048];
  formatText(refusal, sizeof refusal, "%sunknown argument: /X.\r\n\r\n%s", kRefusedArgumentsStart,
             kSetupUsageText);
  const Step refused[] = {boxStep(kNoPayloadCaption, refusal, Answer::kOk, false)};
  ok = runSession(context.setupPath, names, kHomeDrive, kHomePath, STEPS(refused), nullptr, 7,
                  "/X") &&
       ok;
  const Step usage[] = {boxStep(kNoPayloadCaption, kSetupUsageText, Answer::kOk, false)};
  ok =
      runSession(context.setupPath, names, kHomeDrive, kHomePath, STEPS(usage), nullptr, 0, "/?") &&
      ok;
  return checkNothingInstalled(context) && ok;
}

struct Case {
  const char* name;
  const Product* product;
  const char* homeDrive;  // nullptr: the variable is absent
  const char* homePath;
  const Step* steps;
  int stepCount;
  int runs;  // the same script, run this many times
  int (*prepare)(CaseContext&);
  int (*verify)(CaseContext&);
  // A copy of the product runs from the installation folder (a copy of the
  // robot there holds a window titled like the product), and another program
  // elsewhere shows a window titled "<displayName> notes.txt".
  bool holdsRunningCopy;
  bool startupSent;    // the Startup group commands are expected
  DWORD exitCode = 0;  // the installer's, every run
  // What follows the installer's quoted path on its command line (nullptr:
  // nothing), and whether it must run without any window (then steps is
  // empty).
  const char* arguments = nullptr;
  bool silent = false;
};

// A case whose installer runs with arguments and no window at all.
constexpr Case silentCase(const char* name, const Product* product, const char* arguments,
                          DWORD exitCode, int (*prepare)(CaseContext&), int (*verify)(CaseContext&),
                          bool startupSent = false) {
  Case silent{name, product, kHomeDrive, kHomePath, nullptr,    0,
              1,    prepare, verify,     false,     startupSent};
  silent.arguments = arguments;
  silent.silent = true;
  silent.exitCode = exitCode;
  return silent;
}

constexpr Case kCases[] = {
    {"cancel", &kSample, kHomeDrive, kHomePath, STEPS(kCancelSteps), 1, prepareNothing,
     verifyCancel, false, false},
    {"windows-directory", &kSample, kHomeDrive, kHomePath, STEPS(kWindowsFolderSteps), 1,
     prepareNothing, verifyWindowsFolder, false, false},
    {"file-as-folder", &kSample, kHomeDrive, kHomePath, STEPS(kFileAsFolderSteps), 1, prepareFile,
     verifyFileAsFolder, false, false},
    {"missing-parent", &kSample, kHomeDrive, kHomePath, STEPS(kMissingParentSteps), 1,
     prepareNothing, verifyMissingParent, false, false},
    {"existing-folder", &kSample, kHomeDrive, kHomePath, STEPS(kExistingFolderSteps), 1,
     prepareExisting, verifyExisting, false, false},
    {"no-home-variables", &kSample, nullptr, nullptr, STEPS(kNoHomeSteps), 1, prepareNothing,
     verifyNoHome, false, false},
    {"proposed-folder-exists", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 1,
     prepareProgramFiles, verifyProgramFiles, false, false},
    {"home-folder-exists", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 1,
     prepareHomeFolder, verifyHomeFolder, false, false},
    {"stored-folder-exists", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 1, prepareStored,
     verifyStored, false, false},
    {"startup-yes", &kSample, kHomeDrive, kHomePath, STEPS(kStartupYesSteps), 1,
     prepareProgramFiles, verifyStartupYes, false, true},
    {"start-product", &kSample, kHomeDrive, kHomePath, STEPS(kStartProductSteps), 1,
     prepareProgramFiles, verifyStartProduct, false, false},
    {"cannot-create-file", &kSample, kHomeDrive, kHomePath, STEPS(kCannotCreateSteps), 1,
     prepareBlockedFolder, verifyBlockedFolder, false, false},
    {"disk-full", &kSample, kHomeDrive, kHomePath, STEPS(kDiskFullSteps), 1, prepareFullDisk,
     verifyFullDisk, false, false},
    {"damaged-payload", &kSample, kHomeDrive, kHomePath, STEPS(kDamagedSteps), 1,
     prepareProgramFiles, verifyDamaged, false, false, 1},
    {"damaged-chunk-resealed", &kSample, kHomeDrive, kHomePath, STEPS(kResealedSteps), 1,
     prepareProgramFiles, verifyResealed, false, false},
    {"install-twice", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 2, prepareProgramFiles,
     verifyInstallTwice, false, false},
    {"stored-windows-directory", &kSample, kHomeDrive, kHomePath, STEPS(kStoredWindowsSteps), 1,
     prepareStoredWindows, verifyChosen, false, false},
    {"stored-relative-folder", &kSample, kHomeDrive, kHomePath, STEPS(kStoredRelativeSteps), 1,
     prepareStoredRelative, verifyChosenNotRelative, false, false},
    {"second-product", &kSecond, kHomeDrive, kHomePath, STEPS(kSecondProductSteps), 1,
     prepareProgramFiles, verifyProgramFiles, true, false},
    {"failed-over-earlier", &kSample, kHomeDrive, kHomePath, STEPS(kCannotCreateSteps), 1,
     prepareFolderOverEarlier, verifyFolderOverEarlier, false, false},
    {"locked-file", &kSample, kHomeDrive, kHomePath, STEPS(kCannotCreateSteps), 1,
     prepareLockedOverEarlier, verifyLockedOverEarlier, false, false},
    // The uninstaller opens the Startup group to delete the product's item there.
    {"uninstall", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 1, prepareProgramFiles,
     verifyUninstall, false, true},
    {"uninstall-locked-file", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 1,
     prepareProgramFiles, verifyUninstallLocked, false, true},
    {"uninstall-stray-copy", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 1,
     prepareProgramFiles, verifyUninstallStrayCopy, false, false},
    {"uninstall-changed-file", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 1,
     prepareProgramFiles, verifyUninstallChangedFile, false, true},
    {"installed-packager", &kThird, kHomeDrive, kHomePath, STEPS(kThirdProductSteps), 1,
     prepareProgramFiles, verifyProgramFiles, false, false},
    // Setup runs into the link and fails; then the uninstaller, which opens
    // the Startup group.
    {"link-as-file", &kSample, kHomeDrive, kHomePath, STEPS(kCannotCreateSteps), 1, prepareFileLink,
     verifyFileLink, false, true},
    {"link-as-folder", &kSample, kHomeDrive, kHomePath, STEPS(kCannotCreateSteps), 1,
     prepareFolderLink, verifyFolderLink, false, true},
    {"killed-upgrade", &kSample, kHomeDrive, kHomePath, STEPS(kKilledSteps), 1,
     prepareLockedBeforeLast, verifyKilledUpgrade, false, false, kKilledExitCode},
    // The uninstaller opens the Startup group to delete the product's item there.
    {"killed-reinstall-uninstall", &kSample, kHomeDrive, kHomePath, STEPS(kKilledSteps), 1,
     prepareInstalledLockedBeforeLast, verifyKilledReinstallUninstall, false, true,
     kKilledExitCode},
    // Deployed as administrators do: no window, the exit code tells.
    silentCase("silent-signed", &kSample, "/S /D=C:\\e2e\\some where", 0, prepareNothing,
               verifySilentSigned),
    // Setup's /STARTUP and the uninstaller both open the Startup group.
    silentCase("silent-uninstall", &kSample, "/S /STARTUP /D=C:\\e2e\\some where", 0,
               prepareNothing, verifySilentUninstall, true),
    silentCase("silent-blocked", &kSample, "/S /D=C:\\e2e\\blocked", 1, prepareSilentBlocked,
               verifySilentBlocked),
    silentCase("refused-arguments", &kSample, "/S /X", 7, prepareNothing, verifyRefusedArguments),
    // The same installation from the sample packed as one LZMA stream.
    {"lzma-install", &kSample, kHomeDrive, kHomePath, STEPS(kSilentSteps), 1, prepareProgramFiles,
     verifyProgramFiles, false, false},
};

// The list that CMake registers the tests from; the table above must match it.
enum class Installer { sample, damaged, resealed, second, third, signedsample, lzmasample };

struct ListedCase {
  const char* name;
  Installer installer;
  const char* drive;  // "" or the letter of the case's small drive
};

constexpr ListedCase kListedCases[] = {
#define E2E_CASE(name, installer, drive) {name, Installer::installer, drive},
#include "tests/e2e/e2e_cases.def"
#undef E2E_CASE
};

constexpr bool sameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr const Product* productOf(Installer installer) {
  return installer == Installer::second  ? &kSecond
         : installer == Installer::third ? &kThird
                                         : &kSample;
}

// Every case of the table is listed, once, with the installer of its product.
constexpr bool everyCaseListed() {
  for (const Case& entry : kCases) {
    int listed = 0;
    for (const ListedCase& line : kListedCases) {
      if (sameName(entry.name, line.name) && productOf(line.installer) == entry.product) ++listed;
    }
    if (listed != 1) return false;
  }
  return true;
}

// Every listed case has its script in the table, once.
constexpr bool everyListedCaseScripted() {
  for (const ListedCase& line : kListedCases) {
    int scripted = 0;
    for (const Case& entry : kCases) {
      if (sameName(entry.name, line.name)) ++scripted;
    }
    if (scripted != 1) return false;
  }
  return true;
}

static_assert(everyCaseListed(),
              "a case of kCases is missing from e2e_cases.def, or has another installer there");
static_assert(everyListedCaseScripted(), "a case of e2e_cases.def has no entry (or two) in kCases");

const ListedCase* findListed(const char* name) {
  for (const ListedCase& line : kListedCases) {
    if (sameName(line.name, name)) return &line;
  }
  return nullptr;
}

int setUpContext(CaseContext* context, const Product* product, PayloadList* payload,
                 const char* setupPath, const char* drive) {
  context->product = product;
  context->payload = payload;
  context->setupPath = setupPath;
  context->drive = drive;
  char windows[MAX_PATH];
  return expect(windowsFolder(windows, sizeof windows) &&
                    formatText(context->iniPath, sizeof context->iniPath, "%s\\%s", windows,
                               product->settingsFileName) &&
                    formatText(context->programFiles, sizeof context->programFiles,
                               "C:\\Program Files\\%s", product->groupName) &&
                    programsFolder(context->programs, sizeof context->programs),
                "cannot find the prefix's folders");
}

int runCase(const Case& testCase, CaseContext& context) {
  printf("case %s\n", testCase.name);
  if (!cleanUp(context) || !testCase.prepare(context)) {
    cleanUp(context);
    return 0;
  }
  const SessionNames names{context.product->displayName, context.product->groupName};
  PROCESS_INFORMATION holder{};
  PROCESS_INFORMATION editor{};
  char editorTitle[MAX_PATH] = "";
  int ok = 1;
  if (testCase.holdsRunningCopy) {
    char watched[MAX_PATH];
    formatText(watched, sizeof watched, "%s\\%s", context.programFiles,
               context.payload->files[0].payloadPath);
    // Below the folder, under a name of no payload file.
    char copy[MAX_PATH];
    char tools[MAX_PATH];
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    ok = expect(length > 0 && length < sizeof self &&
                    formatText(tools, sizeof tools, "%s\\tools", context.programFiles) &&
                    formatText(copy, sizeof copy, "%s\\running-copy.exe", tools) &&
                    makeFolderPath(tools) && CopyFileA(self, copy, FALSE),
                "cannot place a copy of the robot in the installation folder");
    ok = ok && expect(startHolder(copy, context.product->displayName, watched, &holder),
                      "cannot show a running copy's window");
    formatText(editorTitle, sizeof editorTitle, "%s notes.txt", context.product->displayName);
    ok = ok && expect(startHolder(nullptr, editorTitle, watched, &editor),
                      "cannot show another program's window");
  }
  // Wine's shell opens an explorer window for each group it creates or
  // shows; they are closed with the case so that none outlives it.
  // The desktop process starts with the first window anyone needs; start it
  // now so that it is not taken for one of the shell's folder windows.
  GetDesktopWindow();
  static ProcessSet before;
  ok = expect(snapshotProcesses(&before), "cannot list the running processes") && ok;
  for (int run = 0; ok && run < testCase.runs; ++run) {
    ok = testCase.silent ? runSilently(context.setupPath, testCase.arguments, testCase.homeDrive,
                                       testCase.homePath, testCase.exitCode)
                         : runSession(context.setupPath, names, testCase.homeDrive,
                                      testCase.homePath, testCase.steps, testCase.stepCount,
                                      nullptr, testCase.exitCode, testCase.arguments);
  }
  if (holder.hProcess != nullptr) {
    DWORD exitCode = 1;
    const int ended = waitForExit(holder.hProcess, GetTickCount() + kProductDeadlineMs, &exitCode);
    ok = expect(ended, "the running copy's window was not closed") && ok;
    ok = expect(!ended || exitCode == 0,
                "the running copy ended with %lu (3: payload written before it quit)", exitCode) &&
         ok;
    if (!ended) {
      TerminateProcess(holder.hProcess, 1);
      WaitForSingleObject(holder.hProcess, kProductDeadlineMs);
    }
    CloseHandle(holder.hProcess);
  }
  if (editor.hProcess != nullptr) {
    // A quit message would have ended it long ago; it must still be there.
    ok = expect(WaitForSingleObject(editor.hProcess, 0) == WAIT_TIMEOUT,
                "\"%s\" of a program outside the folder was asked to quit", editorTitle) &&
         ok;
    TerminateProcess(editor.hProcess, 1);
    WaitForSingleObject(editor.hProcess, kProductDeadlineMs);
    CloseHandle(editor.hProcess);
  }
  if (ok) ok = testCase.verify(context);
  const int closed = closeNewProcesses(before, "explorer.exe", GetTickCount() + kProductDeadlineMs,
                                       context.shellWindows, sizeof context.shellWindows);
  if (closed > 0)
    printf("  closed %d folder windows of the shell: %s\n", closed, context.shellWindows);
  ok = expect(closed >= 0, "a folder window of the shell would not close") && ok;
  // The one trace of the Startup commands that Wine's shell leaves: it
  // opens the Startup folder for "CreateGroup(Startup)" and "ShowGroup".
  const bool startupShown = strstr(context.shellWindows, "StartUp|") != nullptr;
  ok = expect(startupShown == testCase.startupSent, "the Startup group was %s",
              startupShown ? "shown" : "not shown") &&
       ok;
  ok = cleanUp(context) && ok;
  return ok;
}

// ---- default answers and the report ----------------------------------------

void printReport(const CaseContext& context) {
  char folder[1024];
  if (!readProfileValue(context.iniPath, "Options", "dataDir", folder, sizeof folder)) {
    printf("Nothing installed: %s has no dataDir.\n", context.iniPath);
    return;
  }
  int present = 0;
  for (int i = 0; i < context.payload->count; ++i) {
    char path[MAX_PATH];
    payloadFilePath(path, sizeof path, folder, context.payload->files[i]);
    if (sameContent(path, context.payload->files[i].sourcePath)) ++present;
  }
  printf("Installed folder: %s\n", folder);
  printf("Files: %d of %d payload files present and identical to their sources\n", present,
         context.payload->count);
  printf("Settings: %s [Options] dataDir=%s\n", context.iniPath, folder);
  char group[MAX_PATH];
  formatText(group, sizeof group, "%s\\%s", context.programs, context.product->groupName);
  printf("Start Menu group: %s\n", group);
  visitEntries(
      group,
      [](const char*, const WIN32_FIND_DATAA& found, void*) {
        printf("  item: %s\n", found.cFileName);
      },
      nullptr);
  char startup[MAX_PATH];
  formatText(startup, sizeof startup, "%s\\Startup\\%s.lnk", context.programs,
             context.product->groupName);
  printf("Startup item: %s\n", isPlainFile(startup) ? startup : "none");
}

int runDefaultAnswers(CaseContext& context, const char* shotFolder) {
  makeFolderPath(shotFolder);
  const SessionNames names{context.product->displayName, context.product->groupName};
  // As a user would start it: with the home variables of the session.
  int ok = runSession(context.setupPath, names, getenv("HOMEDRIVE"), getenv("HOMEPATH"), nullptr, 0,
                      shotFolder);
  char folder[1024];
  if (ok && readProfileValue(context.iniPath, "Options", "dataDir", folder, sizeof folder)) {
    char program[MAX_PATH];
    char shot[MAX_PATH];
    formatText(program, sizeof program, "%s\\%s", folder, context.product->mainProgram);
    formatText(shot, sizeof shot, "%s\\99-product-window.png", shotFolder);
    ok = closeProductWindow(context.product->displayName, program, shot);
    // The "Uninstall" item's question, answered No: the installation stays
    // for the report and for the next run.
    char uninstaller[MAX_PATH];
    formatText(uninstaller, sizeof uninstaller, "%s\\qxuninst.exe", folder);
    const Step keep = boxStep(kUninstallCaption, kUninstallQuestion, Answer::kNo, false);
    ok = runSession(uninstaller, names, getenv("HOMEDRIVE"), getenv("HOMEPATH"), &keep, 1,
                    shotFolder, 2) &&
         ok;
  }
  printReport(context);
  return ok;
}

// Every window a user meets on the ordinary roads, pictured for the README,
// on a machine where the proposed folder does not exist yet: "Choose a
// Folder" cancelled, the default installation (as in sample, which also
// shows the uninstaller's question, answered No), then the uninstaller
// answered Yes and its closing message.
int runGallery(CaseContext& context, const char* shotFolder) {
  makeFolderPath(shotFolder);
  const SessionNames names{context.product->displayName, context.product->groupName};
  const Step cancelSteps[] = {folderStep(Answer::kCancel, nullptr, nullptr, nullptr, nullptr),
                              kShuttingDown, kNotInstalled};
  int ok = runSession(context.setupPath, names, getenv("HOMEDRIVE"), getenv("HOMEPATH"),
                      STEPS(cancelSteps), shotFolder);
  ok = ok && runDefaultAnswers(context, shotFolder);
  char folder[1024];
  ok = ok && expect(readProfileValue(context.iniPath, "Options", "dataDir", folder, sizeof folder),
                    "no dataDir after the installation");
  if (ok) {
    char uninstaller[MAX_PATH];
    formatText(uninstaller, sizeof uninstaller, "%s\\qxuninst.exe", folder);
    ok = runSession(uninstaller, names, getenv("HOMEDRIVE"), getenv("HOMEPATH"), nullptr, 0,
                    shotFolder);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc == 4 && strcmp(argv[1], "hold") == 0) return holdWindow(argv[2], argv[3]);

  static PayloadList payload;
  static char setupPath[520];
  CaseContext context{};
  if (argc == 5 && strcmp(argv[1], "case") == 0) {
    const Case* chosen = nullptr;
    for (const Case& entry : kCases) {
      if (strcmp(entry.name, argv[2]) == 0) chosen = &entry;
    }
    const ListedCase* listed = findListed(argv[2]);
    if (chosen == nullptr || listed == nullptr) {
      printf("no case named %s\n", argv[2]);
      return 2;
    }
    static char drive[8];
    if (listed->drive[0] != '\0') formatText(drive, sizeof drive, "%s:", listed->drive);
    // The signed setup's uninstaller, as installed, goes beside its manifest.
    char manifest[MAX_PATH];
    if (listed->installer == Installer::signedsample &&
        toWindowsPath(manifest, sizeof manifest, argv[4])) {
      char* slash = strrchr(manifest, '\\');
      if (slash != nullptr) *slash = '\0';
      formatText(keptUninstaller, sizeof keptUninstaller, "%s\\installed-qxuninst.exe", manifest);
    }
    if (!toWindowsPath(setupPath, sizeof setupPath, argv[3]) ||
        !readPayloadList(argv[4], &payload) ||
        !setUpContext(&context, chosen->product, &payload, setupPath,
                      drive[0] != '\0' ? drive : nullptr)) {
      return 2;
    }
    const int ok = runCase(*chosen, context);
    printf("case %s: %s (%d failed checks)\n", chosen->name,
           ok && failureCount() == 0 ? "passed" : "FAILED", failureCount());
    return ok && failureCount() == 0 ? 0 : 1;
  }
  if (argc == 5 && (strcmp(argv[1], "sample") == 0 || strcmp(argv[1], "gallery") == 0)) {
    static char shots[520];
    if (!toWindowsPath(setupPath, sizeof setupPath, argv[2]) ||
        !toWindowsPath(shots, sizeof shots, argv[4]) || !readPayloadList(argv[3], &payload) ||
        !setUpContext(&context, &kSample, &payload, setupPath, nullptr)) {
      return 2;
    }
    const int ok = strcmp(argv[1], "gallery") == 0 ? runGallery(context, shots)
                                                   : runDefaultAnswers(context, shots);
    return ok && failureCount() == 0 ? 0 : 1;
  }
  if (argc == 2 && strcmp(argv[1], "windows") == 0) {
    HWND windows[256];
    const int count = listAllVisibleWindows(windows, 256);
    for (int i = 0; i < count; ++i) {
      char caption[256];
      DWORD pid = 0;
      GetWindowThreadProcessId(windows[i], &pid);
      readCaption(windows[i], caption, sizeof caption);
      printf("%p pid %lu \"%s\"\n", static_cast<void*>(windows[i]), pid, caption);
    }
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "report") == 0) {
    if (!readPayloadList(argv[2], &payload) ||
        !setUpContext(&context, &kSample, &payload, "", nullptr)) {
      return 2;
    }
    printReport(context);
    return 0;
  }
  printf(
      "usage: e2e_robot case NAME SETUP MANIFEST [UNINSTALLER] | sample SETUP MANIFEST SHOTS | "
      "report MANIFEST\n");
  return 2;
}
