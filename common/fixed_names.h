#pragma once

// Names that are the same for every product the engine installs.

// The uninstaller every payload must carry at its top level; the program
// group's "Uninstall" item starts it.
inline constexpr const char kUninstallerFileName[] = "qxuninst.exe";

// While a payload file replaces an earlier file of the same name, the
// earlier one waits beside it as "<name>.~setup<n>", n from 1 to
// kLongestSideNumber; the suffix takes at most kSideSuffixLength characters.
inline constexpr const char kSideNameFormat[] = "%s.~setup%d";
inline constexpr int kLongestSideNumber = 999;
inline constexpr unsigned kSideSuffixLength = 10;  // ".~setup999"
static_assert(kLongestSideNumber < 1000, "the suffix would pass kSideSuffixLength");

// The DDE service (and topic) of Program Manager.
inline constexpr const char kProgramManagerService[] = "PROGMAN";
