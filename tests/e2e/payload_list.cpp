// Reading the payload manifest line by line into fixed buffers. A line that
// is not "payload<TAB>source", or one too long to hold, fails the whole read:
// a robot that guessed would check the wrong files.
#include "tests/e2e/payload_list.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"

namespace {

void useBackslashes(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '/') *text = '\\';
  }
}

}  // namespace

int toWindowsPath(char* buf, size_t size, const char* path) {
  const int ok = path[0] == '/' ? formatText(buf, size, "Z:%s", path) : copyText(buf, size, path);
  useBackslashes(buf);
  return ok;
}

int readPayloadList(const char* path, PayloadList* list) {
  char windowsPath[520];
  if (!toWindowsPath(windowsPath, sizeof windowsPath, path)) return 0;
  FILE* file = fopen(windowsPath, "rb");
  if (file == nullptr) {
    printf("cannot read the payload manifest %s\n", windowsPath);
    return 0;
  }
  list->count = 0;
  char line[1200];
  int ok = 1;
  int number = 0;
  while (ok && fgets(line, sizeof line, file) != nullptr) {
    ++number;
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '\0') continue;
    char* tab = strchr(line, '\t');
    ok = tab != nullptr && list->count < kMaxPayloadFiles;
    if (!ok) break;
    *tab = '\0';
    PayloadFile& entry = list->files[list->count++];
    ok = copyText(entry.payloadPath, sizeof entry.payloadPath, line) &&
         toWindowsPath(entry.sourcePath, sizeof entry.sourcePath, tab + 1);
    useBackslashes(entry.payloadPath);
  }
  fclose(file);
  if (!ok) printf("%s:%d: not a \"payload<TAB>source\" line\n", windowsPath, number);
  return ok && list->count > 0;
}
