#include "uninstall/removal_plan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/name_fold.h"
#include "common/product_text.h"
#include "common/text_sizes.h"

namespace {

bool sameFoldedText(const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (foldPathChar(a[i]) != foldPathChar(b[i])) return false;
  }
  return true;
}

// Windows folds letter case, so two spellings of one name are one file or
// folder and get one step.
bool alreadyPlanned(const std::vector<RemovalStep>& steps, const char* const* paths,
                    const char* path, size_t length) {
  for (const RemovalStep& step : steps) {
    if (sameFoldedText(paths[step.pathIndex], step.length, path, length)) return true;
  }
  return false;
}

uint32_t depthOf(const char* const* paths, const RemovalStep& step) {
  const char* path = paths[step.pathIndex];
  return static_cast<uint32_t>(std::count(path, path + step.length, '/'));
}

}  // namespace

const char* installedPathProblem(const char* path) {
  if (path == nullptr || path[0] == '\0') return "a payload path is empty";
  const size_t length = std::strlen(path);
  if (length >= kPathBufferSize) return "a payload path is 1024 characters or longer";
  if (path[0] == '/' || path[0] == '\\') return "a payload path starts with a separator";
  std::string_view rest(path, length);
  while (true) {
    const size_t end = rest.find('/');
    const std::string_view part = rest.substr(0, end);
    // The name check refuses "." and "..", a drive's ":", "\" and device
    // names, so no component can lead out of the folder or to a device.
    if (windowsNameProblem(part) != nullptr) {
      return "a payload path has a component that is not a plain file or folder name";
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return nullptr;
}

int planRemoval(const char* const* paths, uint32_t count, const char* selfName, DiskProbe probe,
                void* context, std::vector<RemovalStep>* steps, const char** problem) {
  steps->clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (const char* why = installedPathProblem(paths[i])) {
      *problem = why;
      return 0;
    }
  }
  std::vector<RemovalStep> folders;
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
      if (reachable && !alreadyPlanned(folders, paths, path, at)) {
        folders.push_back({RemovalKind::kFolder, i, static_cast<uint32_t>(at)});
      }
    }
    if (!reachable || probe(path, context) != DiskEntry::kFile) continue;
    if (sameFoldedText(path, length, selfName, selfLength)) {
      if (!haveSelf) self = {RemovalKind::kSelf, i, static_cast<uint32_t>(length)};
      haveSelf = true;
      continue;
    }
    if (!alreadyPlanned(*steps, paths, path, length)) {
      steps->push_back({RemovalKind::kFile, i, static_cast<uint32_t>(length)});
    }
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [paths](const RemovalStep& a, const RemovalStep& b) {
                     return depthOf(paths, a) > depthOf(paths, b);
                   });
  steps->insert(steps->end(), folders.begin(), folders.end());
  if (haveSelf) steps->push_back(self);
  return 1;
}
