// Full paths as text: which texts name one place whatever the current drive
// and folder, their canonical form, and the long form built one component at
// a time. Pure computation over bounded buffers; the system is asked only
// through the lookup the caller passes.
#include "common/full_path_text.h"

#include <cstring>

#include "common/bounded_text.h"
#include "common/name_fold.h"
#include "common/path_separator.h"
#include "common/text_sizes.h"

namespace {

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the part of text before its next separator.
size_t componentLength(const char* text) {
  size_t length = 0;
  while (text[length] != '\0' && !isPathSeparator(text[length])) ++length;
  return length;
}

// Length of the root of a full path ("C:\" or "\\server\share"), 0 when path
// is not full. "\\.\" and "\\?\" open device and raw namespaces, not
// folders, so they do not count as a server.
size_t rootLength(const char* path) {
  if (isDriveLetter(path[0]) && path[1] == ':' && isPathSeparator(path[2])) return 3;
  if (!isPathSeparator(path[0]) || !isPathSeparator(path[1])) return 0;
  const char* server = path + 2;
  const size_t serverLength = componentLength(server);
  if (serverLength == 0 || (serverLength == 1 && (server[0] == '.' || server[0] == '?'))) return 0;
  if (!isPathSeparator(server[serverLength])) return 0;
  const char* share = server + serverLength + 1;
  const size_t shareLength = componentLength(share);
  if (shareLength == 0) return 0;
  return static_cast<size_t>(share + shareLength - path);
}

// Size of the texts that sameFullPath makes canonical; more than any folder
// text the installer holds.
constexpr size_t kCompareSize = 4096;

}  // namespace

bool isFullPath(const char* path) { return path != nullptr && rootLength(path) > 0; }

int canonicalFullPath(char* buf, size_t size, const char* path) {
  if (buf == nullptr || size == 0) return 0;
  buf[0] = '\0';
  const size_t root = path != nullptr ? rootLength(path) : 0;
  if (root == 0 || root >= size) return 0;
  // The root, with "\" for every separator in it.
  for (size_t i = 0; i < root; ++i) buf[i] = isPathSeparator(path[i]) ? '\\' : path[i];
  buf[root] = '\0';
  size_t length = root;
  const char* next = path + root;
  while (*next != '\0') {
    if (isPathSeparator(*next)) {
      ++next;
      continue;
    }
    const size_t part = componentLength(next);
    if (part == 1 && next[0] == '.') {
      // The folder itself.
    } else if (part == 2 && next[0] == '.' && next[1] == '.') {
      if (length > root) {
        char* cut = strrchr(buf, '\\');
        length = static_cast<size_t>(cut - buf) < root ? root : static_cast<size_t>(cut - buf);
        buf[length] = '\0';
      }
    } else {
      // A drive root already ends in its separator; nothing else does.
      const size_t separator = buf[length - 1] == '\\' ? 0 : 1;
      if (length + separator + part >= size) {
        buf[0] = '\0';
        return 0;
      }
      if (separator != 0) buf[length++] = '\\';
      memcpy(buf + length, next, part);
      length += part;
      buf[length] = '\0';
    }
    next += part;
  }
  return 1;
}

bool sameFullPath(const char* a, const char* b) {
  // Static: the engine has no stack probes, so no frame may reach a page.
  static char canonicalA[kCompareSize];
  static char canonicalB[kCompareSize];
  if (!canonicalFullPath(canonicalA, sizeof canonicalA, a) ||
      !canonicalFullPath(canonicalB, sizeof canonicalB, b)) {
    return false;
  }
  const size_t length = strlen(canonicalA);
  if (length != strlen(canonicalB)) return false;
  for (size_t i = 0; i < length; ++i) {
    if (foldAsciiCase(canonicalA[i]) != foldAsciiCase(canonicalB[i])) return false;
  }
  return true;
}

int longFormByComponents(char* buf, size_t size, const char* path, StoredNameLookup lookUp,
                         void* context) {
  if (buf == nullptr || size == 0) return 0;
  buf[0] = '\0';
  const size_t root = path != nullptr ? rootLength(path) : 0;
  if (root == 0 || root >= size) return 0;
  memcpy(buf, path, root);
  buf[root] = '\0';
  size_t length = root;
  const char* next = path + root;
  while (*next != '\0') {
    if (isPathSeparator(*next)) {
      ++next;
      continue;
    }
    const size_t part = componentLength(next);
    bool refused = (part == 1 && next[0] == '.') || (part == 2 && next[0] == '.' && next[1] == '.');
    for (size_t i = 0; i < part; ++i) refused = refused || next[i] == '*' || next[i] == '?';
    const size_t separator = isPathSeparator(buf[length - 1]) ? 0 : 1;
    // The part is looked up as written under its parent's long form, in a
    // buffer of its own: an alias may be longer than the name it stands for.
    char probe[kPathBufferSize];
    // Windows names are at most 255 characters.
    char name[260];
    const bool found = !refused &&
                       formatText(probe, sizeof probe, "%s%s%.*s", buf, separator != 0 ? "\\" : "",
                                  static_cast<int>(part), next) &&
                       lookUp(probe, name, sizeof name, context) && name[0] != '\0';
    if (!found || length + separator + strlen(name) >= size) {
      buf[0] = '\0';
      return 0;
    }
    if (separator != 0) buf[length++] = '\\';
    copyText(buf + length, size - length, name);
    length += strlen(name);
    next += part;
  }
  const size_t pathLength = strlen(path);
  if (pathLength > root && isPathSeparator(path[pathLength - 1]) &&
      !isPathSeparator(buf[length - 1])) {
    if (length + 1 >= size) {
      buf[0] = '\0';
      return 0;
    }
    buf[length++] = '\\';
    buf[length] = '\0';
  }
  return 1;
}
