// The formats of setup.exe and its uninstaller that product texts go into,
// each defined here only: both format their paths, messages, default folder
// and Program Manager commands from them, and the packer computes from the same
// texts how long a product text may be (product_text.h). A wording changed
// here changes both at once. Pointers to literals rather than arrays: the
// compiler pads a long array to 32 bytes, which setup.exe would carry.
#pragma once

namespace product_format {
inline constexpr const char* kFileInFolder = "%s\\%s";  // folder, file name
inline constexpr const char* kStartupCommand =
    "\"%s\\%s\" %s";                                    // folder, mainProgram, startupArguments
inline constexpr const char* kStartCommand = "\"%s\"";  // program path
inline constexpr const char* kCloseCopiesWarning =
    "Do you already have an older version of %s?\r\n\r\nIf you do, MAKE SURE IT IS NOT "
    "RUNNING RIGHT NOW. If it is running, shut it down BEFORE clicking the OK "
    "button.\r\n\r\nIf you have not installed %s before, just click the OK button.";
inline constexpr const char* kInstalledQuestion =
    "%s has been successfully installed on your system. Would you like to start %s now?";
inline constexpr const char* kFailedCaption = "%s Installation Failed";
inline constexpr const char* kClosingNotice =
    "Any copies of %s currently running must now be shut down. This may take a few seconds.";
inline constexpr const char* kNotAFolder =
    "That path specifies a file, and not a new or existing folder name. Please enter a folder "
    "name, such as %s for example.";
inline constexpr const char* kDefaultFolder = "C:\\Program Files\\%s";  // groupName
inline constexpr const char* kCreateGroup = "[CreateGroup(%s)]";
inline constexpr const char* kShowGroup = "[ShowGroup(%s,5)]";
inline constexpr const char* kReplaceItem = "[ReplaceItem(%s)]";
inline constexpr const char* kAddProgramItem = "[AddItem(\"%s\",%s,,,,,\"%s\")]";
inline constexpr const char* kAddUninstallItem = "[AddItem(\"%s\",Uninstall,,,,,\"%s\")]";
inline constexpr const char* kAddStartupItem = "[AddItem(%s,%s,,,,,\"%s\",,%d)]";

// What the uninstaller shows and sends; the running-copies warning goes
// under the caption of setup's own, "Close Running Copies First!".
inline constexpr const char* kUninstallCaption = "%s Uninstall";  // displayName
inline constexpr const char* kUninstallQuestion = "Remove %s and all of its components?";
inline constexpr const char* kUninstallCloseFirst =
    "%s IS RUNNING RIGHT NOW. Shut down every copy of %s BEFORE clicking the OK button.\r\n\r\n"
    "If you do not want to remove %s now, click the Cancel button.";
inline constexpr const char* kUninstallDone = "%s was removed.";
inline constexpr const char* kUninstallFolderKept =
    "%s was removed. The folder %s still holds files that were not installed with it; they were "
    "kept.";
inline constexpr const char* kUninstallFilesKept =
    "%s was removed, except for these files, which could not be deleted:\r\n\r\n%s\r\nThey "
    "were kept in the folder %s. Close any program that uses them, then delete them.";
// Files that differ from the ones the product installed stay: the user may
// have edited or replaced them. Display name, the list, the folder; files
// that could not be deleted may follow.
inline constexpr const char* kUninstallChangedKept =
    "%s was removed, except for these files, which were changed since it was installed:\r\n\r\n"
    "%s\r\nThey were kept in the folder %s.";
inline constexpr const char* kUninstallLockedToo =
    "\r\n\r\nThese files could not be deleted:\r\n\r\n%s\r\nClose any program that uses them, "
    "then delete them.";
// An uninstaller run from a folder that the settings file does not name
// removes nothing but the product's unchanged files there. Display name,
// the folder the settings file names, display name, this folder.
inline constexpr const char* kUninstallElsewhere =
    "%s is installed in the folder %s, not where this uninstaller is: that installation and its "
    "Start Menu entries were kept. Only files identical to those of %s were removed from the "
    "folder %s.";
// The same when the settings file names no folder. Display name twice, this folder.
inline constexpr const char* kUninstallNoneRecorded =
    "No installation of %s is recorded on this computer, so no Start Menu entries were removed. "
    "Only files identical to those of %s were removed from the folder %s.";
// After either: display name, the files (one a line, no line end after the last).
inline constexpr const char* kUninstallDiffer =
    "\r\n\r\nThese files differ from those of %s, so they were kept:\r\n\r\n%s";
inline constexpr const char* kDeleteGroup = "[DeleteGroup(%s)]";
inline constexpr const char* kDeleteItem = "[DeleteItem(%s)]";
}  // namespace product_format
