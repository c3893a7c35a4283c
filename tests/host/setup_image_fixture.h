// Packed setup.exe files made in memory, for the reader's tests and the
// fuzzer's seeds: real zlib chunks, the packer's own table encoder, and the
// few PE headers a reader looks at.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/payload_image.h"
#include "common/pe_sections.h"
#include "tools/payload_image_writer.h"

namespace setup_image_fixture {

using Bytes = std::vector<unsigned char>;

inline const ProductConfig kProduct = {
    "Grp", "Grp 1.0", "grp.ini", 1, "Add \"it\"?\r\nC:\\x", "bin/main.exe", "-icon", 0,
    1,     "",        "",        0};

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A fixture that cannot be made is a broken test, not a finding.
inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "setup image fixture: %s\n", what);
    std::abort();
  }
}

inline Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  require(compress2(out.data(), &size, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION) == Z_OK,
          "compress2 failed");
  out.resize(size);
  return out;
}

// Filler that deflate cannot shrink, the same on every run.
inline Bytes filler(size_t size, unsigned seed) {
  Bytes out(size);
  uint32_t state = seed * 2654435761u + 1;
  for (auto& b : out) {
    state = state * 1103515245u + 12345u;
    b = static_cast<unsigned char>(state >> 24);
  }
  return out;
}

struct PackedFile {
  std::string path;
  std::vector<Bytes> chunks;  // zlib streams as stored
  uint64_t size;              // as the file table records it
  uint32_t crc = 0;           // of the content, as the file table records it
};

// A file cut and compressed the way the packer does it.
inline PackedFile packed(const std::string& path, const Bytes& content, size_t cut = 30000) {
  PackedFile file{path, {}, content.size(), crc32Update(0, content.data(), content.size())};
  for (size_t at = 0; at < content.size(); at += cut) {
    const size_t n = std::min(cut, content.size() - at);
    file.chunks.push_back(deflated(Bytes(content.begin() + at, content.begin() + at + n)));
  }
  return file;
}

inline void storeLe32(Bytes* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline constexpr size_t kPeOffset = 0x80;
inline constexpr size_t kSectionTable = 0x98 + 0xE0;
inline constexpr size_t kPayloadEntry = kSectionTable + 40;  // the second section's entry
inline constexpr size_t kSectionOffset = 0x400;              // raw offset of the payload

struct Image {
  Bytes bytes;
  std::vector<size_t> chunkAt;  // file offset of each chunk, in table order
};

// A 32-bit PE with a ".text" section and section as its payload section,
// whose used content is all of it; the raw size is padded to 0x200 as a
// linker does.
inline Bytes imageAround(Bytes section) {
  const uint32_t used = static_cast<uint32_t>(section.size());
  section.resize((section.size() + 0x1FF) & ~size_t{0x1FF}, 0);
  Bytes bytes(kSectionOffset, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  storeLe32(&bytes, 60, kPeOffset);
  std::memcpy(bytes.data() + kPeOffset, "PE\0\0", 4);
  bytes[kPeOffset + 4 + 2] = 2;      // sections
  bytes[kPeOffset + 4 + 16] = 0xE0;  // optional header size
  bytes[0x98] = 0x0B;
  bytes[0x99] = 0x01;
  std::memcpy(bytes.data() + kSectionTable, ".text", 5);
  std::memcpy(bytes.data() + kPayloadEntry, kPayloadSectionName, 8);
  storeLe32(&bytes, kPayloadEntry + 8, used);
  storeLe32(&bytes, kPayloadEntry + 12, 0x2000);
  storeLe32(&bytes, kPayloadEntry + 16, static_cast<uint32_t>(section.size()));
  storeLe32(&bytes, kPayloadEntry + 20, kSectionOffset);
  bytes.insert(bytes.end(), section.begin(), section.end());
  return bytes;
}

// A 32-bit PE with a ".text" section and a payload section of the given
// chunk bytes (what follows the header) and tables, sealed as the packer
// seals it; the section's raw size is padded to 0x200 as a linker does.
// Chunk entries and files may say anything, so that crafted tables can be
// made as well as packed ones.
inline Bytes sectionImage(const Bytes& chunkBytes, const std::vector<PayloadImageFile>& table,
                          const std::vector<PayloadImageChunk>& chunks, uint32_t flags = 0,
                          const ProductConfig& product = kProduct) {
  Bytes section(kPayloadHeaderSize, 0);
  section.insert(section.end(), chunkBytes.begin(), chunkBytes.end());
  Bytes tables;
  unsigned char header[kPayloadHeaderSize];
  std::string error;
  const uint32_t chunkBytesCrc = crc32Update(0, chunkBytes.data(), chunkBytes.size());
  require(encodePayloadTables(product, table, chunks, static_cast<uint32_t>(section.size()), flags,
                              chunkBytesCrc, &tables, header, &error) == 1,
          "the tables do not encode");
  std::memcpy(section.data(), header, sizeof header);
  section.insert(section.end(), tables.begin(), tables.end());
  return imageAround(section);
}

// The same for files packed as the packer does it: each file's chunks follow
// the previous file's.
inline Image setupImage(const std::vector<PackedFile>& files, uint32_t flags = 0,
                        const ProductConfig& product = kProduct) {
  Bytes chunkBytes;
  std::vector<PayloadImageFile> table;
  std::vector<PayloadImageChunk> chunks;
  Image image;
  for (const PackedFile& file : files) {
    table.push_back({file.path, file.size, static_cast<uint32_t>(chunks.size()),
                     static_cast<uint32_t>(file.chunks.size()), file.crc});
    for (const Bytes& chunk : file.chunks) {
      const size_t at = kPayloadHeaderSize + chunkBytes.size();
      chunks.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(chunk.size())});
      image.chunkAt.push_back(kSectionOffset + at);
      chunkBytes.insert(chunkBytes.end(), chunk.begin(), chunk.end());
    }
  }
  image.bytes = sectionImage(chunkBytes, table, chunks, flags, product);
  return image;
}

