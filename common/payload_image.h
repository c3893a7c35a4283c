// The payload section's format, and the one parser of it for the packer's
// reader and both engines. Pure computation over bytes in memory: no file or
// Win32 call, and no byte is trusted before parsePayloadImage accepts it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/le_bytes.h"

#include "common/product_config.h"

// The payload as the packer writes it into a prebuilt engine executable: the
// whole content of one PE section, kPayloadSectionName. The engine finds the
// section in its own mapped image; the packer's reader finds it in the file.
// Either way the bytes are untrusted until parsePayloadImage accepts them.
//
// Layout: every number is little-endian; every offset counts from the start
// of the section. Strings are NUL-terminated and live in the string area;
// a string offset counts from the start of that area.
//
//   header (kPayloadHeaderSize bytes)
//      0  magic "SETUPPK1"
//      8  u32 format version (kPayloadFormatVersion)
//     12  u32 flags (kPayloadTablesOnly: there is no chunk data at all)
//     16  u32 file count
//     20  u32 chunk count (all files together)
//     24  u32 offset of the product record
//     28  u32 offset of the file table
//     32  u32 offset of the chunk table
//     36  u32 offset of the string area
//     40  u32 size of the string area
//     44  u32 size of the used content (header, chunk bytes and tables);
//         the section may be padded beyond it
//     48  u32 checksum of the section: CRC-32 (common/crc32.h) of the used
//         content after the header, then of header bytes 0..47, so that the
//         packer can write the header last and still cover it
//     52  u32 compression method: kPayloadMethodZlib or kPayloadMethodLzma
//     56  zlib: 8 bytes of zero. LZMA: u32 dictionary size (4096 .. 64 MB),
//         u8 properties byte (lc + lp*9 + pb*45, lc + lp <= 4), 3 bytes of zero
//   chunk bytes, wherever the chunk table says (the packer writes them right
//   after the header, file after file, so that it can stream them). A chunk
//   entry is NEW, starting at or after the end of the last new one, or a
//   REPEAT, equal in offset and length to an earlier entry: a piece stored
//   once and written again. No entry overlaps a new one any other way, each
//   is at most kPayloadLongestChunk bytes, and a file's entries together
//   are at most its size + size/8 + 64 bytes a chunk, so that the work a
//   table can ask for is bounded by the files' sizes
//   product record: u32 string offsets of groupName, displayName,
//     settingsFileName, startupQuestion, mainProgram, startupArguments, then
//     u32 offerStartup, askUserToClose, startupMinimized (each 0 or 1), then
//     u32 string offsets of displayVersion and publisher (each "" when the
//     description leaves it out), then u32 shipsUninstaller (0 or 1)
//   file table, one entry of kPayloadFileEntrySize a file, in install order:
//     u32 string offset of the "/"-separated path, u32 first chunk,
//     u32 chunk count, u32 CRC-32 of the file's bytes, u64 size of the file;
//     every chunk inflates to 1..kPayloadChunkCapacity bytes, so the count
//     lies between size / kPayloadChunkCapacity (rounded up) and size
//   chunk table, one entry of kPayloadChunkEntrySize a chunk:
//     u32 offset of the zlib stream, u32 its length
//   string area
//
// With kPayloadMethodLzma the chunk bytes are one raw LZMA stream with its
// end mark instead, from the end of the header to usedSize, and the tables
// are not stored as they are: the stream's decoded output begins with them,
// T bytes (payloadTablesSize; the file and piece tables in byte planes, see
// payloadTablePlanes), and goes on with every file's pieces one after
// another. The table offsets count as if those T bytes followed the
// stream in the section: the product record at usedSize, then the file
// table, the chunk table and the string area, packed in that order with no
// gap. The checksum covers the stream, then the T bytes of the tables (out
// of their planes), then header bytes 0..47: the same bytes in the same
// order as a zlib payload's. A chunk entry describes a piece: u32 its decoded length
// (1..kPayloadChunkCapacity), u32 piece flags (kPayloadPieceX86: the piece's
// bytes were x86-filtered on their own, common/x86_filter.h; no other bit).
// A file's pieces either follow the previous file's, as chunks do, or are
// exactly the run of an earlier file with the same size and CRC-32: the same
// bytes stored once, which the installer copies from that earlier file.

