// Writes the seed files of the payload fuzzers: small packed images of each
// kind the reader meets (for fuzz_setup_image), and the payload sections
// alone (for fuzz_engine_payload and fuzz_removal_plan), made with the
// packer's own table encoder so that they follow the format as it is, and
// sealed as the packer seals them. Crafted ones are among them, each sealed:
// tables whose chunks all repeat one or overlap, a chunk with bytes after its
// stream, paths that clash as a set, a stored chunk as long as a chunk may
// be, so that the fuzzers start next to those cases.
//   make_setup_seeds IMAGE_DIR SECTION_DIR
#include <cstdio>
#include <string>

#include "tests/host/setup_image_fixture.h"

using namespace setup_image_fixture;

namespace {

int save(const std::string& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// The payload section of a fixture image, as the engine finds it mapped.
Bytes sectionOf(const Bytes& image) {
  const size_t at = payloadSectionAt(image);
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at), image.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_setup_seeds IMAGE_DIR SECTION_DIR\n");
    return 2;
  }
  const std::string images = argv[1];
  const std::string sections = argv[2];
  // Two chunks of a file that compresses well, so the seed stays small.
  std::string text;
  while (text.size() < 40000) text += "a line of the main program\n";
  const std::vector<PackedFile> files = {
      packed("bin/main.exe", bytesOf(text)), packed("macros/a.rmc", bytesOf("macro")),
      packed("empty.dat", {}), packed("qxuninst.exe", filler(300, 1))};
  Image damaged = setupImage(files);
  damaged.bytes[damaged.chunkAt[3] + 20] ^= 0x40;  // in the stored data: the check fails
  Image resealed = damaged;
  reseal(&resealed.bytes);

  // A chunk with one byte after its zlib stream.
  PackedFile trailing = packed("bin/main.exe", bytesOf("main"));
  trailing.chunks[0].push_back(0);
  // Chunk entries that all repeat one chunk of 32000 zeros, and two that
  // overlap without one repeating the other.
  const Bytes zeros = deflated(Bytes(kPayloadChunkCapacity, 0));
  const uint32_t zerosLength = static_cast<uint32_t>(zeros.size());
  const std::vector<PayloadImageChunk> sameZeros(64, {kPayloadHeaderSize, zerosLength});
  const Bytes repeated = sectionImage(
      zeros, {{"bin/main.exe", uint64_t{64} * kPayloadChunkCapacity, 0, 64, 0}}, sameZeros);
  const Bytes overlapping =
      sectionImage(zeros, {{"bin/main.exe", uint64_t{2} * kPayloadChunkCapacity, 0, 2, 0}},
                   {{kPayloadHeaderSize, zerosLength}, {kPayloadHeaderSize + 1, zerosLength - 1}});

  const struct {
    const char* name;
    Bytes image;
  } seeds[] = {
      {"packed.exe", setupImage(files).bytes},
      {"tables_only.exe", setupImage({{"bin/main.exe", {}, 40000},
                                      {"macros/a.rmc", {}, 5},
                                      {"macros/deep/b.rmc", {}, 5},
                                      {"qxuninst.exe", {}, 300}},
                                     kPayloadTablesOnly)
                              .bytes},
      {"no_files.exe", setupImage({}).bytes},
      {"damaged_chunk.exe", damaged.bytes},
      {"damaged_chunk_resealed.exe", resealed.bytes},
      {"trailing_bytes.exe", setupImage({trailing, packed("qxuninst.exe", bytesOf("u"))}).bytes},
      {"repeated_chunks.exe", repeated},
      {"overlapping_chunks.exe", overlapping},
      // A full piece that does not compress: its chunk is stored, as long as
      // a chunk may be, so that the fuzzers start with inputs that long.
      {"stored_piece.exe",
       setupImage({packed("bin/main.exe", filler(kPayloadChunkCapacity, 7), kPayloadChunkCapacity),
                   packed("qxuninst.exe", bytesOf("u"))})
           .bytes},
      {"paths_clash.exe",
       setupImage({packed("bin/main.exe", bytesOf("x")), packed("a", bytesOf("a")),
                   packed("a/b", bytesOf("b")), packed("A", bytesOf("A"))})
           .bytes},
  };
  for (const auto& seed : seeds) {
    const std::string sectionName = std::string(seed.name, std::strlen(seed.name) - 4) + ".bin";
    if (!save(images, seed.name, seed.image) ||
        !save(sections, sectionName, sectionOf(seed.image))) {
      std::perror(seed.name);
      return 1;
    }
  }
  return 0;
}
