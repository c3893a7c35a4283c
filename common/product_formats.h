#pragma once

// The formats of setup.exe that product texts go into, each defined here
// only: setup.exe formats its paths, messages, default folder and Program
// Manager commands from them, and the payload builder computes from the same
// texts how long a product text may be (product_text.h). A wording changed
// here changes both at once. Pointers to literals rather than arrays: the
// compiler pads a long array to 32 bytes, which setup.exe would carry.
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
}  // namespace product_format
