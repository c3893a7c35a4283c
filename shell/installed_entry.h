// The product's entry among the installed programs (Add/Remove Programs,
// "Apps & features", `wine uninstaller --list`): the key Uninstall\<groupName>,
// under HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER when the machine-wide key
// cannot be written. Never left half written, and the uninstaller removes it
// only where it names the folder being removed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/install_paths.h"
#include "common/product_config.h"
#include "common/text_sizes.h"

inline constexpr char kUninstallKeyParent[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// What the key holds: every text is a REG_SZ, the numbers REG_DWORDs.
struct InstalledEntry {
  char keyPath[kPathBufferSize];               // below the root
  const char* displayName;                     // DisplayName
  char uninstallString[kPathBufferSize];       // UninstallString: the quoted uninstaller
  char quietUninstallString[kPathBufferSize];  // QuietUninstallString: the same with /S
  const char* installLocation;                 // InstallLocation
  const char* displayIcon;                     // DisplayIcon: the main program
  const char* displayVersion;                  // DisplayVersion; "" is not written
  const char* publisher;                       // Publisher; "" is not written
  uint32_t estimatedSizeKb;                    // EstimatedSize: the payload, KB rounded up
  // NoModify and NoRepair are always 1: there is no modify or repair road.
};

// The key's path for groupName into buf. Returns 1, or 0 (buf empty) when it
// does not fit.
int formatInstalledEntryKey(char* buf, size_t size, const char* groupName);

// Fills *entry for product installed at paths (built by buildInstallPaths)
// with payloadBytes in all; the texts point into product and paths, which
// must outlive it. Returns 1, or 0 when a text does not fit (nothing is to be
// written then).
int buildInstalledEntry(const ProductConfig& product, const InstallPaths& paths,
                        uint64_t payloadBytes, InstalledEntry* entry);

// Where writeInstalledEntry put the key.
enum InstalledEntryRoot : int {
  kEntryNotWritten = 0,
  kEntryForTheMachine = 1,  // HKEY_LOCAL_MACHINE
  kEntryForTheUser = 2,     // HKEY_CURRENT_USER
};

// Writes the key with every value of entry, under HKEY_LOCAL_MACHINE, or
// under HKEY_CURRENT_USER when that fails. A key left half written is
// deleted before the next root is tried. Returns an InstalledEntryRoot.
int writeInstalledEntry(const InstalledEntry& entry);

// Deletes groupName's key under each root where its InstallLocation names
// folder, as belongsHere(InstallLocation, folder) judges; a key naming
// another folder, or none, stays. Returns how many keys were deleted.
int removeInstalledEntry(const char* groupName, const char* folder,
                         bool (*belongsHere)(const char* installLocation, const char* folder));
