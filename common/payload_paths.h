// The one rule for payload paths, for every program that writes or reads
// them: mksetup when it reads a file list, --test and --extract when they read
// a setup.exe back (one path at a time and as a set), and the engine when it
// loads its own payload (one path at a time: there a name given twice is
// written twice or ends in code 1 (payload/extract.cpp), and a file where a
// folder must be ends in code 1, so the set check would cost every setup.exe
// its code for nothing). Each caller words
// the verdict its own way; none decides it on its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// How long a path may be, decided once for mksetup, setup.exe and the
// uninstaller. Windows' ANSI file functions take a path of at most MAX_PATH
// (260) bytes with its NUL, full or relative as given; Wine's too, since they
// convert through a MAX_PATH buffer. The "\\?\" prefix that lifts the limit
// is not there for the ANSI functions of Windows 95, so every full path the
// engines touch stays within kLongestFullPath: the installation folder, "\",
// the payload path and the name an earlier file waits under while it is
// replaced. A payload path of up to kLongestPayloadPath characters leaves
// room for a folder of kAlwaysAcceptedFolder characters; setup.exe accepts a
// longer folder when its own longest path leaves room for it
// (longestFolderFor), and refuses, naming the file, a folder that does not.
inline constexpr size_t kLongestFullPath = 259;
inline constexpr size_t kAlwaysAcceptedFolder = 100;
inline constexpr size_t kLongestSideSuffix = 10;  // ".~setup999", as fixed_names.h forms it
inline constexpr size_t kLongestPayloadPath =
    kLongestFullPath - kAlwaysAcceptedFolder - 1 - kLongestSideSuffix;  // 148

// The longest installation folder (a full path, no trailing "\") that leaves
// every full path within kLongestFullPath for a payload whose longest path
// has longestPath characters; 0 when none does.
constexpr size_t longestFolderFor(size_t longestPath) {
  return longestPath + 1 + kLongestSideSuffix >= kLongestFullPath
             ? 0
             : kLongestFullPath - kLongestSideSuffix - 1 - longestPath;
}

// Why a single path cannot be a payload path.
enum PayloadPathFault : int {
  kPathSound = 0,
  kPathEmpty,
  kPathTooLong,             // longer than kLongestPayloadPath
  kPathDrive,               // "C:..."
  kPathLeadingSeparator,    // "/..." or "\..."
  kPathBackslash,           // "\" used as a separator
  kPathForbiddenCharacter,  // a control character or one of < > : " | ? *
  kPathNotAscii,            // a byte above 127: its letter depends on the code page
  kPathEmptyComponent,      // "a//b", "a/"
  kPathDotComponent,        // "."
  kPathDotDotComponent,     // ".."
  kPathBadComponent,        // a component Windows does not create as written
  kPathNoRoomForSideName,   // the file name plus ".~setup999" passes 255 characters
  kPathJournalName,         // the first component is setup's journal (kJournalFileName)
};

struct PayloadPathCheck {
  PayloadPathFault fault;
  // The component concerned, for kPathBadComponent and kPathNoRoomForSideName;
  // the character concerned (length 1), for kPathBackslash,
  // kPathForbiddenCharacter and kPathNotAscii.
  size_t componentStart;
  size_t componentLength;
  // windowsNameProblem's reason, for kPathBadComponent.
  const char* nameProblem;
};

// Checks one path: relative, "/"-separated, ASCII, at most
// kLongestPayloadPath characters, and every component a name Windows creates as written (no
// "." or "..", no device name, no trailing dot or blank, at most 255
// characters), the last one with room for its side name, and the first one
// not the name of setup's journal, in any letter case. Returns the first
// fault found, checking the whole path (emptiness, length, drive, leading
// separator), then its characters in order, then its components in order;
// kPathSound when there is none.
PayloadPathCheck checkPayloadPath(std::string_view path);

// Why path (NUL-terminated) cannot be a payload path, in the words every
// reader gives (the engine, the uninstaller, mksetup and --test/--extract;
// mksetup and its readers go on to say where, and which character), or
// nullptr when it can. Faults that call for the same remedy share a reason,
// so that the engines carry few words: six reasons in all.
const char* payloadPathProblem(const char* path);

// The reason payloadPathProblem gives for fault; nullptr for kPathSound.
const char* payloadPathReason(PayloadPathFault fault);

// How two paths of one payload can clash on Windows, where names are
// compared without regard to ASCII letter case.
enum PayloadPathClash : int {
  kNoPathClash = 0,
  kPathSameFile,      // the later path names the same file as the earlier one
  kPathBelowAFile,    // the later path needs a folder where the earlier one puts a file
  kPathAboveAnother,  // the later path names a folder that the earlier one needs
};

struct PayloadPathSetCheck {
  PayloadPathClash clash;
  uint32_t earlier;  // indexes into the paths, earlier < later (with a clash only)
  uint32_t later;
};

// Checks that count paths, each of which passes checkPayloadPath, can all be
// written: no two name the same file and none needs a folder where another
// puts a file. order is the caller's scratch room for count indexes. Of all
// clashing pairs the one whose later index is smallest (then whose earlier
// one is) is returned: the first clash a reader of the list meets in its
// order. Allocates nothing; O(n log n) comparisons of paths, and at most one
// more step a path for each of its folders that is a path of the set too.
PayloadPathSetCheck checkPayloadPathSet(const char* const* paths, uint32_t count, uint32_t* order);
