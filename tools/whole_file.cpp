// Reading a file whole with the C runtime; a read error is reported, never
// taken for the end of the file.
#include "tools/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int readWholeFile(const std::string& path, std::vector<unsigned char>* content, std::string* why) {
  content->clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *why = std::strerror(errno);
    return 0;
  }
  unsigned char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    content->insert(content->end(), buffer, buffer + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *why = "read error";
    return 0;
  }
  return 1;
}
