// Finding the product's running copies and asking them to quit, for the
// installer and the uninstaller alike. It only ever posts WM_QUIT to windows
// proven to be copies: it never ends a process, and a window whose program
// cannot be told is left alone.
#include "shell/close_running.h"

#include <cstring>

#include "common/bounded_text.h"
#include "common/product_formats.h"
#include "shell/process_program.h"
#include "shell/program_place.h"
#include "shell/title_match.h"

namespace {

constexpr DWORD kSettleMs = 4000;
constexpr DWORD kPollMs = 50;

// What the quiet closing works on: the windows that are copies, and how
// many were found on the last pass.
struct QuietClose {
  const ProductWindows* windows;
  int found;
};

// Quits the running copies, as quitMatchingWindow does, and counts them.
BOOL CALLBACK quitAndCount(HWND window, LPARAM context) {
  QuietClose& close = *reinterpret_cast<QuietClose*>(context);
  if (isRunningCopy(window, *close.windows)) {
    ++close.found;
    PostMessageA(window, WM_QUIT, 0, 0);
  }
  return TRUE;
}

BOOL CALLBACK countRunning(HWND window, LPARAM context) {
  QuietClose& close = *reinterpret_cast<QuietClose*>(context);
  if (isRunningCopy(window, *close.windows)) ++close.found;
  return TRUE;
}

// path resolved by fullPath into buf, in one letter case for comparing.
int resolveFolded(FullPathFunction fullPath, const char* path, char* buf, size_t size) {
  if (fullPath == nullptr || !fullPath(path, buf, size)) {
    if (size > 0) buf[0] = '\0';
    return 0;
  }
  CharUpperBuffA(buf, static_cast<DWORD>(std::strlen(buf)));
  return 1;
}

}  // namespace

int describeProductWindows(ProductWindows* windows, const char* displayName,
                           const char* installFolder, FullPathFunction fullPath) {
  windows->displayName = displayName;
  windows->fullPath = fullPath;
  windows->ownProcess = GetCurrentProcessId();
  char own[kPathBufferSize];
  const DWORD ownLength = GetModuleFileNameA(nullptr, own, sizeof own);
  if (ownLength == 0 || ownLength >= sizeof own ||
      !resolveFolded(fullPath, own, windows->ownProgram, sizeof windows->ownProgram)) {
    windows->ownProgram[0] = '\0';
  }
  return installFolder != nullptr &&
         resolveFolded(fullPath, installFolder, windows->folder, sizeof windows->folder);
}

bool isRunningCopy(HWND window, const ProductWindows& windows) {
  char title[kWindowTitleBufferSize];
  if (GetWindowTextA(window, title, static_cast<int>(sizeof title)) <= 0) title[0] = '\0';
  if (!titleMatchesProduct(title, windows.displayName)) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == 0 || process == windows.ownProcess || windows.folder[0] == '\0') return false;
  char program[kPathBufferSize];
  char resolved[kPathBufferSize];
  if (!processProgramPath(process, program, sizeof program) ||
      !resolveFolded(windows.fullPath, program, resolved, sizeof resolved)) {
    return false;
  }
  if (windows.ownProgram[0] != '\0' && sameProgramPath(resolved, windows.ownProgram)) return false;
  return programInFolder(resolved, windows.folder);
}

void closeRunningCopies(const ProductWindows& windows) {
  char message[kPathBufferSize];
  // A name too long for the buffer leaves the notice empty rather than cut.
  formatText(message, sizeof message, product_format::kClosingNotice, windows.displayName);
  MessageBoxA(nullptr, message, "Closing Running Copies",
              MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
  Sleep(kSettleMs);
  EnumWindows(quitMatchingWindow, reinterpret_cast<LPARAM>(&windows));
  // Gives the quitting copies time to end and release their files.
  Sleep(kSettleMs);
}

BOOL CALLBACK quitMatchingWindow(HWND window, LPARAM windows) {
  // Posted, not sent, and no WM_CLOSE: the copy's message loop just ends,
  // without a prompt that nobody would answer.
  if (isRunningCopy(window, *reinterpret_cast<const ProductWindows*>(windows))) {
    PostMessageA(window, WM_QUIT, 0, 0);
  }
  return TRUE;
}

void closeRunningCopiesQuietly(const ProductWindows& windows) {
  QuietClose close{&windows, 0};
  EnumWindows(quitAndCount, reinterpret_cast<LPARAM>(&close));
  const DWORD start = GetTickCount();
  // The copies end at their own pace; their files are free once they have.
  while (close.found > 0 && GetTickCount() - start < kSettleMs) {
    Sleep(kPollMs);
    close.found = 0;
    EnumWindows(countRunning, reinterpret_cast<LPARAM>(&close));
  }
}
