#pragma once
#include <cstdio>

// Reading a packed setup back. Each returns the process's exit code and
// writes its report to out, its complaints to err.
int runList(const char* exePath, FILE* out, FILE* err);  // --list setup.exe
int runTest(const char* exePath, FILE* out, FILE* err);  // --test setup.exe
int runExtract(const char* exePath, const char* dir, FILE* out,
               FILE* err);  // --extract setup.exe DIR
