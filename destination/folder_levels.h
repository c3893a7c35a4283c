// The folders a full path passes through, for creating a whole path at once
// (silent installation) and removing again what was created. Text alone: it
// never touches the disk, so it is tested natively.
#pragma once
#include <cstddef>

// The deepest number of levels folderLevels reports.
inline constexpr int kMostFolderLevels = 128;

// Fills ends with the length of each folder's text within path, outermost
// first, for every folder below the drive root or the UNC share:
// "C:\a\b c" gives 4 ("C:\a") and 8. path must be canonical
// (canonicalFullPath). Returns the count, 0 for a root itself, or -1 when
// path is not a canonical full path or has more than capacity levels.
int folderLevels(const char* path, size_t* ends, int capacity);
