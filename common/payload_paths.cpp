// The payload path rule, one path at a time and as a set. Pure computation:
// no I/O, no allocation, so that the engine carries the very rule that
// mksetup applies.
#include "common/payload_paths.h"

#include <cstring>

#include "common/fixed_names.h"
#include "common/name_fold.h"
#include "common/product_text.h"
#include "common/text_sizes.h"

static_assert(kLongestSideSuffix == kSideSuffixLength, "the side name's suffix is counted twice");

namespace {

PayloadPathCheck verdict(PayloadPathFault what, size_t start = 0, size_t length = 0,
                         const char* nameProblem = nullptr) {
  return PayloadPathCheck{what, start, length, nameProblem};
}

// A path's character as the set is sorted: letter case folded, and "/"
// below every character a name may hold (the end, 0, stays lowest), so that
// the paths beneath a folder follow the folder's own path directly.
unsigned sortKey(char c) { return c == '/' ? 1 : static_cast<unsigned char>(foldAsciiCase(c)); }

// Whether path a sorts before path b; equal paths by index.
bool sortsBefore(const char* const* paths, uint32_t a, uint32_t b) {
  const char* x = paths[a];
  const char* y = paths[b];
  unsigned kx;
  unsigned ky;
  do {
    kx = sortKey(*x++);
    ky = sortKey(*y++);
  } while (kx == ky && kx != 0);
  return kx != ky ? kx < ky : a < b;
}

// Where path goes on after prefix, when it starts with prefix's letters
// (case folded); null when it does not.
const char* afterPrefix(const char* path, const char* prefix) {
  for (; *prefix != '\0'; ++prefix, ++path)
    if (foldAsciiCase(*prefix) != foldAsciiCase(*path)) return nullptr;
  return path;
}

// Heap sort: in place, no recursion, no allocation, n log n at worst
// whatever a crafted table holds.
void siftDown(const char* const* paths, uint32_t* order, uint32_t root, uint32_t count) {
  // root's first child is 2 * root + 1, which must be below count.
  while (count >= 2 && root <= (count - 2) / 2) {
    uint32_t child = root * 2 + 1;
    if (child + 1 < count && sortsBefore(paths, order[child], order[child + 1])) ++child;
    if (!sortsBefore(paths, order[root], order[child])) return;
    const uint32_t held = order[root];
    order[root] = order[child];
    order[child] = held;
    root = child;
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

// The first clash in reading order: the smallest later index, then the
// smallest earlier one.
void consider(PayloadPathSetCheck* best, PayloadPathClash clash, uint32_t earlier, uint32_t later) {
  if (later < best->later || (later == best->later && earlier < best->earlier))
    *best = PayloadPathSetCheck{clash, earlier, later};
}

}  // namespace

PayloadPathCheck checkPayloadPath(std::string_view path) {
  if (path.empty()) return verdict(kPathEmpty);
  if (path.size() > kLongestPayloadPath) return verdict(kPathTooLong);
  if (path.size() >= 2 && path[1] == ':') return verdict(kPathDrive);
  if (path[0] == '/' || path[0] == '\\') return verdict(kPathLeadingSeparator);
  for (size_t at = 0; at < path.size(); ++at) {
    const char c = path[at];
    if (c == '\\') return verdict(kPathBackslash, at, 1);
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || std::memchr("<>:\"|?*", c, 7) != nullptr)
      return verdict(kPathForbiddenCharacter, at, 1);
    // setup.exe creates files through the ANSI API: such a byte would be a
    // different letter in each code page, and its case-folding with it.
    if (u > 127) return verdict(kPathNotAscii, at, 1);
  }
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < path.size() && path[end] != '/') ++end;
    const std::string_view part(path.data() + start, end - start);
    if (part.empty()) return verdict(kPathEmptyComponent);
    // By hand rather than with string_view's ==, which the engines would
    // carry as a function of its own.
    if (part[0] == '.' && part.size() <= 2 && part.back() == '.')
      return verdict(part.size() == 1 ? kPathDotComponent : kPathDotDotComponent);
    if (const char* why = windowsNameProblem(part))
      return verdict(kPathBadComponent, start, part.size(), why);
    // setup keeps its journal under this name at the top of the folder.
    if (start == 0 && namesJournalFile(part)) return verdict(kPathJournalName, 0, part.size());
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

// A text rather than a string_view: the engines call it from several places,
// and the length is then taken in one of them.
const char* payloadPathProblem(const char* path) {
  return payloadPathReason(checkPayloadPath(path).fault);
}

const char* payloadPathReason(PayloadPathFault fault) {
  switch (fault) {
    case kPathSound: return nullptr;
    case kPathEmpty:
    case kPathTooLong: return "a file path is empty or too long";
    // Names go through the ANSI API: a byte above 127 is a different letter
    // in each code page.
    case kPathNotAscii: return "a file path is not plain ASCII";
    // The side name of an earlier file must be a name too.
    case kPathNoRoomForSideName: return "a file name is too long";
    case kPathJournalName: return "a file path takes the name of setup's journal";
    case kPathForbiddenCharacter:
    case kPathEmptyComponent:
    case kPathDotComponent:
    case kPathBadComponent: return "a file path has a name Windows does not create as written";
    // A drive, a leading separator, "\" (a separator on Windows) and "..".
    default: return "a file path leaves the installation folder";
  }
}

PayloadPathSetCheck checkPayloadPathSet(const char* const* paths, uint32_t count, uint32_t* order) {
  PayloadPathSetCheck best{kNoPathClash, 0xFFFFFFFFu, 0xFFFFFFFFu};
  sortPaths(paths, order, count);
  // The paths on the way down to the current one, outermost first: every
  // one of them would need to be a folder. A sound path has fewer than 512
  // components, so it has fewer open above it.
  uint32_t open[kPathBufferSize / 2];
  uint32_t depth = 0;
  uint32_t p = 0;
  while (p < count) {
    // Equal paths sort together, smallest index first; the others of a
    // group clash later than the first two do.
    const uint32_t first = order[p];
    uint32_t next = p + 1;
    while (next < count) {
      const char* rest = afterPrefix(paths[order[next]], paths[first]);
      if (rest == nullptr || *rest != '\0') break;
      ++next;
    }
    if (next - p > 1) consider(&best, kPathSameFile, first, order[p + 1]);
    // The paths beneath one sort right after it: one that this path does
    // not lie beneath has no more paths beneath it.
    while (depth > 0) {
      const char* rest = afterPrefix(paths[first], paths[open[depth - 1]]);
      if (rest != nullptr && *rest == '/') break;
      --depth;
    }
    for (uint32_t d = 0; d < depth; ++d) {
      const bool fileFirst = open[d] < first;
      consider(&best, fileFirst ? kPathBelowAFile : kPathAboveAnother, fileFirst ? open[d] : first,
               fileFirst ? first : open[d]);
    }
    if (depth < sizeof open / sizeof open[0]) open[depth++] = first;
    p = next;
  }
  return best;
}
