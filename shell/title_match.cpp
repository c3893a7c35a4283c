// The title prefix test on bytes alone: no Win32 and no locale, so a title
// matches the same way on every Windows and in the native tests.
#include "shell/title_match.h"

#include <cstring>

bool titleMatchesProduct(const char* title, const char* displayName) {
  // An empty name would be a prefix of every title and ask every window on
  // the desktop to quit.
  if (title == nullptr || displayName == nullptr || displayName[0] == '\0') return false;
  return std::strncmp(title, displayName, std::strlen(displayName)) == 0;
}
