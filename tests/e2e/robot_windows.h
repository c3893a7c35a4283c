#pragma once
#include <windows.h>

#include <cstddef>

#include "tests/support/box_reading.h"

// The robot's hands and eyes on another process's windows. Every wait polls
// with a deadline; nothing here sleeps a fixed time and hopes.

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
