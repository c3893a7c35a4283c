// Reading and pressing the installer's dialogs and message boxes from another
// thread or process: what the Win32 tests' watcher and the e2e robot both
// look at. Every wait polls with a deadline (a GetTickCount value); nothing
// here sleeps a fixed time and hopes.
#pragma once
#include <windows.h>

#include <cstddef>

inline constexpr int kMessageTextId = 0xFFFF;  // the text of a message box
inline constexpr int kParentFolderEditId = 1097;
inline constexpr int kFolderNameEditId = 1099;

// Milliseconds left until deadline (a GetTickCount value), 0 once it passed.
DWORD timeLeft(DWORD deadline);

// What a message box shows besides its text: the ids of its visible push
// buttons, in window order, and the icon it shows (null: none; a handle of
// the box's process, to compare with the system's icons there).
struct BoxControls {
  int buttonCount;
  int buttons[8];
  HICON icon;
};

// Whether the box shows button id.
bool hasButton(const BoxControls& controls, int id);

// Reads the controls of message box window into *controls. Returns 1 on success.
int readBoxControls(HWND window, BoxControls* controls);

// Reads the class name of window into buf. Returns 1 on success.
int readClassName(HWND window, char* buf, size_t size);

// Asks window for its text (WM_GETTEXT with a time-out, so a hung thread
// cannot hold the caller). Returns 1 on success, 0 (buf empty) otherwise.
int readWindowText(HWND window, char* buf, size_t size);

// The same for control id of dialog (the dialog must be running its loop).
int readControlText(HWND dialog, int id, char* buf, size_t size);

// Replaces the text of control id of dialog. Returns 1 when the control took it.
int setControlText(HWND dialog, int id, const char* text);

// Posts the command that a click on button id of dialog produces. Posting,
// not sending: the dialog may open a modal box while handling it. Returns 1
// when the message was queued.
int pressButton(HWND dialog, int id);

// Waits until window is gone, hidden or disabled (the sign that a press took
// effect), or the deadline passes. Returns 1 when it changed in time.
int waitUntilInactive(HWND window, DWORD deadline);
