// Names fixed for every product: the uninstaller's file, the journal, the
// side names of replaced files, Program Manager's service. Defined only here,
// so that setup.exe, the uninstaller and mksetup cannot disagree on one.
#pragma once
#include <string_view>

#include "common/name_fold.h"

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

// While setup replaces files, it keeps a journal of what it set aside and
// created under this name at the top of the installation folder, so that a
// run cut short (killed, power lost) is put right by the next one. An 8.3
// name, so that it has no short alias another name could take.
inline constexpr const char kJournalFileName[] = "~qxsetup.jnl";

// Whether path, as Windows compares names, is the journal or lies beneath a
// folder of its name: no payload path may be either.
inline bool namesJournalFile(std::string_view path) {
  const size_t length = sizeof kJournalFileName - 1;
  if (path.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (foldPathChar(path[i]) != foldPathChar(kJournalFileName[i])) return false;
  }
  return path.size() == length || path[length] == '/' || path[length] == '\\';
}

// The DDE service (and topic) of Program Manager.
inline constexpr const char kProgramManagerService[] = "PROGMAN";
