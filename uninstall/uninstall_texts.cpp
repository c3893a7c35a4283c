// Wording the closing message within fixed buffers: whole lines only, then
// a count of the files that did not fit.
#include "uninstall/uninstall_texts.h"

#include <cstring>

#include "common/bounded_text.h"
#include "common/product_formats.h"
#include "common/product_text.h"
#include "common/text_sizes.h"

namespace {

// Room kept for the line that counts the files a list could not show.
constexpr size_t kMoreLineRoom = 32;

// Appends text to buf (holding *used characters) when it fits whole.
bool append(char* buf, size_t size, size_t* used, const char* text) {
  const size_t length = std::strlen(text);
  if (*used + length + 1 > size) return false;
  std::memcpy(buf + *used, text, length + 1);
  *used += length;
  return true;
}

// The files, one a line with "\" separators, into list (size bytes, more
// than kMoreLineRoom): as many as fit, then "and N more". Returns its length.
size_t formatFileList(char* list, size_t size, const char* const* files, uint32_t count) {
  size_t used = 0;
  list[0] = '\0';
  uint32_t shown = 0;
  for (; shown < count; ++shown) {
    char line[kPathBufferSize];
    if (!formatText(line, sizeof line, "%s\r\n", files[shown])) break;
    for (char* c = line; *c != '\0'; ++c) {
      if (*c == '/') *c = '\\';
    }
    if (used + std::strlen(line) + kMoreLineRoom + 1 > size) break;
    append(list, size, &used, line);
  }
  if (shown < count) {
    char more[kMoreLineRoom];
    formatText(more, sizeof more, "and %u more\r\n", static_cast<unsigned>(count - shown));
    append(list, size, &used, more);
  }
  return used;
}

size_t conversions(const char* format) {
  size_t count = 0;
  for (const char* c = format; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == 's') ++count;
  }
  return count;
}

// One paragraph of the message: a format whose "%s" take args in order, one
// of them (listSlot) the list of files when list is not null.
struct Part {
  const char* format;
  const char* args[4];
  int listSlot;  // -1: no list
  const char* const* files;
  uint32_t fileCount;
  bool dropLastLineEnd;  // the list ends the paragraph
};

// Characters the part takes besides its list.
size_t fixedLength(const Part& part) {
  size_t length = formatFixedLength(part.format);
  const size_t used = conversions(part.format);
  for (size_t i = 0; i < used && i < 4; ++i) {
    if (static_cast<int>(i) != part.listSlot) length += std::strlen(part.args[i]);
  }
  return length;
}

// Formats the parts one after the other into buf. Lists share what the rest
// leaves: with two, the first gets half and the second the remainder.
int formatParts(char* buf, size_t size, Part* parts, int partCount) {
  size_t fixed = 0;
  int lists = 0;
  for (int i = 0; i < partCount; ++i) {
    fixed += fixedLength(parts[i]);
    lists += parts[i].listSlot >= 0 ? 1 : 0;
  }
  if (buf == nullptr || size == 0) return 0;
  buf[0] = '\0';
  if (fixed + lists * kMoreLineRoom + 1 >= size) return 0;
  // Characters left for the lists' text.
  size_t listRoom = size - 1 - fixed;
  char listTexts[2][kPathBufferSize];
  int listIndex = 0;
  int listsLeft = lists;
  for (int i = 0; i < partCount; ++i) {
    Part& part = parts[i];
    if (part.listSlot < 0) continue;
    char* list = listTexts[listIndex++];
    size_t room = listsLeft > 1 ? listRoom / 2 : listRoom;
    if (room + 1 > sizeof listTexts[0]) room = sizeof listTexts[0] - 1;
    size_t length = formatFileList(list, room + 1, part.files, part.fileCount);
    listRoom -= length;
    --listsLeft;
    if (part.dropLastLineEnd && length >= 2) list[length - 2] = '\0';
    part.args[part.listSlot] = list;
  }
  size_t used = 0;
  for (int i = 0; i < partCount; ++i) {
    const Part& part = parts[i];
    if (!formatText(buf + used, size - used, part.format, part.args[0], part.args[1], part.args[2],
                    part.args[3])) {
      buf[0] = '\0';
      return 0;
    }
    used += std::strlen(buf + used);
  }
  return 1;
}

}  // namespace

bool productWhollyRemoved(const RemovalReport& report) {
  return report.recorded != RecordedInstallation::kElsewhere && report.changedCount == 0 &&
         report.lockedCount == 0;
}

int formatFinalMessage(char* buf, size_t size, const RemovalReport& report) {
  const char* name = report.displayName;
  const char* folder = report.folder;
  Part parts[3];
  int count = 0;
  if (report.recorded == RecordedInstallation::kHere) {
    if (report.changedCount == 0 && report.lockedCount == 0) {
      return report.folderRemains
                 ? formatText(buf, size, product_format::kUninstallFolderKept, name, folder)
                 : formatText(buf, size, product_format::kUninstallDone, name);
    }
    if (report.changedCount == 0) {
      parts[count++] = {product_format::kUninstallFilesKept,
                        {name, nullptr, folder, ""},
                        1,
                        report.locked,
                        report.lockedCount,
                        false};
      return formatParts(buf, size, parts, count);
    }
    parts[count++] = {product_format::kUninstallChangedKept,
                      {name, nullptr, folder, ""},
                      1,
                      report.changed,
                      report.changedCount,
                      false};
  } else {
    if (report.recorded == RecordedInstallation::kElsewhere) {
      parts[count++] = {product_format::kUninstallElsewhere,
                        {name, report.recordedFolder, name, folder},
                        -1,
                        nullptr,
                        0,
                        false};
    } else {
      parts[count++] = {
          product_format::kUninstallNoneRecorded, {name, name, folder, ""}, -1, nullptr, 0, false};
    }
    if (report.changedCount > 0) {
      parts[count++] = {product_format::kUninstallDiffer,
                        {name, nullptr, "", ""},
                        1,
                        report.changed,
                        report.changedCount,
                        true};
    }
  }
  if (report.lockedCount > 0) {
    parts[count++] = {product_format::kUninstallLockedToo,
                      {nullptr, "", "", ""},
                      0,
                      report.locked,
                      report.lockedCount,
                      false};
  }
  return formatParts(buf, size, parts, count);
}
