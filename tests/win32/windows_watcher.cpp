// The watcher that answers the windows a modal call puts up, from a second
// thread (see windows_watcher.h). It polls with deadlines and, on a mismatch,
// closes what it finds so that the call under test always returns.
#include "tests/win32/windows_watcher.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "tests/support/box_reading.h"
#include "tests/user_texts.h"

namespace {

constexpr DWORD kStepTimeoutMs = 15000;
constexpr DWORD kPollMs = 10;
// How long a window already handled must stay enabled before it counts again.
constexpr DWORD kSettleMs = 2000;

struct Search {
  DWORD thread;
  HWND found;
};

// The dialog-class window of the watched thread that takes input now: a
// modal box disables its owner, so only the newest is enabled.
BOOL CALLBACK findActive(HWND window, LPARAM param) {
  Search* search = reinterpret_cast<Search*>(param);
  if (GetWindowThreadProcessId(window, nullptr) != search->thread) return TRUE;
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  char className[64];
  if (GetClassNameA(window, className, sizeof className) == 0) return TRUE;
  if (strcmp(className, "#32770") != 0) return TRUE;
  search->found = window;
  return FALSE;
}

HWND waitForActive(DWORD thread, const std::atomic<bool>& callDone, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    Search search = {thread, nullptr};
    EnumWindows(findActive, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (callDone) return nullptr;
    Sleep(kPollMs);
  }
  return nullptr;
}

std::string textOf(HWND window) {
  char text[4096];
  readWindowText(window, text, sizeof text);
  return text;
}

WatcherSeen look(HWND window, DWORD thread) {
  WatcherSeen seen;
  seen.window = window;
  seen.caption = textOf(window);
  seen.owner = GetWindow(window, GW_OWNER);
  if (seen.caption == kFolderDialogCaption) {
    seen.parent = textOf(GetDlgItem(window, kParentFolderEditId));
    seen.name = textOf(GetDlgItem(window, kFolderNameEditId));
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    seen.focusOnOk = GetGUIThreadInfo(thread, &info) && info.hwndFocus == GetDlgItem(window, IDOK);
    return seen;
  }
  HWND messageText = GetDlgItem(window, kMessageTextId);
  if (messageText != nullptr) {
    seen.text = textOf(messageText);
  } else {
    // Another kind of dialog (the folder browser): every child's text.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      seen.text += textOf(child) + "\n";
    }
  }
  BoxControls controls;
  readBoxControls(window, &controls);
  seen.icon = controls.icon != nullptr;
  seen.iconShown = controls.icon;
  seen.buttons.assign(controls.buttons, controls.buttons + controls.buttonCount);
  return seen;
}

// The next window waiting for the user, read into seen. A window already
// handled can show enabled for a moment while it closes (a dialog whose box
// was just answered is re-enabled before it ends), and a window can vanish
// while it is being read: neither counts unless it stays.
HWND waitForNext(DWORD thread, const std::atomic<bool>& callDone, HWND handled,
                 const std::string& expectedCaption, WatcherSeen* seen) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= kStepTimeoutMs) return nullptr;
    HWND window = waitForActive(thread, callDone, kStepTimeoutMs - elapsed);
    if (window == nullptr) return nullptr;
    *seen = look(window, thread);
    if (!IsWindow(window)) continue;
    if (window != handled || seen->caption == expectedCaption ||
        GetTickCount() - start >= kSettleMs) {
      return window;
    }
    Sleep(kPollMs);
  }
}

// Ends whatever the thread shows with its most cautious answer, until the
// call under test has come back.
void closeEverything(DWORD thread, const std::atomic<bool>& callDone) {
  const DWORD start = GetTickCount();
  while (!callDone && GetTickCount() - start < 60000) {
    HWND window = waitForActive(thread, callDone, 1000);
    if (window == nullptr) continue;
    HWND no = GetDlgItem(window, IDNO);
    const int answer = (no != nullptr && IsWindowVisible(no)) ? IDNO : IDCANCEL;
    pressButton(window, answer);
    waitUntilInactive(window, GetTickCount() + 2000);
  }
}

}  // namespace

std::string compareSeen(const WatcherStep& step, const WatcherSeen& seen, HWND ownerOfCall,
                        HWND folderDialog) {
  std::string faults;
  if (!step.caption.empty() && seen.caption != step.caption)
    faults += "caption \"" + seen.caption + "\"; ";
  if (step.caption == kFolderDialogCaption) {
    if (seen.owner != ownerOfCall) faults += "folder dialog has another owner; ";
    return faults;
  }
  const bool textMatches =
      step.textIsPart ? seen.text.find(step.text) != std::string::npos : seen.text == step.text;
  if (!textMatches) faults += "text \"" + seen.text + "\"; ";
  if (seen.icon != step.icon) faults += seen.icon ? "has an icon; " : "has no icon; ";
  if (seen.buttons != step.buttons) faults += "other buttons; ";
  const HWND expectedOwner = step.ownedByDialog ? folderDialog : ownerOfCall;
  if (seen.owner != expectedOwner) faults += "other owner; ";
  return faults;
}

WatcherResult runWatched(const std::vector<WatcherStep>& script,
                         const std::function<void()>& call) {
  WatcherResult result;
  std::atomic<bool> callDone(false);
  const DWORD thread = GetCurrentThreadId();
  std::thread watcher([&]() {
    HWND handled = nullptr;
    for (size_t i = 0; i < script.size(); ++i) {
      const WatcherStep& step = script[i];
      WatcherSeen seen;
      HWND window = waitForNext(thread, callDone, handled, step.caption, &seen);
      if (window == nullptr) {
        result.faults.push_back("step " + std::to_string(i) + " (" + step.caption +
                                "): no window appeared");
        break;
      }
      handled = window;
      result.seen.push_back(seen);
      if (!step.caption.empty() && result.seen.back().caption != step.caption) {
        result.faults.push_back("step " + std::to_string(i) + ": expected \"" + step.caption +
                                "\", found \"" + result.seen.back().caption + "\" (" +
                                result.seen.back().text + ")");
        break;
      }
      if (step.setParent != nullptr) setControlText(window, kParentFolderEditId, step.setParent);
      if (step.setName != nullptr) setControlText(window, kFolderNameEditId, step.setName);
      if (step.beforePress) step.beforePress();
      result.seen.back().pressedAt = GetTickCount();
      pressButton(window, step.press);
      if (!waitUntilInactive(window, GetTickCount() + kStepTimeoutMs)) {
        result.faults.push_back("step " + std::to_string(i) + ": the press changed nothing");
        break;
      }
    }
    if (!result.faults.empty()) {
      closeEverything(thread, callDone);
      return;
    }
    // Nothing more may show up once the script is done.
    WatcherSeen seen;
    HWND extra = waitForNext(thread, callDone, handled, std::string(), &seen);
    if (extra != nullptr) {
      result.seen.push_back(seen);
      result.faults.push_back("unexpected window \"" + result.seen.back().caption + "\" (" +
                              result.seen.back().text + ")");
      closeEverything(thread, callDone);
    }
  });
  call();
  callDone = true;
  watcher.join();
  return result;
}
