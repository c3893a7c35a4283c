// The solid LZMA stream, decoded a piece at a time through LzmaDec's
// dictionary interface.
#include "common/solid_decoder.h"

#include <cstring>

#include "common/payload_image.h"
#include "common/x86_filter.h"

namespace {

void* allocateForLzma(void* self, size_t size) {
  const SolidAllocator* allocator = static_cast<const SolidAllocator*>(self);
  return allocator->allocate(size, allocator->context);
}

void releaseForLzma(void* self, void* block) {
  if (block == nullptr) return;
  const SolidAllocator* allocator = static_cast<const SolidAllocator*>(self);
  allocator->release(block, allocator->context);
}

// One call of LzmaDec, filling the dictionary up to dicLimit from the stream
// and the lookahead after it. Returns LzmaDec's result; decoder->next moves
// on by what it read.
SRes decodeTo(SolidDecoder* decoder, size_t dicLimit, ELzmaStatus* status) {
  if (decoder->next > decoder->end) return SZ_ERROR_INPUT_EOF;
  SizeT consumed = static_cast<SizeT>(decoder->end - decoder->next) + kSolidLookahead;
  const SRes result = LzmaDec_DecodeToDic(&decoder->lzma, dicLimit, decoder->next, &consumed,
                                          LZMA_FINISH_ANY, status);
  decoder->next += consumed;
  return result;
}

// LzmaDec's probabilities for the header's settings, from allocator.
bool allocateProbabilities(CLzmaDec* lzma, SolidAllocator* allocator, uint32_t properties,
                           uint32_t dictionarySize) {
  LzmaDec_Construct(lzma);
  const Byte header[LZMA_PROPS_SIZE] = {
      static_cast<Byte>(properties), static_cast<Byte>(dictionarySize),
      static_cast<Byte>(dictionarySize >> 8), static_cast<Byte>(dictionarySize >> 16),
      static_cast<Byte>(dictionarySize >> 24)};
  return LzmaDec_AllocateProbs(lzma, header, sizeof header, &allocator->lzma) == SZ_OK;
}

}  // namespace

int solidOpen(SolidDecoder* decoder, const unsigned char* stream, size_t size, uint32_t properties,
              uint32_t dictionarySize, uint64_t totalDecoded,
              void* (*allocate)(size_t size, void* context),
              void (*release)(void* block, void* context), void* context) {
  decoder->open = 0;
  if (!lzmaSettingsAllowed(properties, dictionarySize)) return kSolidBadSettings;
  decoder->allocator =
      SolidAllocator{{allocateForLzma, releaseForLzma}, allocate, release, context};
  if (!allocateProbabilities(&decoder->lzma, &decoder->allocator, properties, dictionarySize))
    return kSolidNoMemory;
  // The dictionary never needs to be larger than everything the stream
  // decodes to: a small payload packed with a large dictionary setting costs
  // only its own size. Matches reach no further back than what was decoded,
  // so a buffer that never wraps is never read outside.
  const uint64_t room = totalDecoded < dictionarySize ? totalDecoded : dictionarySize;
  const size_t dictionary = room == 0 ? 1 : static_cast<size_t>(room);
  decoder->lzma.dic = static_cast<Byte*>(allocate(dictionary, context));
  if (decoder->lzma.dic == nullptr) {
    LzmaDec_FreeProbs(&decoder->lzma, &decoder->allocator.lzma);
    return kSolidNoMemory;
  }
  decoder->lzma.dicBufSize = dictionary;
  LzmaDec_Init(&decoder->lzma);
  decoder->next = stream;
  decoder->end = stream + size;
  decoder->toDecode = totalDecoded;
  decoder->open = 1;
  return kSolidOk;
}

int solidNextPiece(SolidDecoder* decoder, unsigned char* out, uint32_t length, uint32_t flags,
                   uint32_t position) {
  if (length > decoder->toDecode) return kSolidEndsEarly;
  CLzmaDec& lzma = decoder->lzma;
  uint32_t done = 0;
  while (done < length) {
    // Only wraps when more is to come: the dictionary is at least as large as
    // what is left whenever it is smaller than the header's setting.
    if (lzma.dicPos == lzma.dicBufSize) lzma.dicPos = 0;
    const size_t start = lzma.dicPos;
    const size_t room = lzma.dicBufSize - start;
    const size_t want = length - done < room ? length - done : room;
    ELzmaStatus status;
    const SRes result = decodeTo(decoder, start + want, &status);
    const size_t produced = lzma.dicPos - start;
    std::memcpy(out + done, lzma.dic + start, produced);
    done += static_cast<uint32_t>(produced);
    // It read past the stream's end, or would have: the stream is cut short.
    if (decoder->next > decoder->end) return kSolidEndsEarly;
    if (result != SZ_OK) return kSolidDamaged;
    // No progress: the end mark came early.
    if (produced == 0)
      return status == LZMA_STATUS_FINISHED_WITH_MARK ? kSolidEndsEarly : kSolidDamaged;
  }
  decoder->toDecode -= length;
  if ((flags & kSolidPieceX86) != 0) x86FilterDecode(out, length, position);
  return kSolidOk;
}

