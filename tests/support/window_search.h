// Finding top-level windows and the processes behind them, across processes:
// the installer's, the product's, and the folder windows of Wine's shell.
// Only looking, but for closeNewProcesses, which closes nothing that was
// running before its snapshot.
#pragma once
#include <windows.h>

#include <cstddef>

// Fills windows (capacity max) with the visible top-level windows of process
// pid, in z-order. Returns how many were found (at most max).
int listVisibleWindows(DWORD pid, HWND* windows, int max);

// Fills windows (capacity max) with the visible top-level windows of every
// process. Returns how many were found (at most max).
int listAllVisibleWindows(HWND* windows, int max);

// Finds a visible top-level window whose title equals title, of process pid
// (0: of any process).
HWND findWindowTitled(const char* title, DWORD pid = 0);

// Counts the visible top-level windows of every process titled title.
int countWindowsTitled(const char* title);

// Reads the caption of a top-level window of another process into buf (size
// bytes) without sending it a message: a window whose thread is busy (the
// progress window during extraction) still has its caption read. Returns 1
// on success, 0 (buf empty) otherwise.
int readCaption(HWND window, char* buf, size_t size);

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
