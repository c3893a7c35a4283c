#include "payload/progress_text.h"

#include "common/bounded_text.h"

int formatProgressText(char* buf, size_t size, int percent) {
  return formatText(buf, size, "Percent Complete: %d%%", percent);
}
