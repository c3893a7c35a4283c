#include "uninstall/uninstall_texts.h"

#include <cstring>

#include "common/bounded_text.h"
#include "common/product_formats.h"
#include "common/product_text.h"
#include "common/text_sizes.h"

namespace {

// Appends text to buf (holding *used characters) when it fits whole.
bool append(char* buf, size_t size, size_t* used, const char* text) {
  const size_t length = std::strlen(text);
  if (*used + length + 1 > size) return false;
  std::memcpy(buf + *used, text, length + 1);
  *used += length;
  return true;
}

}  // namespace

int formatFinalMessage(char* buf, size_t size, const char* displayName, const char* folder,
                       const char* const* keptFiles, uint32_t keptCount, bool folderRemains) {
  if (keptCount == 0) {
    return folderRemains
               ? formatText(buf, size, product_format::kUninstallFolderKept, displayName, folder)
               : formatText(buf, size, product_format::kUninstallDone, displayName);
  }
  // The list gets what the rest of the message leaves, less room for the
  // line that counts the files it could not show.
  constexpr size_t kMoreLineRoom = 32;
  const size_t rest = formatFixedLength(product_format::kUninstallFilesKept) +
                      std::strlen(displayName) + std::strlen(folder) + 1;
  if (rest + kMoreLineRoom >= size) {
    if (buf != nullptr && size > 0) buf[0] = '\0';
    return 0;
  }
  char list[kPathBufferSize];
  const size_t listSize = size - rest < sizeof list ? size - rest : sizeof list;
  size_t used = 0;
  list[0] = '\0';
  uint32_t shown = 0;
  for (; shown < keptCount; ++shown) {
    char line[kPathBufferSize];
    if (!formatText(line, sizeof line, "%s\r\n", keptFiles[shown])) break;
    for (char* c = line; *c != '\0'; ++c) {
      if (*c == '/') *c = '\\';
    }
    if (used + std::strlen(line) + kMoreLineRoom + 1 > listSize) break;
    append(list, listSize, &used, line);
  }
  if (shown < keptCount) {
    char more[kMoreLineRoom];
    formatText(more, sizeof more, "and %u more\r\n", static_cast<unsigned>(keptCount - shown));
    append(list, listSize, &used, more);
  }
  return formatText(buf, size, product_format::kUninstallFilesKept, displayName, list, folder);
}
