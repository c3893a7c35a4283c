// Stands in for the reader until it is merged into this branch.
#include <cstdio>

#include "tools/pack_inspect.h"

namespace {

int notBuilt(FILE* err) {
  std::fputs("mksetup: reading a setup back is not built yet\n", err);
  return 2;
}

}  // namespace

int runList(const char*, FILE*, FILE* err) { return notBuilt(err); }
int runTest(const char*, FILE*, FILE* err) { return notBuilt(err); }
int runExtract(const char*, const char*, FILE*, FILE* err) { return notBuilt(err); }