inline constexpr char kPayloadSectionName[8] = {'.', 'p', 'a', 'y', 'l', 'o', 'a', 'd'};
inline constexpr char kPayloadMagic[8] = {'S', 'E', 'T', 'U', 'P', 'P', 'K', '1'};
inline constexpr uint32_t kPayloadFormatVersion = 3;
inline constexpr uint32_t kPayloadTablesOnly = 1;  // an uninstaller's copy: paths, no contents
inline constexpr uint32_t kPayloadMethodZlib = 0;  // a zlib stream a chunk
inline constexpr uint32_t kPayloadMethodLzma = 1;  // one solid LZMA stream of pieces
inline constexpr uint32_t kPayloadPieceX86 = 1;
inline constexpr uint32_t kPayloadHeaderSize = 64;
inline constexpr uint32_t kPayloadRecordSize = 48;
inline constexpr uint32_t kPayloadFileEntrySize = 24;

// Every u32 of the product record is the slot of exactly one field of
// common/product_fields.def.
constexpr bool productSlotsFillTheRecord() {
  uint32_t used = 0;
  uint32_t count = 0;
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure)                 \
  if ((slot) >= kPayloadRecordSize / 4 || (used >> (slot)&1) != 0) return false; \
  used |= 1u << (slot);                                                          \
  ++count;
#include "common/product_fields.def"
#undef PRODUCT_FIELD
  return count == kPayloadRecordSize / 4;
}
static_assert(productSlotsFillTheRecord(), "the record's slots and the fields match one to one");
inline constexpr uint32_t kPayloadChunkEntrySize = 8;
// A chunk inflates to at most this many bytes: the installer's work buffer.
inline constexpr uint32_t kPayloadChunkCapacity = 32000;
// The longest zlib stream a chunk may be: zlib's compressBound of a full
// piece. Any compressor that can store a piece fits it.
inline constexpr uint32_t kPayloadLongestChunk =
    kPayloadChunkCapacity + (kPayloadChunkCapacity >> 12) + (kPayloadChunkCapacity >> 14) +
    (kPayloadChunkCapacity >> 25) + 13;

// No LZMA stream decodes to more than about 7,100 bytes a stored byte: a
// 273-byte match is 14 coded decisions, each of which shrinks the range
// coder's range by at least 2017/2048 (log2 of it: 0.022 bits). Tables
// that claim more than this many decoded bytes a stored byte cannot be
// there, and are refused before any memory is taken for them.
inline constexpr uint32_t kLzmaMostDecodedPerByte = 8000;
// And never more than the engine's counts (int32) could index.
inline constexpr uint32_t kLzmaLargestTables = 0x7FFFFFFF;
// The section's bytes after an LZMA stream that its decoder may read ahead
// into (LzmaDec's LZMA_REQUIRED_INPUT_MAX); they belong to no table and no
// checksum, and a stream that needs them to decode is cut short.
inline constexpr uint32_t kPayloadLzmaRoom = 20;

// A payload that parsePayloadImage accepted. Points into the bytes it was
// given, and into the decoded tables, which must outlive it.
struct PayloadImageView {
  const unsigned char* base;
  const unsigned char* tables;  // the tables' bytes: base (zlib) or the decoded front (LZMA)
  uint32_t tablesFrom;          // the section offset tables[0] stands for: 0 (zlib) or usedSize
  uint32_t tablesSize;          // T: how many decoded bytes the tables are; 0 with zlib
  uint32_t usedSize;
  uint32_t flags;
  uint32_t fileCount;
  uint32_t chunkCount;
  uint32_t recordOffset;
  uint32_t fileTableOffset;
  uint32_t chunkTableOffset;
  uint32_t stringsOffset;
  uint32_t stringsSize;
  uint32_t checksum;
  uint32_t method;          // kPayloadMethodZlib or kPayloadMethodLzma
  uint32_t dictionarySize;  // LZMA only, as are the two below
  uint32_t properties;
  uint64_t solidSize;  // decoded bytes of all pieces together
};

struct PayloadFileView {
  const char* path;
  uint64_t size;        // bytes the file holds once inflated
  uint32_t firstChunk;  // index into the chunk table
  uint32_t chunkCount;
  uint32_t crc;  // CRC-32 of the installed bytes; an uninstaller's own entry holds 0
};

struct PayloadChunkView {
  const unsigned char* data;
  uint32_t length;
};

// A piece of an LZMA payload: where a chunk entry of a zlib one stands.
struct PayloadPieceView {
  uint32_t length;  // decoded
  uint32_t flags;
};

