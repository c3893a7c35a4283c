// Making a whole folder path for a silent installation, and taking back what
// was made when the installation fails.
#include "destination/folder_create.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"

namespace {

// The first level's text, cut at its end, into buf.
void levelText(const MadeFolders& made, int level, char* buf) {
  std::memcpy(buf, made.path, made.ends[level]);
  buf[made.ends[level]] = '\0';
}

bool isFolder(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

int makeWholeFolder(const char* folder, MadeFolders* made) {
  made->levels = 0;
  made->firstMade = 0;
  if (!copyText(made->path, sizeof made->path, folder)) return 0;
  made->levels = folderLevels(made->path, made->ends, kMostFolderLevels);
  if (made->levels < 0) {
    made->levels = 0;
    return 0;
  }
  made->firstMade = made->levels;
  char level[kPathBufferSize];
  for (int i = 0; i < made->levels; ++i) {
    levelText(*made, i, level);
    if (isFolder(level)) continue;
    if (!CreateDirectoryA(level, nullptr)) return 0;
    if (made->firstMade == made->levels) made->firstMade = i;
  }
  return 1;
}

void removeMadeFolders(MadeFolders* made) {
  char level[kPathBufferSize];
  for (int i = made->levels - 1; i >= made->firstMade; --i) {
    levelText(*made, i, level);
    RemoveDirectoryA(level);
  }
  made->firstMade = made->levels;
}
