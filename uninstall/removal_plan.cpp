// Planning the deletions: the files, their folders deepest first and a place
// for the uninstaller's own file; one step per name as Windows folds it, and
// nothing reached through a link. A payload path that fails the path rule
// stops the plan before any step is made.
#include "uninstall/removal_plan.h"

#include <cstring>

#include "common/crc32.h"
#include "common/name_fold.h"
#include "common/payload_paths.h"
#include "common/text_sizes.h"

namespace {

constexpr char kNoRoom[] = "the removal needs more steps than it has room for";

bool sameFoldedText(const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (foldPathChar(a[i]) != foldPathChar(b[i])) return false;
  }
  return true;
}

// Windows folds letter case, so two spellings of one name are one file or
// folder and get one step.
bool alreadyPlanned(const RemovalStep* steps, uint32_t count, const char* const* paths,
                    const char* path, size_t length) {
  for (uint32_t i = 0; i < count; ++i) {
    if (sameFoldedText(paths[steps[i].pathIndex], steps[i].length, path, length)) return true;
  }
  return false;
}

uint32_t depthOf(const char* const* paths, const RemovalStep& step) {
  const char* path = paths[step.pathIndex];
  uint32_t depth = 0;
  for (uint32_t i = 0; i < step.length; ++i) depth += path[i] == '/' ? 1 : 0;
  return depth;
}

// Deepest first; folders of one depth keep their order. The lists are short
// enough that an insertion sort is no slower than anything cleverer.
void sortDeepestFirst(const char* const* paths, RemovalStep* folders, uint32_t count) {
  for (uint32_t i = 1; i < count; ++i) {
    const RemovalStep folder = folders[i];
    const uint32_t depth = depthOf(paths, folder);
    uint32_t at = i;
    for (; at > 0 && depthOf(paths, folders[at - 1]) < depth; --at) folders[at] = folders[at - 1];
    folders[at] = folder;
  }
}

}  // namespace

uint32_t removalStepCapacity(const char* const* paths, uint32_t count) {
  uint64_t capacity = uint64_t{count} + 1;
  for (uint32_t i = 0; i < count && capacity <= 0xFFFFFFFFu; ++i) {
    for (const char* c = paths[i]; *c != '\0'; ++c) capacity += *c == '/' ? 1 : 0;
  }
  return capacity <= 0xFFFFFFFFu ? static_cast<uint32_t>(capacity) : 0;
}

int planRemoval(const char* const* paths, uint32_t count, const char* selfName, DiskProbe probe,
                void* context, RemovalStep* steps, uint32_t capacity, uint32_t* stepCount,
                const char** problem) {
  *stepCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (const char* why = payloadPathProblem(paths[i])) {
      *problem = why;
      return 0;
    }
  }
  if (capacity == 0) {
    *problem = kNoRoom;
    return 0;
  }
  // Files fill steps from the front and folders the back, last found
  // outermost; one place stays free for the uninstaller's own file.
  const uint32_t room = capacity - 1;
  uint32_t files = 0;
  uint32_t folderCount = 0;
  RemovalStep* const end = steps + capacity;
  RemovalStep self{RemovalKind::kSelf, 0, 0};
  bool haveSelf = false;
  const size_t selfLength = selfName != nullptr ? std::strlen(selfName) : 0;
  char prefix[kPathBufferSize];
  for (uint32_t i = 0; i < count; ++i) {
    const char* path = paths[i];
    const size_t length = std::strlen(path);
    // Only through plain folders: a link in the way could lead anywhere.
    bool reachable = true;
    for (size_t at = 0; at < length && reachable; ++at) {
      if (path[at] != '/') continue;
      std::memcpy(prefix, path, at);
      prefix[at] = '\0';
      reachable = probe(prefix, context) == DiskEntry::kFolder;
      if (reachable && !alreadyPlanned(end - folderCount, folderCount, paths, path, at)) {
        if (files + folderCount == room) {
          *problem = kNoRoom;
          return 0;
        }
        ++folderCount;
        *(end - folderCount) = {RemovalKind::kFolder, i, static_cast<uint32_t>(at)};
      }
    }
    if (!reachable || probe(path, context) != DiskEntry::kFile) continue;
    if (sameFoldedText(path, length, selfName, selfLength)) {
      if (!haveSelf) self = {RemovalKind::kSelf, i, static_cast<uint32_t>(length)};
      haveSelf = true;
      continue;
    }
    if (!alreadyPlanned(steps, files, paths, path, length)) {
      if (files + folderCount == room) {
        *problem = kNoRoom;
        return 0;
      }
      steps[files++] = {RemovalKind::kFile, i, static_cast<uint32_t>(length)};
    }
  }
  // The folders back in the order they were found, right after the files.
  RemovalStep* folders = end - folderCount;
  for (uint32_t i = 0; i < folderCount / 2; ++i) {
    const RemovalStep swapped = folders[i];
    folders[i] = folders[folderCount - 1 - i];
    folders[folderCount - 1 - i] = swapped;
  }
  std::memmove(steps + files, folders, folderCount * sizeof *folders);
  sortDeepestFirst(paths, steps + files, folderCount);
  uint32_t total = files + folderCount;
  if (haveSelf) steps[total++] = self;
  *stepCount = total;
  return 1;
}

FileVerdict judgeInstalledFile(FileOpened opened, uint64_t sizeOnDisk, uint64_t installedSize,
                               uint32_t installedCrc, ReadPiece read, void* context,
                               unsigned char* buffer, uint32_t bufferSize) {
  if (opened == FileOpened::kMissing) return FileVerdict::kGone;
  if (opened != FileOpened::kOpened) return FileVerdict::kUnreadable;
  // The size alone tells most edits apart, without reading a byte.
  if (sizeOnDisk != installedSize) return FileVerdict::kChanged;
  uint64_t total = 0;
  uint32_t crc = 0;
  while (true) {
    const int32_t got = read(context, buffer, bufferSize);
    if (got < 0 || static_cast<uint32_t>(got) > bufferSize) return FileVerdict::kUnreadable;
    if (got == 0) break;
    total += static_cast<uint32_t>(got);
    // Grown since its size was taken: whatever the bytes, not the installed file.
    if (total > installedSize) return FileVerdict::kChanged;
    crc = crc32Update(crc, buffer, static_cast<uint32_t>(got));
  }
  return total == installedSize && crc == installedCrc ? FileVerdict::kInstalled
                                                       : FileVerdict::kChanged;
}
