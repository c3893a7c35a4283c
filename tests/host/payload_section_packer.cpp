#include "tests/host/payload_section_packer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "common/crc32.h"
#include "common/payload_image.h"
#include "tools/payload_image_writer.h"

std::vector<unsigned char> packPayloadSection(const ProductConfig& product,
                                              const std::vector<ListEntry>& files) {
  CompressedPayload payload;
  std::string error;
  if (!compressPayload(files, kDefaultCutSize, 1, &payload, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  std::vector<unsigned char> section(kPayloadHeaderSize, 0);
  section.insert(section.end(), payload.blob.begin(), payload.blob.end());
  std::vector<PayloadImageFile> imageFiles;
  std::vector<PayloadImageChunk> chunks;
  for (size_t i = 0; i < files.size(); ++i) {
    const CompressedFile& file = payload.files[i];
    PayloadImageFile entry;
    entry.path = files[i].payloadPath;
    entry.size = file.sourceSize;
    entry.firstChunk = static_cast<uint32_t>(chunks.size());
    entry.chunkCount = static_cast<uint32_t>(file.chunkLengths.size());
    std::ifstream source(files[i].sourcePath, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(source)),
                                     std::istreambuf_iterator<char>());
    entry.crc = crc32Update(0, bytes.data(), bytes.size());
    for (size_t k = 0; k < file.chunkLengths.size(); ++k) {
      chunks.push_back({static_cast<uint32_t>(kPayloadHeaderSize + file.chunkOffsets[k]),
                        static_cast<uint32_t>(file.chunkLengths[k])});
    }
    imageFiles.push_back(entry);
  }
  std::vector<unsigned char> tables;
  unsigned char header[kPayloadHeaderSize];
  const uint32_t chunkBytesCrc = crc32Update(0, payload.blob.data(), payload.blob.size());
  if (!encodePayloadTables(product, imageFiles, chunks, static_cast<uint32_t>(section.size()), 0,
                           chunkBytesCrc, &tables, header, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  std::memcpy(section.data(), header, sizeof header);
  section.insert(section.end(), tables.begin(), tables.end());
  return section;
}

std::vector<ListEntry> readPayloadManifest(const std::string& manifest) {
  std::vector<ListEntry> entries;
  std::ifstream in(manifest);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    ListEntry entry;
    entry.payloadPath = line.substr(0, tab);
    entry.sourcePath = line.substr(tab + 1);
    entries.push_back(entry);
  }
  EXPECT_FALSE(entries.empty()) << manifest;
  return entries;
}