int solidFinish(SolidDecoder* decoder) {
  if (decoder->toDecode != 0) return kSolidEndsEarly;
  CLzmaDec& lzma = decoder->lzma;
  // The end mark is one more symbol: decoded with room for one byte, which
  // a stream that goes on fills instead. Every piece is copied out by now,
  // so the dictionary may wrap.
  if (lzma.dicPos == lzma.dicBufSize) lzma.dicPos = 0;
  const size_t start = lzma.dicPos;
  ELzmaStatus status;
  const SRes result = decodeTo(decoder, start + 1, &status);
  if (decoder->next > decoder->end) return kSolidEndsEarly;
  if (result != SZ_OK || lzma.dicPos != start || status != LZMA_STATUS_FINISHED_WITH_MARK)
    return kSolidNoEndMark;
  return decoder->next == decoder->end ? kSolidOk : kSolidDataAfterEnd;
}

int solidSkip(SolidDecoder* decoder, unsigned char* scratch, uint64_t count) {
  while (count > 0) {
    const uint32_t length =
        count < kPayloadChunkCapacity ? static_cast<uint32_t>(count) : kPayloadChunkCapacity;
    const int result = solidNextPiece(decoder, scratch, length, 0, 0);
    if (result != kSolidOk) return result;
    count -= length;
  }
  return kSolidOk;
}

int solidDecodeFront(const unsigned char* stream, size_t size, uint32_t properties,
                     uint32_t dictionarySize, unsigned char* out, size_t count,
                     void* (*allocate)(size_t size, void* context),
                     void (*release)(void* block, void* context), void* context) {
  if (!lzmaSettingsAllowed(properties, dictionarySize)) return kSolidBadSettings;
  SolidAllocator allocator{{allocateForLzma, releaseForLzma}, allocate, release, context};
  CLzmaDec lzma;
  if (!allocateProbabilities(&lzma, &allocator, properties, dictionarySize)) return kSolidNoMemory;
  // out is the whole dictionary: matches reach no further back than what
  // was decoded into it, and it never wraps.
  lzma.dic = out;
  lzma.dicBufSize = count;
  LzmaDec_Init(&lzma);
  // As decodeTo does: the lookahead after the stream is readable, and a
  // decoder that reads into it found the stream cut short.
  SizeT consumed = size + kSolidLookahead;
  ELzmaStatus status;
  const SRes result =
      LzmaDec_DecodeToDic(&lzma, count, stream, &consumed, LZMA_FINISH_ANY, &status);
  const size_t produced = lzma.dicPos;
  LzmaDec_FreeProbs(&lzma, &allocator.lzma);
  if (consumed > size) return kSolidEndsEarly;
  if (result != SZ_OK) return kSolidDamaged;
  return produced == count ? kSolidOk : kSolidEndsEarly;
}

int solidDecodeTables(const unsigned char* section, unsigned char* out, uint32_t tablesSize,
                      void* (*allocate)(size_t size, void* context),
                      void (*release)(void* block, void* context), void* context) {
  const int decoded = solidDecodeFront(
      section + kPayloadHeaderSize, readLe32(section + 44) - kPayloadHeaderSize, section[60],
      readLe32(section + 56), out, tablesSize, allocate, release, context);
  if (decoded != kSolidOk) return decoded;
  // payloadTablesSize held the counts to tablesSize, so none of this wraps.
  const uint32_t fileCount = readLe32(section + 16), pieceCount = readLe32(section + 20);
  const uint32_t size = payloadPlanesScratch(fileCount, pieceCount);
  if (size == 0) return kSolidOk;
  unsigned char* scratch = static_cast<unsigned char*>(allocate(size, context));
  if (scratch == nullptr) return kSolidNoMemory;
  payloadTablePlanes(out, fileCount, pieceCount, scratch, false);
  release(scratch, context);
  return kSolidOk;
}

void solidClose(SolidDecoder* decoder) {
  if (!decoder->open) return;
  decoder->allocator.release(decoder->lzma.dic, decoder->allocator.context);
  decoder->lzma.dic = nullptr;
  LzmaDec_FreeProbs(&decoder->lzma, &decoder->allocator.lzma);
  decoder->open = 0;
}
