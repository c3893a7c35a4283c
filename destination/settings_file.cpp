#include "destination/settings_file.h"

#include <windows.h>

#include "common/bounded_text.h"

namespace {

constexpr char kSection[] = "Options";
constexpr char kKey[] = "dataDir";

// Larger than any buffer a caller hands in, so that a value which fills the
// caller's buffer exactly can be told from one the profile API had to cut.
constexpr size_t kReadCapacity = 4096;

}  // namespace

int readDataDir(const char* settingsFileName, char* buf, size_t size, const char* defaultValue) {
  if (buf == nullptr || size == 0 || size >= kReadCapacity) return 0;
  // Read into a buffer of our own: the caller may pass its buffer as the
  // default too, and the API must not read and write the same memory.
  char value[kReadCapacity];
  const DWORD length = GetPrivateProfileStringA(kSection, kKey, defaultValue, value,
                                                static_cast<DWORD>(sizeof value), settingsFileName);
  if (length >= size) {
    if (buf != defaultValue) copyText(buf, size, defaultValue);
    return 0;
  }
  return copyText(buf, size, value);
}

int writeDataDir(const char* settingsFileName, const char* folder) {
  return WritePrivateProfileStringA(kSection, kKey, folder, settingsFileName) ? 1 : 0;
}
