#pragma once
#include <windows.h>

// Tells the user that running copies of displayName will be shut down, waits
// 4 s, posts WM_QUIT to every top-level window whose title begins with
// displayName, and waits 4 s more.
void closeRunningCopies(const char* displayName);

// What a silent run does instead: no notice and no fixed waits. Posts
// WM_QUIT to the same windows and, when there were any, waits (polling, at
// most 4 s) until none of them is left.
void closeRunningCopiesQuietly(const char* displayName);

// EnumWindows callback of closeRunningCopies; displayName is the const char*
// the titles are matched against. Always continues.
BOOL CALLBACK quitMatchingWindow(HWND window, LPARAM displayName);
