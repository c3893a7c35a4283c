// The bounded formatter over the C runtime's own, so that the engine carries
// no formatter of its own. A text that does not fit comes back empty, never
// truncated.
#include "common/bounded_text.h"

#include <cstdarg>
#include <cstdio>

namespace {

// On Windows the runtime's own formatter is used: MinGW's C99 printf would
// add about 20 KB to every installer for formats the engine never uses.
// _vsnprintf returns -1 (or exactly size, without a NUL) when the text does
// not fit, so both cases fall under the check below.
int formatInto(char* buf, size_t size, const char* format, va_list args) {
#if defined(_WIN32)
  return _vsnprintf(buf, size, format, args);
#else
  return vsnprintf(buf, size, format, args);
#endif
}

}  // namespace

int formatText(char* buf, size_t size, const char* format, ...) {
  if (buf == nullptr || size == 0) return 0;
  va_list args;
  va_start(args, format);
  const int needed = formatInto(buf, size, format, args);
  va_end(args);
  if (needed < 0 || static_cast<size_t>(needed) >= size) {
    buf[0] = '\0';
    return 0;
  }
  return 1;
}

int copyText(char* buf, size_t size, const char* text) { return formatText(buf, size, "%s", text); }
