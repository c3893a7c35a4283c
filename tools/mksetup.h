// The packaging command as one function of argv and two streams, so that the
// tests run it in-process; main (mksetup_main.cpp) only calls it.
#pragma once
#include <cstdio>

inline constexpr const char kMksetupVersion[] = "1.0.0";

// The packaging command: argv as main gets it. Returns the exit code (0 done,
// 1 an input or I/O error, 2 a usage error or an output that may not be
// written: tools/output_names.h); messages go to err, the summary line and
// --help/--version to out. On failure no output file is left.
int runMksetup(int argc, char** argv, FILE* out, FILE* err);
