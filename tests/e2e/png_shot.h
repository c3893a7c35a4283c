#pragma once
#include <windows.h>

// Saves what the screen shows inside window's rectangle (so whatever covers
// it, too) as a PNG file at path (RGB, 8 bits per channel). Returns 1 on
// success, 0 when the window has no area, showed a single colour (nothing
// painted yet) for two seconds, the capture failed or the file could not be
// written.
int saveWindowPng(HWND window, const char* path);