// Where the payload section of a packed file starts in the file.
inline size_t payloadSectionAt(const Bytes& exe) {
  PeSection section{};
  require(findPeSection(exe.data(), exe.size(), kPayloadSectionName, &section) == 1,
          "the file has no payload section to reseal");
  return section.rawOffset;
}

// Writes the checksum a packer would write over the payload section of exe
// as it is now. A test that damages a chunk or a table on purpose reseals
// it, so that the rule the damage was made for is reached rather than the
// checksum, which a crafted file would get right anyway.
inline void reseal(Bytes* exe) {
  const size_t at = payloadSectionAt(*exe);
  const uint32_t used = readLe32(exe->data() + at + 44);
  require(used >= kPayloadHeaderSize && at + used <= exe->size(),
          "the payload's used size is no longer one to reseal");
  storeLe32(exe, at + 48, payloadChecksum(exe->data() + at, used));
}

// An executable the packer takes for an engine: a PE32 with one ".text"
// section of 0x200 bytes, file alignment 0x200, section alignment 0x1000.
// It runs nowhere; a reader never runs what it reads.
inline Bytes fakeEngine() {
  Bytes bytes(0x600, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  storeLe32(&bytes, 60, kPeOffset);
  std::memcpy(bytes.data() + kPeOffset, "PE\0\0", 4);
  const size_t fileHeader = kPeOffset + 4;
  bytes[fileHeader] = 0x4C;  // i386
  bytes[fileHeader + 1] = 0x01;
  bytes[fileHeader + 2] = 1;  // sections
  bytes[fileHeader + 16] = 0xE0;
  const size_t optional = fileHeader + 20;
  bytes[optional] = 0x0B;
  bytes[optional + 1] = 0x01;
  storeLe32(&bytes, optional + 32, 0x1000);  // section alignment
  storeLe32(&bytes, optional + 36, 0x200);   // file alignment
  storeLe32(&bytes, optional + 56, 0x2000);  // size of image
  storeLe32(&bytes, optional + 60, 0x400);   // size of headers
  std::memcpy(bytes.data() + kSectionTable, ".text", 5);
  storeLe32(&bytes, kSectionTable + 8, 0x200);
  storeLe32(&bytes, kSectionTable + 12, 0x1000);
  storeLe32(&bytes, kSectionTable + 16, 0x200);
  storeLe32(&bytes, kSectionTable + 20, 0x400);
  return bytes;
}

}  // namespace setup_image_fixture
