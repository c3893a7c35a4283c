// The product's files as extraction reads them: parallel tables indexed by
// file number. Every chunk is an independent zlib stream that inflates to
// 1..kPayloadChunkCapacity bytes (common/chunk_inflate.h); a file is its
// chunks' contents in order, and fileSizes says how many bytes they must
// come to.
#pragma once
#include <cstdint>

#include "common/payload_image.h"

struct PayloadTables {
  int32_t fileCount;
  const unsigned char* const* const* chunkData;  // [file][chunk] -> bytes
  const int32_t* const* chunkLengths;            // [file][chunk] -> compressed length
  const char* const* filePaths;                  // [file] -> relative, "/"-separated
  const int32_t* chunkCounts;                    // [file] -> chunks; 0 is an empty file
  const uint64_t* fileSizes;                     // [file] -> bytes once inflated
};
