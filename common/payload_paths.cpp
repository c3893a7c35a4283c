// The payload path rule, one path at a time and as a set. Pure computation:
// no I/O, no allocation, so that the engine carries the very rule that
// mksetup applies.
#include "common/payload_paths.h"

#include "common/fixed_names.h"
#include "common/name_fold.h"
#include "common/product_text.h"
#include "common/text_sizes.h"

namespace {

PayloadPathCheck verdict(PayloadPathFault what, size_t start = 0, size_t length = 0,
                         const char* nameProblem = nullptr) {
  return PayloadPathCheck{what, start, length, nameProblem};
}

// A path's character as the set is sorted: letter case folded, and "/"
// below every character a name may hold, so that the paths beneath a folder
// follow the folder's own path directly.
unsigned sortKey(char c) {
  if (c == '/') return 1;
  return static_cast<unsigned char>(foldAsciiCase(c));
}

// <0, 0 or >0 as a sorts before, with or after b; equal paths by index.
int comparePaths(const char* const* paths, uint32_t a, uint32_t b) {
  const char* x = paths[a];
  const char* y = paths[b];
  while (*x != '\0' && sortKey(*x) == sortKey(*y)) {
    ++x;
    ++y;
  }
  const unsigned kx = *x == '\0' ? 0 : sortKey(*x);
  const unsigned ky = *y == '\0' ? 0 : sortKey(*y);
  if (kx != ky) return kx < ky ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool sameFile(const char* x, const char* y) {
  while (*x != '\0' && foldPathChar(*x) == foldPathChar(*y)) {
    ++x;
    ++y;
  }
  return *x == '\0' && *y == '\0';
}

// Whether path lies beneath folder: it starts with folder's letters and a "/".
bool liesBeneath(const char* path, const char* folder) {
  while (*folder != '\0' && foldPathChar(*folder) == foldPathChar(*path)) {
    ++folder;
    ++path;
  }
  return *folder == '\0' && *path == '/';
}

// Heap sort: in place, no recursion, no allocation, n log n at worst
// whatever a crafted table holds.
void siftDown(const char* const* paths, uint32_t* order, uint32_t root, uint32_t count) {
  while (true) {
    uint64_t child = uint64_t{root} * 2 + 1;
    if (child >= count) return;
    if (child + 1 < count && comparePaths(paths, order[child], order[child + 1]) < 0) ++child;
    if (comparePaths(paths, order[root], order[child]) >= 0) return;
    const uint32_t held = order[root];
    order[root] = order[child];
    order[child] = held;
    root = static_cast<uint32_t>(child);
  }
}

void sortPaths(const char* const* paths, uint32_t* order, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  for (uint32_t i = count / 2; i-- > 0;) siftDown(paths, order, i, count);
  for (uint32_t end = count; end-- > 1;) {
    const uint32_t held = order[0];
    order[0] = order[end];
    order[end] = held;
    siftDown(paths, order, 0, end);
  }
}

constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// A path on the way down to the one being looked at, and the smallest index
// among the paths found beneath it so far.
struct OpenFolder {
  uint32_t index;
  uint32_t smallestBeneath;
};

struct ClashFinder {
  PayloadPathSetCheck best{kNoPathClash, 0, kNoIndex};

  void consider(PayloadPathClash clash, uint32_t earlier, uint32_t later) {
    if (later < best.later) best = PayloadPathSetCheck{clash, earlier, later};
  }
  // Every path beneath a file clashes with it; the earliest of them tells.
  void close(const OpenFolder& folder) {
    if (folder.smallestBeneath == kNoIndex) return;
    if (folder.index < folder.smallestBeneath)
      consider(kPathBelowAFile, folder.index, folder.smallestBeneath);
    else
      consider(kPathAboveAnother, folder.smallestBeneath, folder.index);
  }
};

uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

PayloadPathCheck checkPayloadPath(std::string_view path) {
  if (path.empty()) return verdict(kPathEmpty);
  if (path.size() >= kPathBufferSize) return verdict(kPathTooLong);
  if (path.size() >= 2 && path[1] == ':') return verdict(kPathDrive);
  if (path[0] == '/' || path[0] == '\\') return verdict(kPathLeadingSeparator);
  for (char c : path) {
    if (c == '\\') return verdict(kPathBackslash);
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*')
      return verdict(kPathForbiddenCharacter);
    // setup.exe creates files through the ANSI API: such a byte would be a
    // different letter in each code page, and its case-folding with it.
    if (u > 127) return verdict(kPathNotAscii);
  }
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < path.size() && path[end] != '/') ++end;
    const std::string_view part(path.data() + start, end - start);
    if (part.empty()) return verdict(kPathEmptyComponent);
    if (part == ".") return verdict(kPathDotComponent);
    if (part == "..") return verdict(kPathDotDotComponent);
    if (const char* why = windowsNameProblem(part))
      return verdict(kPathBadComponent, start, part.size(), why);
    if (end == path.size()) {
      // An earlier file of this name is set aside under a longer one while
      // it is replaced, and that name too must be one Windows can hold.
      if (part.size() + kSideSuffixLength > kLongestWindowsName)
        return verdict(kPathNoRoomForSideName, start, part.size());
      return verdict(kPathSound);
    }
    start = end + 1;
  }
}

PayloadPathSetCheck checkPayloadPathSet(const char* const* paths, uint32_t count, uint32_t* order) {
  ClashFinder finder;
  if (count < 2) return finder.best;
  sortPaths(paths, order, count);
  // The folders on the way down to the current path, outermost first. A
  // sound path has fewer than 512 components, each an open folder at most.
  OpenFolder open[kPathBufferSize / 2];
  uint32_t depth = 0;
  uint32_t p = 0;
  while (p < count) {
    // Equal paths sort together, smallest index first.
    const uint32_t first = order[p];
    uint32_t next = p + 1;
    while (next < count && sameFile(paths[order[next]], paths[first])) ++next;
    if (next - p > 1) finder.consider(kPathSameFile, first, order[p + 1]);
    // Paths beneath a folder sort right after it: a folder that this path
    // does not lie beneath has no more paths beneath it.
    while (depth > 0 && !liesBeneath(paths[first], paths[open[depth - 1].index])) {
      const OpenFolder closed = open[--depth];
      finder.close(closed);
      if (depth > 0) {
        OpenFolder& parent = open[depth - 1];
        parent.smallestBeneath =
            smaller(parent.smallestBeneath, smaller(closed.index, closed.smallestBeneath));
      }
    }
    if (depth > 0)
      open[depth - 1].smallestBeneath = smaller(open[depth - 1].smallestBeneath, first);
    if (depth < sizeof open / sizeof open[0]) open[depth++] = OpenFolder{first, kNoIndex};
    p = next;
  }
  while (depth > 0) {
    const OpenFolder closed = open[--depth];
    finder.close(closed);
    if (depth > 0) {
      OpenFolder& parent = open[depth - 1];
      parent.smallestBeneath =
          smaller(parent.smallestBeneath, smaller(closed.index, closed.smallestBeneath));
    }
  }
  return finder.best;
}
