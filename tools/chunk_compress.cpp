/*
 * Compresses one payload chunk into a zlib stream, with libdeflate at level 12 for kBest or zlib's
 * compress() otherwise. It then checks the result by inflating it back through the installer's
 * chunk inflater into check_ and comparing the bytes with the source. The constructor allocates
 * the libdeflate state and starts the inflater once, and compress reuses both for every chunk. The
 * destructor releases both.
 */
#include "tools/chunk_compress.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

namespace {

constexpr int kBestLevel = 12;

}  // namespace

ChunkCompressor::ChunkCompressor(ChunkMethod method)
    : method_(method), check_(kPayloadChunkCapacity) {
  if (method_ == ChunkMethod::kBest) deflater_ = libdeflate_alloc_compressor(kBestLevel);
  // check_ already holds kPayloadChunkCapacity bytes here, so the inflater has room for the
  // largest chunk compress accepts. A failed start is kept in inflaterStarted_ and makes every
  // later compress return kChunkNotVerified.
  inflaterStarted_ = startChunkInflater(&inflater_, check_.data(), nullptr, nullptr, nullptr);
}

ChunkCompressor::~ChunkCompressor() {
  if (deflater_ != nullptr) libdeflate_free_compressor(deflater_);
  endChunkInflater(&inflater_);
}

ChunkResult ChunkCompressor::compress(const unsigned char* source, size_t size,
                                      std::vector<unsigned char>* out) {
  // Refusing an empty chunk or one larger than check_ keeps the memcmp below within check_.
  if (size == 0 || size > kPayloadChunkCapacity) return kChunkNotCompressed;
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
  // Shrinks *out from the compressor's bound to the bytes actually produced, so the caller stores
  // only the stream.
  out->resize(length);
  // The check uses the installer's inflater whatever made the stream: that
  // is what inflates it in the installer.
  uint32_t produced = 0;
  // A stream that inflates to another length or to other bytes is reported as kChunkNotVerified
  // rather than kChunkOk. *out still holds it.
  if (inflaterStarted_ != kChunkInflated ||
      inflateChunk(&inflater_, out->data(), static_cast<uint32_t>(length), &produced) !=
          kChunkInflated ||
      produced != size || std::memcmp(check_.data(), source, size) != 0)
    return kChunkNotVerified;
  return kChunkOk;
}
