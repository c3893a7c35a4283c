// The progress arithmetic in 32 bits only, so that the engine links nothing
// of libgcc's for it, and the line through the bounded formatter.
#include "payload/progress_text.h"

#include "common/bounded_text.h"

int formatProgressText(char* buf, size_t size, int percent) {
  return formatText(buf, size, "Percent Complete: %d%%", percent);
}

int wholePercent(int32_t done, int32_t count) {
  // A hundred additions instead of one 64-bit division, which on i686 would
  // link libgcc's division routines into the engine for this one line. With
  // done < count < 2^31 the sum never leaves 32 bits.
  const uint32_t step = static_cast<uint32_t>(done);
  const uint32_t whole = static_cast<uint32_t>(count);
  uint32_t rest = 0;
  int percent = 0;
  for (int k = 0; k < 100; ++k) {
    rest += step;
    if (rest >= whole) {
      rest -= whole;
      ++percent;
    }
  }
  return percent;
}
