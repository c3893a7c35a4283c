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

// Fills windows (capacity max) with the visible top-level windows of every
// process. Returns how many were found (at most max).
int listAllVisibleWindows(HWND* windows, int max);

// Finds a visible top-level window of any process whose title equals title.
HWND findWindowTitled(const char* title);

// Counts the visible top-level windows of every process titled title.
int countWindowsTitled(const char* title);

// Fills covering (capacity max) with the visible top-level windows that are
// above window in z-order without being topmost themselves: the windows that
// can hide it. Returns how many (at most max), or -1 when window is not a
// visible top-level window.
int listWindowsCovering(HWND window, HWND* covering, int max);

// Reads the caption of a top-level window of another process into buf (size
// bytes) without sending it a message: a window whose thread is busy (the
// progress window during extraction) still has its caption read. Returns 1
// on success, 0 (buf empty) otherwise.
int readCaption(HWND window, char* buf, size_t size);

// What a message box of another process shows besides its text: the ids of
// its visible push buttons, in window order, and whether an icon is visible.
struct BoxControls {
  int buttonCount;
  int buttons[8];
  bool icon;
};

// Reads the controls of message box window into *controls. Returns 1 on success.
int readBoxControls(HWND window, BoxControls* controls);

// Reads the class name of window into buf. Returns 1 on success.
int readClassName(HWND window, char* buf, size_t size);

// Asks control id of dialog for its text (WM_GETTEXT with a time-out: the
// dialog must be running its loop). Returns 1 on success, 0 (buf empty) otherwise.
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

// The processes running at one moment, to tell later which ones are new.
struct ProcessSet {
  int count;
  DWORD pids[2048];
};

// Records every running process in *set. Returns 1 on success.
int snapshotProcesses(ProcessSet* set);

// Closes, through their windows, the processes named exeName (e.g.
// "explorer.exe") that were started since before by a process of the same
// name (the shell's folder windows, not the desktop itself): each gets
// SC_CLOSE on its visible top-level windows, once they show, until it ends.
// The caption of each window closed, followed by "|", goes to titles (size
// bytes; nullptr: not wanted). Returns how many processes were closed, or -1
// when one was still running at the deadline or the list could not be read.
int closeNewProcesses(const ProcessSet& before, const char* exeName, DWORD deadline, char* titles,
                      size_t size);
