#include "destination/full_path.h"

#include <windows.h>

#include <cstring>

#include "common/text_sizes.h"
#include "destination/path_text.h"

int systemFullPath(const char* path, char* buf, size_t size) {
  char full[kPathBufferSize];
  const DWORD fullLength = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (fullLength == 0 || fullLength >= sizeof full) return 0;
  char longForm[kPathBufferSize];
  const DWORD longLength = GetLongPathNameA(full, longForm, sizeof longForm);
  // A path that does not exist (yet) has no long form to look up.
  const bool haveLongForm = longLength > 0 && longLength < sizeof longForm;
  return canonicalFullPath(buf, size, haveLongForm ? longForm : full);
}

void foldLetterCase(char* text) { CharUpperBuffA(text, static_cast<DWORD>(std::strlen(text))); }

bool sameSystemPath(const char* a, const char* b) {
  char fullA[kPathBufferSize];
  char fullB[kPathBufferSize];
  if (!isFullPath(a) || !isFullPath(b) || !systemFullPath(a, fullA, sizeof fullA) ||
      !systemFullPath(b, fullB, sizeof fullB)) {
    return false;
  }
  foldLetterCase(fullA);
  foldLetterCase(fullB);
  return sameFullPath(fullA, fullB);
}
