// The build's post-link step for both engines (cmake/engine_size.cmake):
//   compact_pe_headers [--resources-first] [--drop-lookup-tables] FILE
// rewrites FILE in place with its PE header right after the DOS header and,
// with --resources-first, its resource directory entry set to the resources
// linked at the start of its first section; with --drop-lookup-tables, the
// import lookup tables cut from that section's end (tools/pe_compact.h). A FILE it refuses is
// removed, so that the failed build leaves no engine behind and the next build links it again.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/pe_compact.h"
#include "tools/whole_file.h"

namespace {

int fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "compact_pe_headers: %s\n", why.c_str());
  std::remove(path.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool resourcesFirst = false, dropLookupTables = false, usage = argc < 2;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--resources-first")
      resourcesFirst = true;
    else if (option == "--drop-lookup-tables")
      dropLookupTables = true;
    else
      usage = true;
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: compact_pe_headers [--resources-first] [--drop-lookup-tables] FILE\n");
    return 2;
  }
  const std::string path = argv[argc - 1];
  std::vector<unsigned char> image, compact;
  std::string why;
  if (!readWholeFile(path, &image, &why)) return fail(path, "\"" + path + "\": " + why);
  if (!compactPeHeaders(image, path, resourcesFirst, dropLookupTables, &compact, &why))
    return fail(path, why);
  const std::string temporary = path + ".compact";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  bool written =
      file != nullptr && std::fwrite(compact.data(), 1, compact.size(), file) == compact.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  // The linker made it executable; so is its replacement.
  struct stat mode;
  if (written && stat(path.c_str(), &mode) == 0)
    written = chmod(temporary.c_str(), mode.st_mode) == 0;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail(path, "\"" + path + "\": cannot be written");
  }
  return 0;
}
