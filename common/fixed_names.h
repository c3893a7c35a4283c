#pragma once

// Names that are the same for every product the engine installs.

// The uninstaller every payload must carry at its top level; the program
// group's "Uninstall" item starts it.
inline constexpr const char kUninstallerFileName[] = "qxuninst.exe";

// The DDE service (and topic) of Program Manager.
inline constexpr const char kProgramManagerService[] = "PROGMAN";
