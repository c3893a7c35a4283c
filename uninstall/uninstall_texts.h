// The uninstaller's closing message, platform-free: no Win32, so it is
// tested natively. A list that does not fit is shortened by whole lines.
#pragma once
#include <cstddef>
#include <cstdint>

// What the settings file's dataDir says of the folder the uninstaller runs in.
enum class RecordedInstallation {
  kHere,       // it names this folder: this is the product's installation
  kElsewhere,  // it names another folder (which may be gone)
  kNone,       // it is absent or empty
};

// What a removal did, for its closing message.
struct RemovalReport {
  const char* displayName;
  const char* folder;  // where the uninstaller ran
  RecordedInstallation recorded;
  const char* recordedFolder;  // kElsewhere: the folder dataDir names, as written
  const char* const* changed;  // kept: they differ from the files installed there
  uint32_t changedCount;
  const char* const* locked;  // kept: they could not be deleted
  uint32_t lockedCount;
  bool folderRemains;  // the folder still holds files that were not installed
};

// Formats the message that ends a removal into buf (size bytes). The files
// (relative paths, shown with "\") are listed one a line, as many as fit
// and then "and N more"; with two lists, each has at least half the room.
//   - recorded kHere, nothing kept: that the product was removed, and when
//     folderRemains that the folder still holds other files;
//   - kHere, files that could not be deleted only: those, and their folder;
//   - kHere, changed files: those and their folder, then any that could not
//     be deleted;
//   - kElsewhere or kNone: where the installation is (or that none is
//     recorded) and that only identical files went from folder, then the
//     changed files and those that could not be deleted.
// Returns 1, or 0 (buf empty) when even the shortest form does not fit.
int formatFinalMessage(char* buf, size_t size, const RemovalReport& report);

// Whether nothing of the product is left that the uninstaller knows of: no
// file kept, and no installation recorded elsewhere (whose Start Menu
// entries and settings stay). Exit code 0 when true, 1 otherwise.
bool productWhollyRemoved(const RemovalReport& report);
