// Creating the silent installation's folder with every missing folder above
// it, and undoing exactly that when the installation fails: a folder it did
// not create, or one that is no longer empty, is never removed.
#pragma once
#include <cstddef>

#include "common/text_sizes.h"
#include "destination/folder_levels.h"

// The folders one call of makeWholeFolder created, so that a run that fails
// afterwards can remove them again and leave the disk as it found it.
struct MadeFolders {
  char path[kPathBufferSize];  // the whole folder, canonical
  size_t ends[kMostFolderLevels];
  int levels;     // of path
  int firstMade;  // index of the outermost level created; levels when none
};

// Creates folder (a canonical full path) with every missing folder above it,
// outermost first, recording in *made what it created. Stops at the first
// level that cannot be created or is not a folder. Returns 1 when the whole
// folder exists afterwards, 0 otherwise (what it created stays recorded).
int makeWholeFolder(const char* folder, MadeFolders* made);

// Removes the folders *made records, deepest first, each only when empty, and
// forgets them. The process's current directory must not be inside them.
void removeMadeFolders(MadeFolders* made);
