// The "Setup Progress" window of an installation. It only shows progress:
// closing it does not stop extraction, and it runs no message loop.
#pragma once
#include <windows.h>

// Modeless "Setup Progress" dialog (template 109) without owner; it shows
// itself when initialised. Returns null when it could not be created.
HWND createProgressWindow(HINSTANCE instance);

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ProgressCallback of the installation: sets "Percent Complete: N%" as the
// text of control 1002 of window and puts it on screen at once, since no
// message loop runs during extraction. Returns the text-setting result, or
// 1 without touching the window when the line already shows that text.
int showProgress(void* window, const char* path, int percent);
