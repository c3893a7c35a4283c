#include "shell/title_match.h"

#include <cstring>

bool titleMatchesProduct(const char* title, const char* displayName) {
  // An empty name would be a prefix of every title and ask every window on
  // the desktop to quit.
  if (title == nullptr || displayName == nullptr || displayName[0] == '\0') return false;
  return std::strncmp(title, displayName, std::strlen(displayName)) == 0;
}
