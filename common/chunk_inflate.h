#pragma once
// What a chunk of the payload is, decided in one place for setup's own
// extraction and for every reader of a packed setup.exe: exactly one zlib
// stream, with nothing after its end, that inflates to 1..kPayloadChunkCapacity
// bytes. The inflater keeps one zlib stream that is reset, not rebuilt,
// between chunks; a chunk is inflated whole in a single call, so zlib needs
// no window of its own and nothing is allocated per chunk.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "common/payload_image.h"

// Why inflateChunk refused a chunk; chunkRefusalText words each one.
enum ChunkInflateResult : int {
  kChunkInflated = 0,      // the chunk is sound: its bytes are in the output
  kChunkTrailingData = 1,  // bytes follow the end of the zlib stream
  kChunkTooLarge = 2,      // it would inflate past kPayloadChunkCapacity bytes
  kChunkEndsEarly = 3,     // the stream stops before its end (or there is none)
  kChunkEmpty = 4,         // a whole stream, but of no bytes at all
  kChunkDamaged = 5,       // zlib found the data invalid (its words, if any, in stream.msg)
  kChunkNeedsDictionary = 6,
  kChunkOutOfMemory = 7,  // zlib could not get its state or, for an overlong chunk, its window
};

struct ChunkInflater {
  z_stream stream;
  unsigned char* output;  // kPayloadChunkCapacity bytes, the caller's
};

// Sets up inflater to inflate into output, a buffer of kPayloadChunkCapacity
// bytes that the caller owns and keeps until endChunkInflater. zlib takes its
// memory through allocate and release with opaque (both null: zlib's own).
// Returns kChunkInflated, or kChunkOutOfMemory with nothing to end.
int startChunkInflater(ChunkInflater* inflater, unsigned char* output, alloc_func allocate,
                       free_func release, void* opaque);

// Inflates the length bytes at data as one chunk. Returns kChunkInflated
// with the bytes in inflater->output[0, *produced), or why the chunk is
// refused (*produced is then left alone; output may hold anything). A
// refused chunk leaves the inflater ready for the next one.
int inflateChunk(ChunkInflater* inflater, const unsigned char* data, uint32_t length,
                 uint32_t* produced);

// Releases what startChunkInflater took; a second call does nothing.
void endChunkInflater(ChunkInflater* inflater);

// result (an inflateChunk refusal) as a short English text without final
// stop, with zlib's own words in parentheses when it gave some, into buf of
// size bytes. Returns buf.
const char* chunkRefusalText(const ChunkInflater& inflater, int result, char* buf, size_t size);
