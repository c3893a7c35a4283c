#include "common/chunk_inflate.h"

#include <cstring>

#include "common/bounded_text.h"

// The refusal text names the capacity.
static_assert(kPayloadChunkCapacity == 32000, "chunkRefusalText says 32000 bytes");

int startChunkInflater(ChunkInflater* inflater, unsigned char* output, alloc_func allocate,
                       free_func release, void* opaque) {
  std::memset(inflater, 0, sizeof *inflater);
  inflater->output = output;
  inflater->stream.zalloc = allocate;
  inflater->stream.zfree = release;
  inflater->stream.opaque = opaque;
  return inflateInit(&inflater->stream) == Z_OK ? kChunkInflated : kChunkOutOfMemory;
}

int inflateChunk(ChunkInflater* inflater, const unsigned char* data, uint32_t length,
                 uint32_t* produced) {
  z_stream* z = &inflater->stream;
  // Fails only for a stream that was never set up, for want of memory.
  if (inflateReset(z) != Z_OK) return kChunkOutOfMemory;
  z->next_in = const_cast<Bytef*>(data);
  z->avail_in = length;
  z->next_out = inflater->output;
  z->avail_out = kPayloadChunkCapacity;
  const int status = inflate(z, Z_FINISH);
  if (status == Z_STREAM_END) {
    if (z->avail_in != 0) return kChunkTrailingData;
    if (z->avail_out == kPayloadChunkCapacity) return kChunkEmpty;
    *produced = kPayloadChunkCapacity - z->avail_out;
    return kChunkInflated;
  }
  switch (status) {
    // With Z_FINISH, inflate stops short of the end only for want of room
    // or of input.
    case Z_OK:
    case Z_BUF_ERROR: return z->avail_out == 0 ? kChunkTooLarge : kChunkEndsEarly;
    case Z_NEED_DICT: return kChunkNeedsDictionary;
    case Z_MEM_ERROR: return kChunkOutOfMemory;
    default: return kChunkDamaged;
  }
}

// inflateEnd refuses a stream that is not set up (any more), so a second
// call, or one after a failed start, does nothing.
void endChunkInflater(ChunkInflater* inflater) { inflateEnd(&inflater->stream); }

const char* chunkRefusalText(const ChunkInflater& inflater, int result, char* buf, size_t size) {
  const char* text = "the zlib stream is damaged";
  switch (result) {
    case kChunkTrailingData: text = "data follows the end of the zlib stream"; break;
    case kChunkTooLarge: text = "it inflates to more than 32000 bytes"; break;
    case kChunkEndsEarly: text = "the zlib stream ends early"; break;
    case kChunkEmpty: text = "it inflates to no bytes at all"; break;
    case kChunkNeedsDictionary: text = "the zlib stream asks for a preset dictionary"; break;
    case kChunkOutOfMemory: text = "out of memory while inflating"; break;
    default: break;
  }
  // zlib's message stays until the next chunk resets the stream.
  const char* zlibsWords = inflater.stream.msg;
  const bool withZlibsWords = result == kChunkDamaged && zlibsWords != nullptr;
  if (!(withZlibsWords ? formatText(buf, size, "%s (%s)", text, zlibsWords)
                       : copyText(buf, size, text)))
    copyText(buf, size, text);  // zlib's words did not fit: the reason alone
  return buf;
}
