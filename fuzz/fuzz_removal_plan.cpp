// Any bytes as the uninstaller's own payload section, as they come and
// resealed (fuzz_reseal.h), through the parser the uninstaller uses, then
// its removal plan over the section's paths, with a disk that a probe makes
// up from the bytes (mostly what the paths say, sometimes not: a missing
// file, a folder where a file was, a link). Beyond not crashing: a plan is
// made exactly when every path passes the uninstaller's rule, and a plan
// deletes only plain files the list names, through plain folders, each name
// once, and every one of them, then the folders the paths imply, deepest
// first, then itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/name_fold.h"
#include "common/payload_paths.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_reseal.h"
#include "uninstall/removal_plan.h"

namespace {

constexpr char kSelf[] = "qxuninst.exe";

std::string folded(const char* path, size_t length) {
  std::string key;
  for (size_t i = 0; i < length; ++i) key.push_back(foldPathChar(path[i]));
  return key;
}

// The disk the plan is made against: what stands at a path follows from the
// payload's own paths, except where a hash of the name and the input says
// otherwise.
struct MadeUpDisk {
  std::set<std::string> files;    // folded payload paths
  std::set<std::string> folders;  // folded folders the paths imply
  uint32_t seed;
};

DiskEntry probe(const char* relativePath, void* context) {
  const MadeUpDisk& disk = *static_cast<const MadeUpDisk*>(context);
  const std::string key = folded(relativePath, std::strlen(relativePath));
  const uint32_t hash =
      crc32Update(disk.seed, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  if ((hash & 7) == 0) {
    const DiskEntry other[] = {DiskEntry::kNone, DiskEntry::kFile, DiskEntry::kFolder,
                               DiskEntry::kOther};
    return other[(hash >> 3) & 3];
  }
  if (disk.folders.count(key) != 0) return DiskEntry::kFolder;
  if (disk.files.count(key) != 0) return DiskEntry::kFile;
  return DiskEntry::kNone;
}

uint32_t depthOf(const char* path, uint32_t length) {
  return static_cast<uint32_t>(std::count(path, path + length, '/'));
}

void checkSection(const unsigned char* data, size_t size) {
  PayloadImageView view;
  if (parsePayloadImage(data, size, &view) != nullptr) return;
  std::vector<const char*> paths(view.fileCount);
  MadeUpDisk disk;
  disk.seed = crc32Update(0, data, size < 64 ? size : 64);
  bool allSound = true;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    paths[i] = payloadFile(view, i).path;
    allSound = allSound && payloadPathProblem(paths[i]) == nullptr;
    const std::string key = folded(paths[i], std::strlen(paths[i]));
    disk.files.insert(key);
    for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      disk.folders.insert(key.substr(0, slash));
  }
  const uint32_t capacity = removalStepCapacity(paths.data(), view.fileCount);
  FUZZ_REQUIRE(capacity > view.fileCount);  // a step a path, and the uninstaller's own
  std::vector<RemovalStep> steps(capacity);
  uint32_t count = 0;
  const char* problem = nullptr;
  const int planned = planRemoval(paths.data(), view.fileCount, kSelf, probe, &disk, steps.data(),
                                  capacity, &count, &problem);
  FUZZ_REQUIRE(planned == (allSound ? 1 : 0));
  if (planned == 0) {
    FUZZ_REQUIRE(count == 0 && problem != nullptr);
    return;
  }
  FUZZ_REQUIRE(count <= capacity);
  std::set<std::string> named;
  int phase = 0;  // files, then folders, then the uninstaller itself
  uint32_t lastDepth = 0xFFFFFFFFu;
  for (uint32_t s = 0; s < count; ++s) {
    const RemovalStep& step = steps[s];
    FUZZ_REQUIRE(step.pathIndex < view.fileCount);
    const char* path = paths[step.pathIndex];
    const size_t length = std::strlen(path);
    FUZZ_REQUIRE(step.length > 0 && step.length <= length);
    const std::string key = folded(path, step.length);
    FUZZ_REQUIRE(named.insert(key).second);  // each name once
    // Everything on the way is a plain folder.
    for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      FUZZ_REQUIRE(probe(key.substr(0, slash).c_str(), &disk) == DiskEntry::kFolder);
    const int kind = step.kind == RemovalKind::kFile     ? 0
                     : step.kind == RemovalKind::kFolder ? 1
                                                         : 2;
    FUZZ_REQUIRE(kind >= phase);
    phase = kind;
    if (step.kind == RemovalKind::kFolder) {
      FUZZ_REQUIRE(step.length < length && path[step.length] == '/');
      FUZZ_REQUIRE(probe(key.c_str(), &disk) == DiskEntry::kFolder);
      const uint32_t depth = depthOf(path, step.length);
      FUZZ_REQUIRE(depth <= lastDepth);  // deepest first
      lastDepth = depth;
      continue;
    }
    FUZZ_REQUIRE(step.length == length);
    FUZZ_REQUIRE(probe(key.c_str(), &disk) == DiskEntry::kFile);
    if (step.kind == RemovalKind::kSelf) {
      FUZZ_REQUIRE(s == count - 1);
      FUZZ_REQUIRE(key == kSelf);
    } else {
      FUZZ_REQUIRE(key != kSelf);
    }
  }
  // And nothing of the product is forgotten: every path that the probe finds
  // as a plain file through plain folders is deleted.
  for (const char* path : paths) {
    const std::string key = folded(path, std::strlen(path));
    bool reachable = true;
    for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      reachable = reachable && probe(key.substr(0, slash).c_str(), &disk) == DiskEntry::kFolder;
    if (reachable && probe(key.c_str(), &disk) == DiskEntry::kFile)
      FUZZ_REQUIRE(named.count(key) != 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkAsIsAndResealed(data, size, checkSection);
  return 0;
}
