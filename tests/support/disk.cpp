// The tests' disk chores through Win32 and the C runtime under Wine, so that
// a test sees drives, names and links as the installer does, never through
// Unix paths. Meant for scratch folders: removeTree deletes whatever it is
// given.
#include "tests/support/disk.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"

namespace {

DWORD attributesOf(const char* path) { return GetFileAttributesA(path); }

// Closes a C file on every return path of the comparisons below.
struct FileCloser {
  // Null when fopen failed; the destructor then closes nothing.
  FILE* file;
  ~FileCloser() {
    if (file != nullptr) fclose(file);
  }
};

}  // namespace

int pathExists(const char* path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

int isFolder(const char* path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int isPlainFile(const char* path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

long long fileSize(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  // The two 32-bit halves are joined: high 1 and low 5 give 4294967301.
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int sameContent(const char* pathA, const char* pathB) {
  FileCloser a{fopen(pathA, "rb")};
  FileCloser b{fopen(pathB, "rb")};
  if (a.file == nullptr || b.file == nullptr) return 0;
  // Static, so the two 64 KiB buffers live off the stack and are shared by all calls.
  static unsigned char bufferA[65536];
  static unsigned char bufferB[65536];
  for (;;) {
    const size_t gotA = fread(bufferA, 1, sizeof bufferA, a.file);
    const size_t gotB = fread(bufferB, 1, sizeof bufferB, b.file);
    // Unequal chunk lengths mean the sizes differ or one read failed.
    if (gotA != gotB || memcmp(bufferA, bufferB, gotA) != 0) return 0;
    // Both files ended on the same read; the result is still 0 if either stream had a read error.
    if (gotA == 0) return ferror(a.file) == 0 && ferror(b.file) == 0;
  }
}

int holdsText(const char* path, const char* text) {
  FileCloser file{fopen(path, "rb")};
  if (file.file == nullptr) return 0;
  char buffer[4096];
  // One read of at most 4096 bytes, so a file longer than text returns more bytes than
  // strlen(text) and fails the test.
  const size_t got = fread(buffer, 1, sizeof buffer, file.file);
  return got == strlen(text) && memcmp(buffer, text, got) == 0;
}

int writeTextFile(const char* path, const char* text) {
  FILE* file = fopen(path, "wb");
  if (file == nullptr) return 0;
  const size_t length = strlen(text);
  const int written = fwrite(text, 1, length, file) == length;
  // The fclose result counts too, because buffered bytes are written out at close.
  return (fclose(file) == 0) && written;
}

int removeTree(const char* path) {
  const DWORD attributes = attributesOf(path);
  // Nothing at path already meets the promise that nothing is left.
  if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // Clears read-only so DeleteFileA can remove the file.
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
    return !pathExists(path);
  }
  // Children are removed first and their results are ignored. RemoveDirectoryA fails on a folder
  // that is still non-empty, so the final pathExists check reports any leftover.
  visitEntries(
      path, [](const char* child, const WIN32_FIND_DATAA&, void*) { removeTree(child); }, nullptr);
  RemoveDirectoryA(path);
  return !pathExists(path);
}

int makeFolderPath(const char* path) {
  char partial[MAX_PATH];
  // Returns 0 when copyText cannot take path.
  if (!copyText(partial, sizeof partial, path)) return 0;
  for (char* at = partial; *at != '\0'; ++at) {
    // Each separator ends a prefix to create, except one at the start or right after a drive
    // colon. "C:\a\b" creates "C:\a" and then "C:\a\b". Failures such as an existing folder are
    // ignored; only the final isFolder decides.
    if ((*at == '\\' || *at == '/') && at > partial && at[-1] != ':') {
      const char kept = *at;
      *at = '\0';
      CreateDirectoryA(partial, nullptr);
      *at = kept;
    }
  }
  CreateDirectoryA(partial, nullptr);
  return isFolder(path);
}

int visitEntries(const char* folder, EntryVisitor visit, void* context) {
  char pattern[MAX_PATH];
  if (!formatText(pattern, sizeof pattern, "%s\\*", folder)) return 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    // In a do-while, continue jumps to the condition, so FindNextFileA still advances past "." and
    // "..".
    if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
    char path[MAX_PATH];
    // An entry whose full path does not fit MAX_PATH is skipped without a call.
    if (formatText(path, sizeof path, "%s\\%s", folder, found.cFileName))
      visit(path, found, context);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return 1;
}

int countEntries(const char* folder) {
  int count = 0;
  const int listed = visitEntries(
      folder,
      [](const char*, const WIN32_FIND_DATAA&, void* counted) { ++*static_cast<int*>(counted); },
      &count);
  // Returning -1 tells an unreadable folder apart from an empty one.
  return listed ? count : -1;
}

int countFilesBelow(const char* folder) {
  int files = 0;
  visitEntries(
      folder,
      [](const char* path, const WIN32_FIND_DATAA& found, void* counted) {
        *static_cast<int*>(counted) +=
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? countFilesBelow(path) : 1;
      },
      &files);
  return files;
}

int programsFolder(char* buf, size_t size) {
  char path[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) {
    return 0;
  }
  return copyText(buf, size, path);
}

int windowsFolder(char* buf, size_t size) {
  const UINT length = GetWindowsDirectoryA(buf, static_cast<UINT>(size));
  // When buf is too small, GetWindowsDirectoryA returns the size it needs, which is at least size,
  // so length < size means the path fit.
  return length > 0 && length < size;
}

int readProfileValue(const char* iniPath, const char* section, const char* key, char* buf,
                     size_t size) {
  // A default that no real value equals tells "absent" from "empty".
  static const char kAbsent[] = "\001absent\001";
  GetPrivateProfileStringA(section, key, kAbsent, buf, static_cast<DWORD>(size), iniPath);
  if (strcmp(buf, kAbsent) == 0) {
    buf[0] = '\0';
    return 0;
  }
  return 1;
}
