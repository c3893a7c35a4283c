// The values of the installed-programs entry, computed without Win32 so
// that they are tested natively; only installed_entry_registry.cpp writes them.
#include "shell/installed_entry.h"

#include "common/bounded_text.h"

int formatInstalledEntryKey(char* buf, size_t size, const char* groupName) {
  return formatText(buf, size, "%s\\%s", kUninstallKeyParent, groupName);
}

int buildInstalledEntry(const ProductConfig& product, const InstallPaths& paths,
                        uint64_t payloadBytes, InstalledEntry* entry) {
  if (paths.installDir[0] == '\0' || paths.programPath[0] == '\0' ||
      paths.uninstallerPath[0] == '\0') {
    return 0;
  }
  // Quoted, so that a folder with blanks cannot make the system try a
  // shorter program name first.
  if (!formatInstalledEntryKey(entry->keyPath, sizeof entry->keyPath, product.groupName) ||
      !formatText(entry->uninstallString, sizeof entry->uninstallString, "\"%s\"",
                  paths.uninstallerPath) ||
      !formatText(entry->quietUninstallString, sizeof entry->quietUninstallString, "\"%s\" /S",
                  paths.uninstallerPath)) {
    return 0;
  }
  entry->displayName = product.displayName;
  entry->installLocation = paths.installDir;
  entry->displayIcon = paths.programPath;
  entry->displayVersion = product.displayVersion;
  entry->publisher = product.publisher;
  const uint64_t kilobytes = payloadBytes / 1024 + (payloadBytes % 1024 != 0 ? 1 : 0);
  entry->estimatedSizeKb = kilobytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(kilobytes);
  return 1;
}
