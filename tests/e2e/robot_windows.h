// The robot's hands and eyes on another process's windows. Every wait polls
// with a deadline; nothing here sleeps a fixed time and hopes.
#pragma once
#include <windows.h>

#include <cstddef>

#include "tests/support/box_reading.h"
#include "tests/support/window_search.h"

// Starts programPath, quoted, followed by arguments as written (nullptr:
// none), with the robot's own environment minus HOMEDRIVE/HOMEPATH, plus the
// given ones (nullptr: left absent). Returns 1 and fills *process, or 0 on
// failure.
int startWithHomeVariables(const char* programPath, const char* homeDrive, const char* homePath,
                           PROCESS_INFORMATION* process, const char* arguments = nullptr);

// Fills covering (capacity max) with the visible top-level windows that are
// above window in z-order without being topmost themselves: the windows that
// can hide it. Returns how many (at most max), or -1 when window is not a
// visible top-level window.
int listWindowsCovering(HWND window, HWND* covering, int max);

// Waits for process to end until deadline. Returns 1 and the exit code in
// *exitCode when it ended in time, 0 otherwise.
int waitForExit(HANDLE process, DWORD deadline, DWORD* exitCode);
