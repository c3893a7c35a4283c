// The product's running copies, closed before their files are replaced or
// removed. A copy is a window whose title begins with the display name and
// whose process runs a program from the installation folder: the title alone
// would take in an editor showing "<displayName> notes.txt", or a second
// uninstaller's question box. Nothing else is ever asked to quit.
#pragma once
#include <windows.h>

#include <cstddef>

#include "common/text_sizes.h"

// Makes path full and canonical, as the system resolves it, into buf (size
// bytes); returns 1, or 0 when it cannot. destination's systemFullPath.
using FullPathFunction = int (*)(const char* path, char* buf, size_t size);

// What tells a running copy of the product from any other window.
struct ProductWindows {
  const char* displayName;  // the title prefix
  FullPathFunction fullPath;
  DWORD ownProcess;                  // this process: never a running copy
  char folder[kPathBufferSize];      // the installation folder, resolved; empty: no copies
  char ownProgram[kPathBufferSize];  // this program's file, resolved; empty when unknown
};

// Fills *windows for displayName and installFolder, both resolved with
// fullPath and with letter case folded. Returns 1, or 0 when the folder
// cannot be resolved: then no window counts as a running copy.
int describeProductWindows(ProductWindows* windows, const char* displayName,
                           const char* installFolder, FullPathFunction fullPath);

// Whether window is a running copy: its title begins with displayName
// (title_match.h), it belongs to another process, and that process runs a
// program inside the folder that is not this program's own file (another
// run of this uninstaller is no copy of the product). When the program
// cannot be told, the window is not one.
bool isRunningCopy(HWND window, const ProductWindows& windows);

// Tells the user that running copies will be shut down, waits 4 s, posts
// WM_QUIT to every top-level window that isRunningCopy, and waits 4 s more.
void closeRunningCopies(const ProductWindows& windows);

// What a silent run does instead: no notice and no fixed waits. Posts
// WM_QUIT to the same windows and, when there were any, waits (polling, at
// most 4 s) until none of them is left.
void closeRunningCopiesQuietly(const ProductWindows& windows);

// EnumWindows callback of closeRunningCopies; the value is the
// const ProductWindows*. Always continues.
BOOL CALLBACK quitMatchingWindow(HWND window, LPARAM windows);
