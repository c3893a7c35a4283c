// Answers the dialogs and message boxes that a modal call on the test's own
// thread puts up, from a second thread, following a script. Every wait polls
// with a deadline; a window that does not match the script fails the run and
// is then closed, so that the call under test always comes back.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct WatcherStep {
  // Caption of the window expected next ("Choose a Folder" for the folder
  // dialog; a message box's caption otherwise; empty: any caption).
  std::string caption;
  // Message boxes: the exact text, whether the warning icon shows, which
  // buttons show (IDOK, IDYES, IDNO...), and whether the folder dialog (rather
  // than the call's owner) owns the box.
  std::string text;
  bool textIsPart = false;  // text need only occur among the window's texts
  bool icon = false;
  std::vector<int> buttons;
  bool ownedByDialog = false;
  // Folder dialog: texts to put into the two edits before pressing
  // (null: left as they are).
  const char* setParent = nullptr;
  const char* setName = nullptr;
  // Run on the watcher thread just before the press.
  std::function<void()> beforePress;
  // Button pressed: IDOK, IDCANCEL, IDYES, IDNO, or the Browse button.
  int press = IDOK;
};

struct WatcherSeen {
  std::string caption;
  std::string text;    // message box text
  std::string parent;  // folder dialog: the edits as found
  std::string name;
  bool icon = false;
  HICON iconShown = nullptr;  // which icon, null when none
  std::vector<int> buttons;
  HWND owner = nullptr;
  HWND window = nullptr;
  DWORD pressedAt = 0;     // GetTickCount when the watcher pressed the step's button
  bool focusOnOk = false;  // folder dialog: keyboard focus was on OK
};

struct WatcherResult {
  std::vector<WatcherSeen> seen;
  std::vector<std::string> faults;  // empty when the script ran as written
};

// Runs call on this thread while a watcher thread plays script against the
// windows that this thread shows. Returns what the watcher saw.
WatcherResult runWatched(const std::vector<WatcherStep>& script, const std::function<void()>& call);

// Checks one seen window against its step (caption, text, icon, buttons,
// owner); ownerOfCall is the owner handed to the call under test. Returns a
// description of every difference, empty when it matches.
std::string compareSeen(const WatcherStep& step, const WatcherSeen& seen, HWND ownerOfCall,
                        HWND folderDialog);
