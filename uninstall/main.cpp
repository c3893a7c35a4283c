#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "uninstall/self_removal.h"
#include "uninstall/uninstall_sequence.h"

// Started with no arguments it removes the product; only the exact cleanup
// form makes it the copy that deletes the original.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc > 1 && std::strcmp(__argv[1], kRemoveOriginalOption) == 0) {
    return runCleanup(__argc, __argv);
  }
  return runUninstall();
}
