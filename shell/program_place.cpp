// Comparing full paths component by component. Whatever cannot be trusted
// (a relative path, a "..") decides "not the product's": a wrong yes would
// ask an unrelated program to quit, a wrong no only leaves a copy running.
#include "shell/program_place.h"

#include <cstddef>

#include "common/name_fold.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Walks a full path one component at a time: first its root ("C:" for a
// drive, "" for a UNC path), then each name.
class Components {
 public:
  // Whether path is full; the walk is over at once when it is not.
  explicit Components(const char* path) : at_(path) {
    if (path == nullptr) return;
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':' && isSeparator(path[2])) {
      root_ = path;
      rootLength_ = 2;
      at_ = path + 2;
      full_ = true;
    } else if (isSeparator(path[0]) && isSeparator(path[1])) {
      root_ = path;
      rootLength_ = 0;
      at_ = path + 2;
      full_ = true;
    }
  }
  bool full() const { return full_; }
  bool uncRoot() const { return rootLength_ == 0; }
  const char* root() const { return root_; }

  // The next name, skipping separators and "."; false at the end. Sets
  // dotDot once a ".." is met.
  bool next(const char** name, size_t* length) {
    while (true) {
      while (isSeparator(*at_)) ++at_;
      if (*at_ == '\0') return false;
      const char* start = at_;
      while (*at_ != '\0' && !isSeparator(*at_)) ++at_;
      const size_t n = static_cast<size_t>(at_ - start);
      if (n == 1 && start[0] == '.') continue;
      if (n == 2 && start[0] == '.' && start[1] == '.') dotDot_ = true;
      *name = start;
      *length = n;
      return true;
    }
  }
  bool dotDot() const { return dotDot_; }

 private:
  const char* at_ = "";
  const char* root_ = nullptr;
  size_t rootLength_ = 0;
  bool full_ = false;
  bool dotDot_ = false;
};

bool sameName(const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (foldAsciiCase(a[i]) != foldAsciiCase(b[i])) return false;
  }
  return true;
}

bool sameRoot(const Components& a, const Components& b) {
  if (a.uncRoot() != b.uncRoot()) return false;
  return a.uncRoot() || foldAsciiCase(a.root()[0]) == foldAsciiCase(b.root()[0]);
}

// How program's components stand to prefix's: -1 when they part or either
// cannot be trusted, otherwise how many names program has beyond prefix.
int namesBeyond(const char* program, const char* prefix) {
  Components p(program);
  Components f(prefix);
  if (!p.full() || !f.full() || !sameRoot(p, f)) return -1;
  const char* folderName;
  size_t folderLength;
  const char* programName;
  size_t programLength;
  while (f.next(&folderName, &folderLength)) {
    if (!p.next(&programName, &programLength) ||
        !sameName(folderName, folderLength, programName, programLength)) {
      return -1;
    }
  }
  int beyond = 0;
  while (p.next(&programName, &programLength)) ++beyond;
  // ".." could lead anywhere, on either side.
  if (p.dotDot() || f.dotDot()) return -1;
  return beyond;
}

}  // namespace

bool programInFolder(const char* program, const char* folder) {
  return namesBeyond(program, folder) > 0;
}

bool sameProgramPath(const char* a, const char* b) { return namesBeyond(a, b) == 0; }
