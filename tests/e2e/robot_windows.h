#pragma once
#include <windows.h>

#include <cstddef>

// The robot's hands and eyes on another process's windows. Every wait polls
// with a deadline; nothing here sleeps a fixed time and hopes.

inline constexpr int kMessageTextId = 0xFFFF;  // the text of a message box
inline constexpr int kParentFolderEditId = 1097;
inline constexpr int kFolderNameEditId = 1099;

// Milliseconds left until deadline (a GetTickCount value), 0 once it passed.
DWORD timeLeft(DWORD deadline);

// Starts commandLine (a program path, quoted by the caller when needed) with
// the robot's own environment minus HOMEDRIVE/HOMEPATH, plus the given ones
// (nullptr: left absent). Returns 1 and fills *process, or 0 on failure.
int startWithHomeVariables(const char* programPath, const char* homeDrive, const char* homePath,
                           PROCESS_INFORMATION* process);

// Fills windows (capacity max) with the visible top-level windows of process
// pid, in z-order. Returns how many were found (at most max).
int listVisibleWindows(DWORD pid, HWND* windows, int max);

// Finds a visible top-level window of any process whose title equals title.
HWND findWindowTitled(const char* title);

// Reads the text of a window of another process into buf (size bytes) through
// WM_GETTEXT with a time-out. Returns 1 on success, 0 (buf empty) otherwise.
int readWindowText(HWND window, char* buf, size_t size);

// Reads the class name of window into buf. Returns 1 on success.
int readClassName(HWND window, char* buf, size_t size);

// Reads the text of control id of dialog into buf. Returns 1 on success.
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

// Waits for process to end until deadline. Returns 1 and the exit code in
// *exitCode when it ended in time, 0 otherwise.
int waitForExit(HANDLE process, DWORD deadline, DWORD* exitCode);
