#include "tools/chunk_compress.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

#include "tools/payload_builder.h"

namespace {

constexpr int kBestLevel = 12;

}  // namespace

ChunkCompressor::ChunkCompressor(ChunkMethod method) : method_(method) {
  if (method_ == ChunkMethod::kBest) deflater_ = libdeflate_alloc_compressor(kBestLevel);
}

ChunkCompressor::~ChunkCompressor() {
  if (deflater_ != nullptr) libdeflate_free_compressor(deflater_);
}

ChunkResult ChunkCompressor::compress(const unsigned char* source, size_t size,
                                      std::vector<unsigned char>* out) {
  if (size > static_cast<size_t>(kLargestCutSize)) return kChunkNotCompressed;
  size_t length = 0;
  if (method_ == ChunkMethod::kBest) {
    if (deflater_ == nullptr) return kChunkNotCompressed;
    out->resize(libdeflate_zlib_compress_bound(deflater_, size));
    length = libdeflate_zlib_compress(deflater_, source, size, out->data(), out->size());
    if (length == 0) return kChunkNotCompressed;
  } else {
    uLongf bound = compressBound(static_cast<uLong>(size));
    out->resize(bound);
    if (::compress(out->data(), &bound, source, static_cast<uLong>(size)) != Z_OK)
      return kChunkNotCompressed;
    length = bound;
  }
  out->resize(length);
  // The check uses zlib whatever made the stream: zlib is what inflates it
  // in the installer.
  unsigned char check[kLargestCutSize];
  uLongf produced = sizeof check;
  if (uncompress(check, &produced, out->data(), static_cast<uLong>(length)) != Z_OK ||
      produced != size || std::memcmp(check, source, size) != 0)
    return kChunkNotVerified;
  return kChunkOk;
}
