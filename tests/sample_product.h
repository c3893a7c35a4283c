// The sample product as the tests know it, written out independently of the
// description file the build packages, so a change on either side shows.
#pragma once
#include <string>

#include "common/bounded_text.h"
#include "common/install_paths.h"
#include "common/product_config.h"

inline constexpr ProductConfig kSampleProduct{
    "Zelvan7",
    "Zelvan 7.0",
    "zelvan7.ini",
    1,
    "This application is much more useful if it can update your statistics at scheduled times. "
    "In order to do this, it must be  installed in your startup folder. Do you want Zelvan 7.0 "
    "to be installed in your startup folder?",
    "zelvang.exe",
    "-icon",
    1,
    1,
    "",
    "",
    1,
};

// Installed in the default folder, whose name has a blank in it.
inline constexpr InstallPaths kSamplePaths{
    "C:\\Program Files\\Zelvan7",
    "C:\\Program Files\\Zelvan7\\zelvang.exe",
    "\"C:\\Program Files\\Zelvan7\\zelvang.exe\" -icon",
    "C:\\Program Files\\Zelvan7\\qxuninst.exe",
};

// Program Manager commands 1..10 for kSampleProduct and kSamplePaths.
inline constexpr const char* kSampleCommands[] = {
    "[CreateGroup(Zelvan7)]",
    "[ShowGroup(Zelvan7,5)]",
    "[ReplaceItem(Zelvan 7.0)]",
    "[AddItem(\"C:\\Program Files\\Zelvan7\\zelvang.exe\",Zelvan 7.0,,,,,"
    "\"C:\\Program Files\\Zelvan7\")]",
    "[ReplaceItem(Uninstall)]",
    "[AddItem(\"C:\\Program Files\\Zelvan7\\qxuninst.exe\",Uninstall,,,,,"
    "\"C:\\Program Files\\Zelvan7\")]",
    "[CreateGroup(Startup)]",
    "[ShowGroup(Startup,5)]",
    "[ReplaceItem(Zelvan7)]",
    // Quotes around the path only, "-icon" after them, named by the group,
    // minimised.
    "[AddItem(\"C:\\Program Files\\Zelvan7\\zelvang.exe\" -icon,Zelvan7,,,,,"
    "\"C:\\Program Files\\Zelvan7\",,1)]",
};

// Paths under a folder of 500 characters. The folder appears twice in
// commands 4, 6 and 10, which then exceed the 1024-byte command buffer; the
// other commands still fit.
struct OversizeInstallPaths {
  std::string dir = "C:\\" + std::string(500, 'd');
  std::string program = dir + "\\zelvang.exe";
  std::string startup = "\"" + program + "\" -icon";
  std::string uninstaller = dir + "\\qxuninst.exe";

  InstallPaths paths() const {
    InstallPaths result;
    copyText(result.installDir, sizeof result.installDir, dir.c_str());
    copyText(result.programPath, sizeof result.programPath, program.c_str());
    copyText(result.startupCommand, sizeof result.startupCommand, startup.c_str());
    copyText(result.uninstallerPath, sizeof result.uninstallerPath, uninstaller.c_str());
    return result;
  }
};
