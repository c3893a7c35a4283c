#pragma once
#include <cstdio>

// Reading a packed setup.exe back, natively and without running it: the file
// is mapped read-only and only the pages that are read are loaded. Each
// returns the exit code: 0 on success, 1 when the file is not a packed
// setup.exe, is damaged, or a check or write fails (one line on err says which
// file and why). Usage errors (exit 2) are the caller's.

// --list: the product record as the description file writes it, one line a
// file in table order (size, chunks, path) and the totals.
int runList(const char* exePath, FILE* out, FILE* err);
// --test: inflates every chunk, compares each file with its recorded size and
// checks every path; "OK: N files, M bytes" or the first bad file.
int runTest(const char* exePath, FILE* out, FILE* err);
// --extract: writes every file under dir (made if missing), checking each
// chunk as --test does. Refuses a path the packer would refuse and an existing
// file before writing anything; a damaged file is removed again.
int runExtract(const char* exePath, const char* dir, FILE* out, FILE* err);
