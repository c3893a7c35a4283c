// The product's files as extraction reads them: parallel tables indexed by
// file number. Every chunk is an independent zlib stream that inflates to
// 1..kPayloadChunkCapacity bytes (common/chunk_inflate.h); a file is its
// chunks' contents in order, and fileSizes says how many bytes they must
// come to.
#pragma once
#include <cstdint>

#include "common/payload_image.h"

// A payload of one solid LZMA stream (common/solid_decoder.h) instead of
// zlib chunks. The files whose pieces are their own take them from the
// stream in table order, chunkCounts[i] pieces each; a file that repeats an
// earlier file's pieces is a copy of that file as this run wrote it.
struct PayloadSolid {
  const unsigned char* stream;
  uint32_t tablesSize;   // decoded bytes of tables before the first piece, passed over
  uint64_t decodedSize;  // of all pieces together
  uint32_t streamSize;
  uint32_t dictionarySize;
  uint32_t properties;
  int32_t pieceCount;
  const unsigned char* pieceTable;  // kPayloadChunkEntrySize a piece: u32 length, u32 flags
  const int32_t* copyOf;            // [file] -> itself, or the earlier file it copies
  const unsigned char* fileTable;   // the decoded tables' (common/payload_image.h), for the CRC-32s
};

// The CRC-32 of file i's bytes, as the payload's file table gives it: read
// there rather than copied into a table of its own.
inline uint32_t solidFileCrc(const PayloadSolid& solid, int32_t i) {
  return readLe32(solid.fileTable + static_cast<uint32_t>(i) * kPayloadFileEntrySize + 12);
}

struct PayloadTables {
  int32_t fileCount;
  const unsigned char* const* const* chunkData;  // [file][chunk] -> bytes
  const int32_t* const* chunkLengths;            // [file][chunk] -> compressed length
  const char* const* filePaths;                  // [file] -> relative, "/"-separated
  const int32_t* chunkCounts;                    // [file] -> chunks; 0 is an empty file
  const uint64_t* fileSizes;                     // [file] -> bytes once inflated
  const PayloadSolid* solid = nullptr;           // null: chunkData and chunkLengths hold it all
};
