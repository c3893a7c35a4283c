// Full paths as the system resolves them, for the setup's folder choice and
// the uninstaller's check of its folder. GetLongPathNameA, which Windows 95
// and NT 4.0 lack, is looked up at run time and never imported.
#pragma once
#include <cstddef>

// The full path the system makes of path ("." and ".." resolved, 8.3 names
// expanded where the path exists), canonical (path_text.h), into buf.
// Returns 1, or 0 when it cannot be resolved or does not fit buf (size bytes).
int systemFullPath(const char* path, char* buf, size_t size);

// The long form of full (a full path that exists), looked up one component
// at a time with FindFirstFileA: what systemFullPath uses where the system
// has no GetLongPathNameA. Returns 1, or 0 with buf empty when a component is
// missing, holds a wildcard or the result does not fit buf (size bytes).
int longPathByComponents(const char* full, char* buf, size_t size);

// In place: letter case folded the way the system's code page folds it, not
// only ASCII, so that two spellings of one path compare equal.
void foldLetterCase(char* text);

// Whether a and b are the same full path once both are resolved by the
// system and folded; false when either cannot be resolved.
bool sameSystemPath(const char* a, const char* b);
