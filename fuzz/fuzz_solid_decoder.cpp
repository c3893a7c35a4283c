// The solid LZMA decoder on any stream: it never reads or writes outside
// what it is given (the stream and the lookahead after it), and whatever it
// accepts (pieces decoded, end mark exactly at the end) is what liblzma's own
// decoder makes of the same stream, also when only its front is decoded,
// as readers take a payload's tables. Each input is also tried cut short, with
// the cut-off bytes as the lookahead: a decoder that decoded on into them
// would accept a stream that liblzma refuses.
#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/payload_image.h"
#include "common/solid_decoder.h"
#include "common/x86_filter.h"
#include "fuzz/fuzz_check.h"

namespace {

void* allocate(size_t size, void*) { return std::malloc(size); }
void release(void* block, void*) { std::free(block); }

constexpr uint32_t kDictionary = 1 << 16;

// liblzma's reading of the same raw stream, or false when it refuses it.
bool referenceDecode(const unsigned char* stream, size_t size, uint32_t properties,
                     std::vector<unsigned char>* out) {
  lzma_options_lzma options{};
  options.dict_size = kDictionary;
  options.lc = properties % 9;
  options.lp = properties / 9 % 5;
  options.pb = properties / 45;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream decoder = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&decoder, filters) != LZMA_OK) return false;
  decoder.next_in = stream;
  decoder.avail_in = size;
  unsigned char block[4096];
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK) {
    decoder.next_out = block;
    decoder.avail_out = sizeof block;
    status = lzma_code(&decoder, LZMA_FINISH);
    out->insert(out->end(), block, block + (sizeof block - decoder.avail_out));
    if (out->size() > 200000) status = LZMA_DATA_ERROR;
  }
  const bool whole = status == LZMA_STREAM_END && decoder.avail_in == 0;
  lzma_end(&decoder);
  return whole;
}

// Decodes the streamSize bytes at stream (followed by kSolidLookahead
// readable bytes) as the pieces of total bytes; when the decoder accepts
// them, liblzma must make the same bytes of the stream alone.
void checkStream(const unsigned char* stream, size_t streamSize, uint32_t properties,
                 uint32_t total, unsigned filtered) {
  SolidDecoder decoder;
  if (solidOpen(&decoder, stream, streamSize, properties, kDictionary, total, allocate, release,
                nullptr) != kSolidOk)
    return;
  std::vector<unsigned char> decoded, piece(kPayloadChunkCapacity);
  bool sound = true;
  for (uint32_t at = 0, k = 0; sound && at < total; ++k) {
    const uint32_t length = total - at < 30000 ? total - at : 30000;
    const uint32_t flags = (filtered >> (k % 8)) & 1;
    sound = solidNextPiece(&decoder, piece.data(), length, flags, at) == kSolidOk;
    decoded.insert(decoded.end(), piece.begin(), piece.begin() + length);
    at += length;
  }
  sound = sound && solidFinish(&decoder) == kSolidOk;
  solidClose(&decoder);
  // The front of the stream into a buffer that is the whole dictionary, as
  // readers take a payload's tables: never outside it, whatever the stream.
  std::vector<unsigned char> front(total);
  const int frontResult = total == 0
                              ? kSolidOk
                              : solidDecodeFront(stream, streamSize, properties, kDictionary,
                                                 front.data(), total, allocate, release, nullptr);
  if (!sound) return;

  std::vector<unsigned char> reference;
  FUZZ_REQUIRE(referenceDecode(stream, streamSize, properties, &reference));
  FUZZ_REQUIRE(reference.size() == total);
  FUZZ_REQUIRE(frontResult == kSolidOk && front == reference);
  for (uint32_t at = 0, k = 0; at < total; ++k) {
    const uint32_t length = total - at < 30000 ? total - at : 30000;
    if ((filtered >> (k % 8)) & 1) x86FilterDecode(reference.data() + at, length, at);
    at += length;
  }
  FUZZ_REQUIRE(reference == decoded);
}

}  // namespace

// Input: properties byte, u16 decoded size, flags byte (bit k: piece k is
// x86-filtered), then the stream. Pieces are 30000 bytes, the last shorter.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t properties = data[0];
  if (!lzmaSettingsAllowed(properties, kDictionary)) return 0;
  const uint32_t total = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8;
  const unsigned filtered = data[3];
  const unsigned char* stored = data + 4;
  const size_t storedSize = size - 4;
  // Whole, and cut short by 1 to kSolidLookahead bytes.
  for (const size_t cut : {size_t{0}, 1 + storedSize % kSolidLookahead}) {
    if (cut > storedSize) continue;
    const size_t streamSize = storedSize - cut;
    // Exactly the stream and its lookahead, so that the sanitizer sees any
    // read beyond them: the cut-off bytes, then zeros.
    std::vector<unsigned char> input(stored, stored + streamSize);
    for (size_t k = 0; k < kSolidLookahead; ++k)
      input.push_back(streamSize + k < storedSize ? stored[streamSize + k] : 0);
    checkStream(input.data(), streamSize, properties, total, filtered);
  }
  return 0;
}
