#include "shell/close_running.h"

#include "common/bounded_text.h"
#include "common/product_formats.h"
#include "common/text_sizes.h"
#include "shell/title_match.h"

namespace {

constexpr DWORD kSettleMs = 4000;
constexpr DWORD kPollMs = 50;

struct QuietClose {
  const char* displayName;
  int matched;
};

// Quits the matching windows, as quitMatchingWindow does, and counts them.
BOOL CALLBACK quitAndCount(HWND window, LPARAM context) {
  QuietClose& close = *reinterpret_cast<QuietClose*>(context);
  char title[kWindowTitleBufferSize];
  if (GetWindowTextA(window, title, static_cast<int>(sizeof title)) <= 0) title[0] = '\0';
  if (titleMatchesProduct(title, close.displayName)) {
    ++close.matched;
    quitMatchingWindow(window, reinterpret_cast<LPARAM>(close.displayName));
  }
  return TRUE;
}

BOOL CALLBACK countMatching(HWND window, LPARAM context) {
  QuietClose& close = *reinterpret_cast<QuietClose*>(context);
  char title[kWindowTitleBufferSize];
  if (GetWindowTextA(window, title, static_cast<int>(sizeof title)) > 0 &&
      titleMatchesProduct(title, close.displayName)) {
    ++close.matched;
  }
  return TRUE;
}

}  // namespace

void closeRunningCopies(const char* displayName) {
  char message[kPathBufferSize];
  // A name too long for the buffer leaves the notice empty rather than cut.
  formatText(message, sizeof message, product_format::kClosingNotice, displayName);
  MessageBoxA(nullptr, message, "Closing Running Copies",
              MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
  Sleep(kSettleMs);
  EnumWindows(quitMatchingWindow, reinterpret_cast<LPARAM>(displayName));
  // Gives the quitting copies time to end and release their files.
  Sleep(kSettleMs);
}

BOOL CALLBACK quitMatchingWindow(HWND window, LPARAM displayName) {
  char title[kWindowTitleBufferSize];
  if (GetWindowTextA(window, title, static_cast<int>(sizeof title)) <= 0) title[0] = '\0';
  // Posted, not sent, and no WM_CLOSE: the copy's message loop just ends,
  // without a prompt that nobody would answer.
  if (titleMatchesProduct(title, reinterpret_cast<const char*>(displayName))) {
    PostMessageA(window, WM_QUIT, 0, 0);
  }
  return TRUE;
}

void closeRunningCopiesQuietly(const char* displayName) {
  QuietClose close{displayName, 0};
  EnumWindows(quitAndCount, reinterpret_cast<LPARAM>(&close));
  const DWORD start = GetTickCount();
  // The copies end at their own pace; their files are free once they have.
  while (close.matched > 0 && GetTickCount() - start < kSettleMs) {
    Sleep(kPollMs);
    close.matched = 0;
    EnumWindows(countMatching, reinterpret_cast<LPARAM>(&close));
  }
}
