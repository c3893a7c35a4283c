// How the engine tells a link from the file or folder it stands for. Windows
// marks every symbolic link and junction as a reparse point. Wine marks a
// Unix symbolic link to a folder so too, but one to a file looks exactly like
// that file to every Win32 call (attributes, the directory listing's reparse
// tag and file id, the volume serial and file index of an open handle: all
// are the target's), and DeleteFileA, MoveFileA and CREATE_ALWAYS act on the
// target. What does tell it is the name the system ends at when it opens the
// path: GetFinalPathNameByHandleA resolves the link, on Windows and under
// Wine alike, so a file that is what it seems has folder's final name
// followed by its own relative path.
#include "payload/link_check.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"
#include "common/name_fold.h"
#include "common/path_separator.h"
#include "common/text_sizes.h"

namespace {

using FinalPathName = DWORD(WINAPI*)(HANDLE file, LPSTR buf, DWORD size, DWORD flags);

// From Vista on; looked up at run time so that the engines still load on
// Windows 95 and NT 4.0. Without it only the attributes are looked at,
// which is enough there: those systems and their successors up to XP have
// no links to files, and their junctions are reparse points.
FinalPathName finalPathFunction() {
  static FinalPathName function = nullptr;
  static bool looked = false;
  if (!looked) {
    looked = true;
    if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
      function = reinterpret_cast<FinalPathName>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "GetFinalPathNameByHandleA")));
    }
  }
  return function;
}

// The full path the system reaches when it opens path, into buf. Returns
// its length, or 0 when the entry cannot be opened or the answer does not
// fit.
DWORD finalPathOf(FinalPathName function, const char* path, char* buf, DWORD size) {
  // No access asked for: a file another program holds without sharing opens
  // too. Backup semantics let a folder open.
  HANDLE entry = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return 0;
  // Flags 0: the normalised long name with its drive letter.
  const DWORD length = function(entry, buf, size, 0);
  CloseHandle(entry);
  return length < size ? length : 0;
}

bool sameName(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (foldPathChar(a[i]) != foldPathChar(b[i])) return false;
  }
  return true;
}

}  // namespace

bool leadsThroughLink(const char* folder, const char* relativePath) {
  char path[kPathBufferSize];
  const size_t folderLength = std::strlen(folder);
  const bool folderEndsInSeparator = folderLength > 0 && isPathSeparator(folder[folderLength - 1]);
  if (!formatText(path, sizeof path, folderEndsInSeparator ? "%s%s" : "%s\\%s", folder,
                  relativePath)) {
    return true;
  }
  const size_t start = folderLength + (folderEndsInSeparator ? 0 : 1);
  for (char* c = path + start; *c != '\0'; ++c) {
    if (*c == '/') *c = '\\';
  }
  // Each entry from the folder on, by its attributes: this finds every link
  // on Windows and Wine's links to folders.
  for (size_t end = start;; ++end) {
    const char kept = path[end];
    if (kept != '\\' && kept != '\0') continue;
    path[end] = '\0';
    const DWORD attributes = GetFileAttributesA(path);
    path[end] = kept;
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) return true;
    if (kept == '\0') {
      // A folder that passed is what it seems; only a file can hide a link.
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
      break;
    }
    // Nothing lies beyond a file: the path leads nowhere.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  }
  // Wine's links to files: the name the file ends at must be the folder's
  // own final name and the relative path, in any letter case. This covers
  // every folder on the way too.
  const FinalPathName function = finalPathFunction();
  if (function == nullptr) return false;
  char folderFinal[kPathBufferSize];
  const DWORD folderFinalLength = finalPathOf(function, folder, folderFinal, sizeof folderFinal);
  // A folder whose final name cannot be had (a file system that does not
  // give it) leaves the attributes to decide, as on older systems.
  if (folderFinalLength == 0) return false;
  char entryFinal[kPathBufferSize];
  const DWORD entryFinalLength = finalPathOf(function, path, entryFinal, sizeof entryFinal);
  if (entryFinalLength == 0) return true;
  // "\\?\C:\" keeps its separator; any other folder gets one here.
  const size_t joint = folderFinal[folderFinalLength - 1] == '\\' ? 0 : 1;
  const size_t relativeLength = std::strlen(path + start);
  if (entryFinalLength != folderFinalLength + joint + relativeLength) return true;
  if (!sameName(entryFinal, folderFinal, folderFinalLength)) return true;
  if (joint != 0 && entryFinal[folderFinalLength] != '\\') return true;
  return !sameName(entryFinal + folderFinalLength + joint, path + start, relativeLength);
}
