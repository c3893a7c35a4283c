// The Win32 side of full paths: the system resolves, common/full_path_text
// makes canonical. GetLongPathNameA comes from GetProcAddress, with a
// fallback one component at a time.
#include "destination/full_path.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"
#include "common/full_path_text.h"
#include "common/text_sizes.h"

namespace {

int findStoredName(const char* path, char* name, size_t size, void*) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return copyText(name, size, found.cFileName);
}

using LongPathNameFunction = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);

// Windows 95 and NT 4.0 lack GetLongPathNameA, and their loader refuses a
// program that imports it, so it is looked up when needed.
LongPathNameFunction systemLongPathName() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  // Through a function type without parameters, which any function pointer
  // may be cast to and from.
  return reinterpret_cast<LongPathNameFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetLongPathNameA")));
}

}  // namespace

int longPathByComponents(const char* full, char* buf, size_t size) {
  return longFormByComponents(buf, size, full, findStoredName, nullptr);
}

int systemFullPath(const char* path, char* buf, size_t size) {
  char full[kPathBufferSize];
  const DWORD fullLength = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (fullLength == 0 || fullLength >= sizeof full) return 0;
  char longForm[kPathBufferSize];
  bool haveLongForm;
  if (const LongPathNameFunction longPathName = systemLongPathName()) {
    const DWORD longLength = longPathName(full, longForm, sizeof longForm);
    haveLongForm = longLength > 0 && longLength < sizeof longForm;
  } else {
    haveLongForm = longPathByComponents(full, longForm, sizeof longForm) != 0;
  }
  // A path that does not exist (yet) has no long form to look up.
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
