// Full paths as text, for both engines: the setup's folder choice and the
// uninstaller's check of its own folder decide on them, never on spelling.
// Needs no Win32 (the one lookup is passed in), so it is tested natively.
#pragma once
#include <cstddef>

// Whether path names one place whatever the current drive and folder are: a
// drive letter, ":" and a separator ("C:\x"), or a UNC share
// ("\\server\share"). "", "x", "\x" and "C:x" are relative to something
// that depends on where a process was started.
bool isFullPath(const char* path);

// The canonical text of a full path: "\" as the only separator, one at a
// time, no "." or ".." component (".." stops at the drive root or the UNC
// share), no trailing separator except on a drive root ("C:\"). Letter case
// is kept. Returns 1, or 0 with buf empty when path is not full or the result
// does not fit buf (size bytes).
int canonicalFullPath(char* buf, size_t size, const char* path);

// Whether a and b name the same folder as full paths: both are made
// canonical, and letters are compared without regard to ASCII case (callers
// fold other letters with the system's code page first). A text that is not
// a full path names no folder and matches nothing.
bool sameFullPath(const char* a, const char* b);

// Looks up the name that the last component of path (a full path) has on
// disk. Returns 1 with that name in name (size bytes), 0 when nothing is
// there.
using StoredNameLookup = int (*)(const char* path, char* name, size_t size, void* context);

// The long form of a full path for a system without GetLongPathNameA, built
// one component at a time: each is replaced by the name lookUp finds for it
// (an 8.3 alias by its long name, letter case as stored). The root ("C:\",
// "\\server\share") and a trailing separator stay as written. Returns 1, or 0
// with buf empty when path is not full, a component is missing, is "." or
// "..", or holds a wildcard (which a lookup would match against other names),
// or when the result does not fit buf (size bytes) or a path to look up does
// not fit kPathBufferSize.
int longFormByComponents(char* buf, size_t size, const char* path, StoredNameLookup lookUp,
                         void* context);
