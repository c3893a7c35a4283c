#pragma once
#include <cstddef>
#include <vector>

#include "common/chunk_inflate.h"

struct libdeflate_compressor;

// How chunks are compressed. Both make standard zlib streams that the
// installer's one-shot uncompress inflates.
enum class ChunkMethod {
  kZlibDefault,  // zlib's compress(): default level, header 0x78 0x9C
  kBest,         // libdeflate's strongest level: smaller, slower
};

enum ChunkResult { kChunkOk = 0, kChunkNotCompressed = 1, kChunkNotVerified = 2 };

// One worker's compressor. Not shared between threads: libdeflate's state
// belongs to the thread that uses it.
class ChunkCompressor {
 public:
  explicit ChunkCompressor(ChunkMethod method);
  ~ChunkCompressor();
  ChunkCompressor(const ChunkCompressor&) = delete;
  ChunkCompressor& operator=(const ChunkCompressor&) = delete;

  // Compresses size bytes (1..kPayloadChunkCapacity) at source into *out as
  // one zlib stream, then inflates it again with the installer's own chunk
  // inflater (common/chunk_inflate.h) and compares, so a chunk the installer
  // would refuse is never written.
  // Returns kChunkOk, kChunkNotCompressed (the compressor failed, or no
  // libdeflate state could be allocated) or kChunkNotVerified.
  ChunkResult compress(const unsigned char* source, size_t size, std::vector<unsigned char>* out);

 private:
  ChunkMethod method_;
  libdeflate_compressor* deflater_ = nullptr;
  std::vector<unsigned char> check_;
  ChunkInflater inflater_{};
  int inflaterStarted_;  // startChunkInflater's result
};
