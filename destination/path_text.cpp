// Editing folder texts in place and composing them in bounded buffers; the
// environment's values come in as arguments and are never read here.
#include "destination/path_text.h"

#include <cstring>

#include "common/bounded_text.h"
#include "common/path_separator.h"

namespace {

// Appends text to the NUL-terminated contents of buf. Returns 1, or 0 with
// buf emptied when the result would not fit, so a cut text is never used.
int appendText(char* buf, size_t size, const char* text) {
  const size_t used = strlen(buf);
  if (!copyText(buf + used, size - used, text)) {
    buf[0] = '\0';
    return 0;
  }
  return 1;
}

}  // namespace

void normalizeSeparators(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (isPathSeparator(*in)) {
      if (out == text || out[-1] != '\\') *out++ = '\\';
    } else {
      *out++ = *in;
    }
  }
  *out = '\0';
}

void stripTrailing(char* text, char c) {
  const size_t length = strlen(text);
  if (length > 0 && text[length - 1] == c) text[length - 1] = '\0';
}

int proposeHomeFolder(char* buf, size_t size, const char* homeDrive, const char* homePath,
                      const char* groupName) {
  if (buf == nullptr || size == 0) return 0;
  if (homeDrive == nullptr) homeDrive = "C:";
  if (homePath == nullptr) homePath = "";
  buf[0] = '\0';
  // A HOMEPATH that carries its own drive letter replaces HOMEDRIVE.
  const bool pathHasDrive = strlen(homePath) >= 2 && homePath[1] == ':';
  if (!pathHasDrive) {
    if (!appendText(buf, size, homeDrive)) return 0;
    stripTrailing(buf, '\\');
    stripTrailing(buf, '/');
  }
  if (!appendText(buf, size, homePath)) return 0;
  stripTrailing(buf, '\\');
  stripTrailing(buf, '/');
  if (!appendText(buf, size, "\\") || !appendText(buf, size, groupName)) return 0;
  return 1;
}

int composeFolder(char* buf, size_t size, const char* parentFolder, const char* folderName) {
  if (!copyText(buf, size, parentFolder)) return 0;
  for (char* p = buf; *p != '\0'; ++p) {
    if (*p == '/') *p = '\\';
  }
  const size_t length = strlen(buf);
  if (length == 0 || buf[length - 1] != '\\') {
    if (!appendText(buf, size, "\\")) return 0;
  }
  return appendText(buf, size, folderName);
}

int splitFolder(const char* folder, char* parent, size_t parentSize, char* name, size_t nameSize) {
  const char* cut = strrchr(folder, '\\');
  if (cut == nullptr) cut = strrchr(folder, '/');
  if (cut == nullptr) {
    const int fits = copyText(parent, parentSize, folder) && copyText(name, nameSize, "");
    if (!fits && nameSize > 0) name[0] = '\0';
    return fits;
  }
  const size_t parentLength = static_cast<size_t>(cut - folder);
  if (parentLength >= parentSize || !copyText(name, nameSize, cut + 1)) {
    if (parentSize > 0) parent[0] = '\0';
    if (nameSize > 0) name[0] = '\0';
    return 0;
  }
  memcpy(parent, folder, parentLength);
  parent[parentLength] = '\0';
  return 1;
}
