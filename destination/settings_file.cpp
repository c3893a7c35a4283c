// The profile API behind dataDir. A value longer than the caller's buffer is
// not used at all, and removal compares paths only once the system resolves
// both.
#include "destination/settings_file.h"

#include <windows.h>

#include "common/bounded_text.h"
#include "common/product_formats.h"
#include "common/text_sizes.h"
#include "destination/full_path.h"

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
  // Static: the engines have no stack probes, so no frame may reach a page.
  static char value[kReadCapacity];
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

namespace {

// Whether the profile file in the Windows directory holds nothing but blanks
// and line ends, so that deleting it loses nothing: a comment or a line
// outside any section counts as something.
bool holdsOnlyBlanks(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char bytes[kPathBufferSize];
  DWORD got = 0;
  const BOOL read = ReadFile(file, bytes, sizeof bytes, &got, nullptr);
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  if (!read || size != got) return false;
  for (DWORD i = 0; i < got; ++i) {
    if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') return false;
  }
  return true;
}

}  // namespace

int removeDataDir(const char* settingsFileName, const char* folder) {
  char stored[kPathBufferSize];
  // A value too long for any folder of ours cannot name this one.
  if (!readDataDir(settingsFileName, stored, sizeof stored, "")) return 0;
  // Absent or empty names no folder and stays as it is.
  if (!sameSystemPath(stored, folder)) return 0;
  if (!WritePrivateProfileStringA(kSection, kKey, nullptr, settingsFileName)) return 0;
  // Static, as value above: no frame of the engines may reach a page.
  static char rest[kPathBufferSize];
  if (GetPrivateProfileSectionA(kSection, rest, sizeof rest, settingsFileName) == 0) {
    WritePrivateProfileStringA(kSection, nullptr, nullptr, settingsFileName);
  }
  if (GetPrivateProfileSectionNamesA(rest, sizeof rest, settingsFileName) == 0) {
    char windows[kPathBufferSize];
    static char path[kPathBufferSize];
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    // The profile API keeps a copy of the file; let it go before deleting.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, settingsFileName);
    if (length > 0 && length < sizeof windows &&
        formatText(path, sizeof path, product_format::kFileInFolder, windows, settingsFileName) &&
        holdsOnlyBlanks(path)) {
      DeleteFileA(path);
    }
  }
  return 1;
}
