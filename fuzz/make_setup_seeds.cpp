// Writes the seed files of the payload fuzzers: small packed images of each
// kind the reader meets (for fuzz_setup_image), and the payload sections
// alone (for fuzz_engine_payload and fuzz_removal_plan), made with the
// packer's own table encoder so that they follow the format as it is, and
// sealed as the packer seals them. Crafted ones are among them, each sealed:
// tables whose chunks all repeat one or overlap, a chunk with bytes after its
// stream, paths that clash as a set, a stored chunk as long as a chunk may
// be, so that the fuzzers start next to those cases.
//   make_setup_seeds IMAGE_DIR SECTION_DIR
#include <lzma.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/payload_image.h"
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

// An LZMA payload as mksetup lays it out: the tables at the front of one
// raw LZMA stream, the files' pieces after them (no x86 filter), a file
// equal to an earlier one naming that one's pieces. cutAt, when not 0,
// cuts the stream to that many bytes.
Bytes solidSection(const std::vector<std::pair<std::string, Bytes>>& files, size_t cutAt = 0) {
  std::vector<PayloadImageFile> table;
  std::vector<PayloadImageChunk> pieces;
  Bytes plain;
  for (const auto& [path, content] : files) {
    PayloadImageFile file{path, content.size(), static_cast<uint32_t>(pieces.size()), 0,
                          crc32Update(0, content.data(), content.size())};
    bool repeat = false;
    for (const PayloadImageFile& earlier : table)
      if (!content.empty() && earlier.size == file.size && earlier.crc == file.crc) {
        file.firstChunk = earlier.firstChunk;
        file.chunkCount = earlier.chunkCount;
        repeat = true;
        break;
      }
    for (size_t at = 0; !repeat && at < content.size(); at += 30000) {
      pieces.push_back({static_cast<uint32_t>(std::min<size_t>(30000, content.size() - at)), 0});
      ++file.chunkCount;
    }
    if (!repeat) plain.insert(plain.end(), content.begin(), content.end());
    table.push_back(file);
  }
  PayloadMethodFields method;
  method.method = kPayloadMethodLzma;
  method.dictionarySize = 1 << 16;
  method.properties = 3 + 2 * 45;
  Bytes tables;
  unsigned char header[kPayloadHeaderSize];
  std::string error;
  require(encodePayloadTables(kProduct, table, pieces, kPayloadHeaderSize, 0, 0, &tables, header,
                              &error, method) == 1,
          "the tables do not encode");
  // The file and piece tables go into the stream in byte planes.
  Bytes scratch(payloadPlanesScratch(static_cast<uint32_t>(table.size()),
                                     static_cast<uint32_t>(pieces.size())));
  payloadTablePlanes(tables.data(), static_cast<uint32_t>(table.size()),
                     static_cast<uint32_t>(pieces.size()), scratch.data(), true);
  plain.insert(plain.begin(), tables.begin(), tables.end());
  lzma_options_lzma options{};
  require(!lzma_lzma_preset(&options, 6), "no LZMA preset");
  options.dict_size = method.dictionarySize;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes section(kPayloadHeaderSize + plain.size() + plain.size() / 2 + 4096);
  size_t made = kPayloadHeaderSize;
  require(lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), section.data(),
                                 &made, section.size()) == LZMA_OK,
          "the stream does not encode");
  if (cutAt != 0) made = kPayloadHeaderSize + cutAt;
  section.resize(made);
  const uint32_t streamCrc =
      crc32Update(0, section.data() + kPayloadHeaderSize, made - kPayloadHeaderSize);
  require(encodePayloadTables(kProduct, table, pieces, static_cast<uint32_t>(made), 0, streamCrc,
                              &tables, header, &error, method) == 1,
          "the tables do not encode");
  std::memcpy(section.data(), header, sizeof header);
  return section;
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

  const std::vector<std::pair<std::string, Bytes>> solidFiles = {
      {"bin/main.exe", bytesOf(text)},
      {"notes.txt", filler(1000, 3)},
      {"empty.dat", {}},
      {"copy/notes.txt", filler(1000, 3)},
      {"qxuninst.exe", filler(300, 1)}};
  const struct {
    const char* name;
    Bytes image;
  } seeds[] = {
      // LZMA: the tables at the front of the stream, and a stream that ends
      // inside them.
      {"lzma.exe", imageAround(solidSection(solidFiles))},
      {"lzma_tables_cut.exe", imageAround(solidSection(solidFiles, 40))},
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