// Checks everything that can be checked without inflating: magic, version,
// known flags, the section's checksum, that every table and string lies
// inside the used content, that every string ends within the string area,
// that every file's chunks are a range of the chunk table whose count fits
// its size, that chunks lie inside the content, each new or an exact repeat
// of an earlier one, at most kPayloadLongestChunk long and no longer
// together than their file could compress to, that flags are 0 or 1, and
// that a tables-only payload has no chunks. Sizes are checked in 64 bits, so
// no count or offset can wrap. Linear in size, but O(n log n) in the chunk
// count for a table with repeats, which also takes 4 bytes an entry from
// the heap for the check (no memory: refused, with a reason that says so).
// With kPayloadMethodLzma: what payloadTablesSize checks, the checksum over
// the stream, the decoded tables and the header, pieces of
// 1..kPayloadChunkCapacity bytes with known flags, and each file's pieces
// either the next ones in the table, decoding to exactly its size, or a run
// that lies among earlier files' (which payloadSolidCopies then matches to
// one file). Nothing is decoded here: the caller decoded the tables.
// Returns null when data holds an acceptable payload (and fills *out), or a
// short English reason otherwise, out untouched.
// tables holds the first tablesSize decoded bytes of an LZMA payload's
// stream (tablesSize as payloadTablesSize gives it); with zlib it is
// ignored (pass null, 0). The 3-argument form is for zlib payloads: an LZMA
// one is refused by it, having no decoded tables.
const char* parsePayloadImage(const unsigned char* data, size_t size, const unsigned char* tables,
                              uint32_t tablesSize, PayloadImageView* out);
inline const char* parsePayloadImage(const unsigned char* data, size_t size,
                                     PayloadImageView* out) {
  return parsePayloadImage(data, size, nullptr, 0, out);
}

// What must be decoded before an LZMA payload can be parsed. Checks the
// header (magic, version, flags, method and settings, usedSize inside the
// section) and, with LZMA, that the tables are packed from usedSize on in
// their order, that the stream can hold the end mark, that the section
// holds kPayloadLzmaRoom bytes after it, and that T is at most
// kLzmaMostDecodedPerByte a stream byte and at most kLzmaLargestTables.
// Returns null and *tablesSize (T; 0 with zlib), or the reason. Decoding
// then takes at most T bytes of output, whatever the header says.
const char* payloadTablesSize(const unsigned char* data, size_t size, uint32_t* tablesSize);

// Whether an LZMA properties byte and dictionary size are ones the format
// allows.
bool lzmaSettingsAllowed(uint32_t properties, uint32_t dictionarySize);

// For an accepted LZMA payload: which earlier file each file copies. Sets
// copyOf[i] to i for a file whose pieces are its own (or that has none) and
// to the first file with the same run otherwise, which must also have the
// same size and CRC-32. scratch and copyOf hold fileCount entries each.
// O(n log n). Returns null, or the reason the tables are refused.
const char* payloadSolidCopies(const PayloadImageView& view, uint32_t* copyOf, uint32_t* scratch);

// The checksum of the first usedSize bytes of a section, and of an LZMA
// payload's tablesSize decoded table bytes, as header byte 48 holds it
// (usedSize >= kPayloadHeaderSize).
uint32_t payloadChecksum(const unsigned char* data, uint32_t usedSize,
                         const unsigned char* tables = nullptr, uint32_t tablesSize = 0);

// Accessors of an accepted payload; they assume index < the matching count.
ProductConfig payloadRecord(const PayloadImageView& view);
PayloadFileView payloadFile(const PayloadImageView& view, uint32_t index);
PayloadChunkView payloadChunk(const PayloadImageView& view, uint32_t index);
PayloadPieceView payloadPiece(const PayloadImageView& view, uint32_t index);
// The stored LZMA stream: from the end of the header to usedSize. It
// decodes to view.tablesSize bytes of tables, then view.solidSize of pieces.
inline const unsigned char* payloadSolidStream(const PayloadImageView& view) {
  return view.base + kPayloadHeaderSize;
}
inline uint32_t payloadSolidStreamSize(const PayloadImageView& view) {
  return view.usedSize - kPayloadHeaderSize;
}

// In an LZMA stream the file table and the piece table are byte planes: byte 0
// of every entry, then byte 1 of every entry, and so on (the record and the
// strings are as they are). Neighbouring entries differ in few of their
// bytes, and planes put the bytes that repeat next to each other: the
// tables of 2,908 C headers took 20% less of the stream. payloadTablePlanes
// turns tables laid out as payloadTablesSize accepts them, with fileCount
// and pieceCount entries, into planes (toPlanes) or back, through scratch
// of payloadPlanesScratch bytes.
void payloadTablePlanes(unsigned char* tables, uint32_t fileCount, uint32_t pieceCount,
                        unsigned char* scratch, bool toPlanes);
inline uint32_t payloadPlanesScratch(uint32_t fileCount, uint32_t pieceCount) {
  const uint32_t files = fileCount * kPayloadFileEntrySize;
  const uint32_t pieces = pieceCount * kPayloadChunkEntrySize;
  return files > pieces ? files : pieces;
}
