#include "common/bounded_text.h"

#include <cstdarg>
#include <cstdio>

int formatText(char* buf, size_t size, const char* format, ...) {
  if (buf == nullptr || size == 0) return 0;
  va_list args;
  va_start(args, format);
  const int needed = vsnprintf(buf, size, format, args);
  va_end(args);
  if (needed < 0 || static_cast<size_t>(needed) >= size) {
    buf[0] = '\0';
    return 0;
  }
  return 1;
}

int copyText(char* buf, size_t size, const char* text) {
  return formatText(buf, size, "%s", text);
}
