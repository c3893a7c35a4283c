#pragma once
#include <cstddef>
#include <cstdint>

#include <LzmaDec.h>

#include "common/payload_image.h"

// Decoding the payload's one solid LZMA stream piece by piece, for the engine
// and for mksetup's readers alike. The stream is raw LZMA (its properties
// come from the section header) and ends with the end mark; it decodes to
// the payload's new pieces one after another, and a piece whose flags say so
// was x86-filtered on its own (common/x86_filter.h) and is unfiltered here.
//
// Input: the whole stream in memory, followed by kSolidLookahead more
// readable bytes that are not part of it (in a payload section, the product
// record that comes next). The decoder (cmake/lzma_decoder.cmake) never
// decodes from fewer bytes than that, so the stream's last symbols need no
// copy of their own; it reads into those bytes only when the stream is cut
// short, which it then reports as kSolidEndsEarly, or as damage when what it
// read there made it fail first. It never passes such a stream.
//
// Memory: the probabilities and a dictionary of the smaller of the header's
// dictionary size and the bytes the whole stream decodes to, both from the
// caller's allocator, taken by solidOpen and given back by solidClose.

enum SolidResult : int {
  kSolidOk = 0,
  kSolidNoMemory = 1,      // the allocator said no; nothing is held
  kSolidDamaged = 2,       // the stream holds something LZMA cannot decode
  kSolidEndsEarly = 3,     // the stream (or its end mark) comes before the pieces are all there
  kSolidDataAfterEnd = 4,  // bytes follow the stream's end mark
  kSolidNoEndMark = 5,     // the pieces are all there, but the stream goes on
  kSolidBadSettings = 6,   // properties or dictionary size outside what the format allows
};

// The readable bytes the stream must be followed by.
inline constexpr size_t kSolidLookahead = LZMA_REQUIRED_INPUT_MAX;
static_assert(kSolidLookahead == kPayloadLzmaRoom, "the section keeps room for the lookahead");

// Piece flag: the piece's bytes were x86-filtered.
inline constexpr uint32_t kSolidPieceX86 = 1;

// The allocator LzmaDec is handed: its own interface first, then ours.
struct SolidAllocator {
  ISzAlloc lzma;
  void* (*allocate)(size_t size, void* context);
  void (*release)(void* block, void* context);
  void* context;
};

struct SolidDecoder {
  CLzmaDec lzma;
  SolidAllocator allocator;
  const unsigned char* next;  // stored bytes not yet given to LzmaDec
  const unsigned char* end;   // of the stream; next beyond it: the stream was cut short
  uint64_t toDecode;          // bytes the pieces still ask for
  int open;
};

// Readies decoder for the size stored bytes at stream, followed by
// kSolidLookahead readable bytes, which decode to totalDecoded bytes in all. Returns kSolidOk
// (decoder open: close it), kSolidBadSettings (lzmaSettingsAllowed says no) or kSolidNoMemory
// (nothing held).
int solidOpen(SolidDecoder* decoder, const unsigned char* stream, size_t size, uint32_t properties,
              uint32_t dictionarySize, uint64_t totalDecoded,
              void* (*allocate)(size_t size, void* context),
              void (*release)(void* block, void* context), void* context);

// Decodes the next piece, length bytes (1..kPayloadChunkCapacity), into out,
// and unfilters it when flags holds kSolidPieceX86; position is the piece's
// offset within its file. Returns kSolidOk, kSolidDamaged or kSolidEndsEarly
// (also for a piece beyond the totalDecoded bytes); out then holds garbage.
int solidNextPiece(SolidDecoder* decoder, unsigned char* out, uint32_t length, uint32_t flags,
                   uint32_t position);

// After the last piece: the stream must end right here with its end mark and
// nothing after it. Returns kSolidOk, kSolidNoEndMark, kSolidEndsEarly,
// kSolidDataAfterEnd or kSolidDamaged.
int solidFinish(SolidDecoder* decoder);

// Decodes the next count bytes as they are (no filter), through scratch,
// which holds kPayloadChunkCapacity bytes: how extraction passes over the
// tables at the front of the stream. Returns kSolidOk or what
// solidNextPiece returned.
int solidSkip(SolidDecoder* decoder, unsigned char* scratch, uint64_t count);

// Decodes the first count bytes (at least 1) of the size stored bytes at
// stream (followed, as for solidOpen, by kSolidLookahead readable bytes) into out, which LzmaDec
// uses as its dictionary, so that nothing but the probabilities is taken from allocate (and given
// back before the return): how readers get a payload's tables. Returns kSolidOk, kSolidBadSettings,
// kSolidNoMemory, kSolidDamaged or kSolidEndsEarly.
int solidDecodeFront(const unsigned char* stream, size_t size, uint32_t properties,
                     uint32_t dictionarySize, unsigned char* out, size_t count,
                     void* (*allocate)(size_t size, void* context),
                     void (*release)(void* block, void* context), void* context);

// solidDecodeFront for a payload section that payloadTablesSize accepted
// with tablesSize (not 0): its stream's first tablesSize bytes, the tables,
// into out, with the settings its header gives, and out of their planes.
int solidDecodeTables(const unsigned char* section, unsigned char* out, uint32_t tablesSize,
                      void* (*allocate)(size_t size, void* context),
                      void (*release)(void* block, void* context), void* context);

// Gives the memory back; nothing for a decoder that is not open.
void solidClose(SolidDecoder* decoder);
