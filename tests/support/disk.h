// What the Win32 tests and the e2e robot look at and prepare on disk,
// through the same Win32 view of the prefix that the installer has.
#pragma once
#include <windows.h>

#include <cstddef>

// 1 when something exists at path; isFolder/isPlainFile say which kind.
int pathExists(const char* path);
int isFolder(const char* path);
int isPlainFile(const char* path);

// Size of the file at path in bytes, or -1 when it cannot be opened.
long long fileSize(const char* path);

// 1 when both files open and hold the same bytes, 0 otherwise.
int sameContent(const char* pathA, const char* pathB);

// 1 when the file at path holds exactly text, 0 otherwise.
int holdsText(const char* path, const char* text);

// Writes text as the whole content of path. Returns 1 on success.
int writeTextFile(const char* path, const char* text);

// Deletes path, and everything under it when it is a folder. Returns 1 when
// nothing is left at path afterwards.
int removeTree(const char* path);

// Creates every folder of path (which names a folder). Returns 1 when path is
// a folder afterwards.
int makeFolderPath(const char* path);

// Calls visit with the full path and the find data of every entry of folder
// but "." and "..", passing context through. Returns 1 when the folder could
// be listed, 0 otherwise (visit not called).
using EntryVisitor = void (*)(const char* path, const WIN32_FIND_DATAA& found, void* context);
int visitEntries(const char* folder, EntryVisitor visit, void* context);

// Counts the entries of folder (not "." and ".."), -1 when it cannot be read.
int countEntries(const char* folder);

// Counts the files in folder and every folder beneath it; 0 when it cannot be read.
int countFilesBelow(const char* folder);

// Programs folder of the Start Menu (CSIDL_PROGRAMS) into buf. Returns 1 on success.
int programsFolder(char* buf, size_t size);

// Windows directory into buf. Returns 1 on success.
int windowsFolder(char* buf, size_t size);

// Reads section/key of the profile file at iniPath into buf. Returns 1 when
// the key is present (buf holds its value), 0 when it is absent.
int readProfileValue(const char* iniPath, const char* section, const char* key, char* buf,
                     size_t size);
