// The installed-programs entry in the registry. Every function used here
// (ADVAPI32's Reg*A) is there on Windows 95 and NT 4.0.
#include <windows.h>

#include <cstring>

#include "shell/installed_entry.h"

namespace {

bool setText(HKEY key, const char* name, const char* value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS;
}

bool setNumber(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

bool writeValues(HKEY key, const InstalledEntry& entry) {
  bool ok = setText(key, "DisplayName", entry.displayName) &&
            setText(key, "UninstallString", entry.uninstallString) &&
            setText(key, "QuietUninstallString", entry.quietUninstallString) &&
            setText(key, "InstallLocation", entry.installLocation) &&
            setText(key, "DisplayIcon", entry.displayIcon) &&
            setNumber(key, "EstimatedSize", entry.estimatedSizeKb) &&
            setNumber(key, "NoModify", 1) && setNumber(key, "NoRepair", 1);
  if (ok && entry.displayVersion[0] != '\0') {
    ok = setText(key, "DisplayVersion", entry.displayVersion);
  }
  if (ok && entry.publisher[0] != '\0') ok = setText(key, "Publisher", entry.publisher);
  return ok;
}

// The InstallLocation of the key at path under root into buf. Returns 1, or
// 0 when there is no such key or value, or it is no text that fits.
int readInstallLocation(HKEY root, const char* path, char* buf, DWORD size) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD length = size - 1;
  const LONG read = RegQueryValueExA(key, "InstallLocation", nullptr, &type,
                                     reinterpret_cast<BYTE*>(buf), &length);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ || length == 0) return 0;
  // The value may lack its NUL; the room for one was kept.
  buf[length] = '\0';
  return 1;
}

}  // namespace

int writeInstalledEntry(const InstalledEntry& entry) {
  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  const int results[] = {kEntryForTheMachine, kEntryForTheUser};
  for (int i = 0; i < 2; ++i) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(roots[i], entry.keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
      continue;
    }
    const bool written = writeValues(key, entry);
    RegCloseKey(key);
    if (written) return results[i];
    // Half an entry would list a product that cannot be removed from there.
    RegDeleteKeyA(roots[i], entry.keyPath);
  }
  return kEntryNotWritten;
}

int removeInstalledEntry(const char* groupName, const char* folder,
                         bool (*belongsHere)(const char* installLocation, const char* folder)) {
  char path[kPathBufferSize];
  if (!formatInstalledEntryKey(path, sizeof path, groupName)) return 0;
  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  int removed = 0;
  for (HKEY root : roots) {
    char location[kPathBufferSize];
    if (!readInstallLocation(root, path, location, sizeof location)) continue;
    if (belongsHere(location, folder) && RegDeleteKeyA(root, path) == ERROR_SUCCESS) ++removed;
  }
  return removed;
}
