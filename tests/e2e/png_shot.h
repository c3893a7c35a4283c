// Pictures of the installer's windows for the sample run and the gallery,
// written as PNG with zlib alone, so no image library is needed. A picture is
// evidence for people only: no verdict of a test depends on one.
#pragma once
#include <windows.h>

// Saves what the screen shows inside window's rectangle (so whatever covers
// it, too) as a PNG file at path (RGB, 8 bits per channel). Returns 1 on
// success, 0 when the window has no area, showed a single colour (nothing
// painted yet) for two seconds, the capture failed or the file could not be
// written.
int saveWindowPng(HWND window, const char* path);
