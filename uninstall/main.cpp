// The uninstaller's entry: its arguments, and which of its two runs this is.
// It only dispatches; the work is uninstall_sequence.cpp's.
#include <windows.h>

#include <cstring>

#include "uninstall/self_removal.h"
#include "uninstall/uninstall_sequence.h"

// The program starts without the C runtime's startup code (see
// cmake/engine_size.cmake), which is what would split the command line into
// __argc and __argv. msvcrt does the same split on request, by the same rules.
extern "C" {
struct _startupinfo {
  int newmode;
};
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** environment,
                                                int expandWildcards, _startupinfo* startup);
}

// Started with no arguments it removes the product, asking first; with /S
// alone (the installed-programs entry's QuietUninstallString) it removes it
// without any window. Only the exact cleanup form makes it the copy that
// deletes the original; other arguments are ignored, as they always were.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  char** argv = nullptr;
  char** environment = nullptr;
  _startupinfo startup = {0};
  // Wildcards stay as written: a path is never a pattern here.
  if (__getmainargs(&argc, &argv, &environment, 0, &startup) < 0 || argv == nullptr) argc = 0;
  if (argc > 1 && std::strcmp(argv[1], kRemoveOriginalOption) == 0) {
    return runCleanup(argc, argv);
  }
  return runUninstall(argc == 2 && std::strcmp(argv[1], kSilentRemovalOption) == 0);
}
