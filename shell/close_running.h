#pragma once
#include <windows.h>

// Tells the user that running copies will be shut down, waits 4 s, posts
// WM_QUIT to every top-level window whose title begins with displayName, and
// waits 4 s more.
void closeRunningCopies();

// EnumWindows callback of closeRunningCopies; always continues.
BOOL CALLBACK quitMatchingWindow(HWND window, LPARAM unused);
