// Writes the seed files of the setup.exe reader's fuzzer into a folder: small
// packed images of each kind the reader meets, made with the packer's own
// table encoder so that they follow the format as it is.
//   make_setup_seeds OUT_DIR
#include <cstdio>
#include <string>

#include "tests/host/setup_image_fixture.h"

using namespace setup_image_fixture;

namespace {

int save(const std::string& dir, const char* name, const Bytes& bytes) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_setup_seeds OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Two chunks of a file that compresses well, so the seed stays small.
  std::string text;
  while (text.size() < 40000) text += "a line of the main program\n";
  const std::vector<PackedFile> files = {
      packed("bin/main.exe", bytesOf(text)), packed("macros/a.rmc", bytesOf("macro")),
      packed("empty.dat", {}), packed("qxuninst.exe", filler(300, 1))};
  Image damaged = setupImage(files);
  damaged.bytes[damaged.chunkAt[3] + 20] ^= 0x40;  // in the stored data: the check fails
  const bool ok =
      save(dir, "packed.exe", setupImage(files).bytes) &&
      save(dir, "tables_only.exe",
           setupImage({{"bin/main.exe", {}, 40000}, {"qxuninst.exe", {}, 300}}, kPayloadTablesOnly)
               .bytes) &&
      save(dir, "no_files.exe", setupImage({}).bytes) &&
      save(dir, "damaged_chunk.exe", damaged.bytes);
  if (!ok) {
    std::perror(dir.c_str());
    return 1;
  }
  return 0;
}
