// Reading a packed setup.exe back, natively and without running it: the file
// is mapped read-only and only the pages that are read are loaded. Each
// returns the exit code: 0 on success, 1 when the file is not a packed
// setup.exe, is damaged, or a check or write fails (one line on err says which
// file and why). Usage errors (exit 2) are the caller's.
#pragma once
#include <cstdint>
#include <cstdio>

// --list: the product record as the description file writes it, one line a
// file in table order (size, chunks, path) and the totals.
int runList(const char* exePath, FILE* out, FILE* err);
// --test: checks every path as mksetup does (alone and as a set), then
// inflates every chunk and compares each file with its recorded size and
// CRC-32; "OK: N files, M bytes" or the first bad file.
int runTest(const char* exePath, FILE* out, FILE* err);
// The free bytes an unprivileged writer has on the file system of folder
// (which exists); false with errno when that cannot be told.
using FreeSpaceProbe = bool (*)(const char* folder, uint64_t* bytes);
bool statvfsFreeSpace(const char* folder, uint64_t* bytes);

// --extract: writes every file under dir (made if missing), checking each
// chunk and each file's size and CRC-32 as --test does. Before writing
// anything it refuses a path the packer would refuse (alone or as a set), a
// total size larger than the free space freeSpace reports for dir (or the
// nearest folder above it that exists), and an existing file; a damaged file
// is removed again.
int runExtract(const char* exePath, const char* dir, FILE* out, FILE* err,
               FreeSpaceProbe freeSpace = statvfsFreeSpace);
