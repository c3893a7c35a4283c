// The packer's half of the payload section format (common/payload_image.h):
// the chunk bytes are streamed first, right after a header-sized gap; these
// tables follow them, and the header is written into the gap last.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/payload_image.h"
#include "common/product_config.h"

struct PayloadImageFile {
  std::string path;  // "/"-separated, as installed
  uint64_t size = 0;
  uint32_t firstChunk = 0;
  uint32_t chunkCount = 0;
  uint32_t crc = 0;  // CRC-32 of the file's bytes
};

// With kPayloadMethodLzma, a piece: offset holds its decoded length and
// length its flags.
struct PayloadImageChunk {
  uint32_t offset = 0;  // from the start of the section
  uint32_t length = 0;
};

// Header bytes 52..63: how the chunk bytes are compressed.
struct PayloadMethodFields {
  uint32_t method = kPayloadMethodZlib;
  uint32_t dictionarySize = 0;  // LZMA only
  uint32_t properties = 0;      // LZMA only
};

// Encodes the product record, file table, chunk table and string area as
// they go at tablesOffset (the end of the chunk bytes) into *tables, and the
// header that describes them into header. chunkBytesCrc is the CRC-32 of the
// section's bytes from the end of the header to tablesOffset (0 when there
// are none); the header's checksum continues it over the tables and the
// header. With kPayloadMethodLzma the tables are the front of the stream's
// decoded bytes, not stored after it: tablesOffset is the stream's end and
// the used size, and *tables does not depend on it. Strings are stored once each, in the order
// first used, so the result depends on nothing but the inputs. Returns 1, or 0 with a reason in
// *error when the section would pass 4 GB.
int encodePayloadTables(const ProductConfig& product, const std::vector<PayloadImageFile>& files,
                        const std::vector<PayloadImageChunk>& chunks, uint32_t tablesOffset,
                        uint32_t flags, uint32_t chunkBytesCrc, std::vector<unsigned char>* tables,
                        unsigned char (&header)[kPayloadHeaderSize], std::string* error,
                        const PayloadMethodFields& method = PayloadMethodFields());
