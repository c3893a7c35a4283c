// Where the levels of a full path end, without touching the disk. A path
// that is not full is refused rather than split by guess; making it
// canonical first is the caller's part.
#include "destination/folder_levels.h"

#include <cstring>

#include "common/full_path_text.h"

int folderLevels(const char* path, size_t* ends, int capacity) {
  if (!isFullPath(path)) return -1;
  const size_t length = std::strlen(path);
  // Past the root: "C:\" or "\\server\share".
  size_t at = 0;
  if (path[0] == '\\') {
    at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < length && path[at] != '\\') ++at;
      if (part == 0) ++at;
    }
  } else {
    at = 3;
  }
  int count = 0;
  while (at < length) {
    if (path[at] == '\\') ++at;
    while (at < length && path[at] != '\\') ++at;
    if (count == capacity) return -1;
    ends[count++] = at;
  }
  return count;
}
