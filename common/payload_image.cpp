// Parsing the payload section against its own bounds: every offset, count
// and string is checked before it is followed. It only reads the bytes it is
// given, never writes them.
#include "common/payload_image.h"

#include <cstdlib>
#include <cstring>

#include "common/crc32.h"

namespace {

uint64_t readLe64(const unsigned char* at) {
  return static_cast<uint64_t>(readLe32(at)) | static_cast<uint64_t>(readLe32(at + 4)) << 32;
}

// A table of count entries of entrySize bytes at offset lies inside the
// content and after the header.
bool tableFits(uint32_t offset, uint64_t count, uint32_t entrySize, uint32_t usedSize) {
  return offset >= kPayloadHeaderSize && offset <= usedSize &&
         count * entrySize <= static_cast<uint64_t>(usedSize - offset);
}

// The string at offset within the area ends there.
bool stringEnds(const unsigned char* area, uint32_t areaSize, uint32_t offset) {
  return offset < areaSize && std::memchr(area + offset, 0, areaSize - offset) != nullptr;
}

// Where a table's bytes are: in the section (zlib) or among the decoded
// tables (LZMA), whose offsets count from usedSize.
const unsigned char* tableAt(const PayloadImageView& view, uint32_t offset) {
  return view.tables + (offset - view.tablesFrom);
}

const char* stringAt(const PayloadImageView& view, uint32_t offset) {
  return reinterpret_cast<const char*>(tableAt(view, view.stringsOffset) + offset);
}

const unsigned char* recordAt(const PayloadImageView& view) {
  return tableAt(view, view.recordOffset);
}

// Which of the record's u32s are string offsets and which are flags.
#define PRODUCT_SLOT_Text(slot) slot,
#define PRODUCT_SLOT_Flag(slot)
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) PRODUCT_SLOT_##kind(slot)
constexpr int kRecordTexts[] = {
#include "common/product_fields.def"
};
#undef PRODUCT_SLOT_Text
#undef PRODUCT_SLOT_Flag
#define PRODUCT_SLOT_Text(slot)
#define PRODUCT_SLOT_Flag(slot) slot,
constexpr int kRecordFlags[] = {
#include "common/product_fields.def"
};
#undef PRODUCT_FIELD
#undef PRODUCT_SLOT_Text
#undef PRODUCT_SLOT_Flag

// The zlib chunks' table: every entry inside the content, no longer than
// any piece compresses to, and either NEW, at or after the end of the last
// new one, or a REPEAT, equal in offset and length to an earlier entry (a
// piece stored once and written again). A stream entered in its middle, or
// two that overlap, would let a small section ask for the same bytes to be
// inflated in ever new ways. Repeats are looked up by binary search in an
// index of the new entries, which lie in increasing order: 4 bytes an entry
// from the heap, O(n log n) at worst.
const char* zlibChunkOrderProblem(const PayloadImageView& view) {
  if (view.chunkCount == 0) return nullptr;
  const unsigned char* table = view.base + view.chunkTableOffset;
  uint32_t* fresh = static_cast<uint32_t*>(std::malloc(view.chunkCount * sizeof(uint32_t)));
  if (fresh == nullptr) return "too little memory to check its chunk table";
  uint32_t freshCount = 0;
  uint64_t chunksEnd = kPayloadHeaderSize;
  const char* problem = nullptr;
  for (uint32_t i = 0; i < view.chunkCount && problem == nullptr; ++i) {
    const unsigned char* entry = table + i * kPayloadChunkEntrySize;
    const uint32_t offset = readLe32(entry);
    const uint32_t length = readLe32(entry + 4);
    if (length == 0 || offset < kPayloadHeaderSize ||
        static_cast<uint64_t>(offset) + length > view.usedSize) {
      problem = "a chunk lies outside the payload";
    } else if (length > kPayloadLongestChunk) {
      problem = "a chunk is longer than any piece compresses to";
    } else if (offset >= chunksEnd) {
      chunksEnd = static_cast<uint64_t>(offset) + length;
      fresh[freshCount++] = i;
    } else {
      // The last new entry that starts at or before offset; there is one,
      // since the first entry of all is new.
      uint32_t low = 0, high = freshCount;
      while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        if (readLe32(table + fresh[middle] * kPayloadChunkEntrySize) <= offset)
          low = middle;
        else
          high = middle;
      }
      if (std::memcmp(table + fresh[low] * kPayloadChunkEntrySize, entry, kPayloadChunkEntrySize) !=
          0)
        problem = "a chunk overlaps an earlier one without repeating it";
    }
  }
  std::free(fresh);
  return problem;
}

// Each file's streams together may be no longer than its bytes could
// compress to at worst (its size, an eighth more and 64 bytes a chunk), so
// that repeats of a long stream that gives little cannot make the inflating
// grow beyond the files' sizes, which the installer checks against the disk.
const char* zlibChunkWorkProblem(const PayloadImageView& view) {
  const unsigned char* table = view.base + view.chunkTableOffset;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const unsigned char* entry = view.base + view.fileTableOffset + i * kPayloadFileEntrySize;
    const uint32_t first = readLe32(entry + 4);
    const uint32_t count = readLe32(entry + 8);
    const uint64_t size = readLe64(entry + 16);
    uint64_t streams = 0;
    for (uint32_t k = first; k < first + count; ++k)
      streams += readLe32(table + k * kPayloadChunkEntrySize + 4);
    if (streams > size + size / 8 + uint64_t{64} * count)
      return "a file's chunks are longer than its bytes could compress to";
  }
  return nullptr;
}

// The piece table of an LZMA payload (the files are checked with the zlib
// payload's, in parsePayloadImage, and the stream's extent by headerProblem);
// sets view->solidSize.
const char* solidPiecesProblem(PayloadImageView* view) {
  uint64_t total = 0;
  for (uint32_t k = 0; k < view->chunkCount; ++k) {
    const PayloadPieceView piece = payloadPiece(*view, k);
    if (piece.length == 0 || piece.length > kPayloadChunkCapacity)
      return "a piece is empty or longer than the installer's buffer";
    if ((piece.flags & ~kPayloadPieceX86) != 0) return "unknown piece flags";
    total += piece.length;
  }
  view->solidSize = total;
  return nullptr;
}

}  // namespace

bool lzmaSettingsAllowed(uint32_t properties, uint32_t dictionarySize) {
  if (properties >= 9 * 5 * 5) return false;
  const uint32_t literalContext = properties % 9;
  const uint32_t literalPosition = properties / 9 % 5;
  return literalContext + literalPosition <= 4 && dictionarySize >= 4096 &&
         dictionarySize <= (64u << 20);
}

const char* payloadSolidCopies(const PayloadImageView& view, uint32_t* copyOf, uint32_t* scratch) {
  // scratch lists the files that own their pieces, in table order, which is
  // also the order of their first pieces: a repeat finds its file by a
  // binary search.
  uint32_t owners = 0;
  uint64_t nextPiece = 0;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    copyOf[i] = i;
    if (file.chunkCount == 0) continue;
    if (file.firstChunk == nextPiece) {
      scratch[owners++] = i;
      nextPiece += file.chunkCount;
      continue;
    }
    uint32_t low = 0, high = owners;
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      if (payloadFile(view, scratch[middle]).firstChunk < file.firstChunk)
        low = middle + 1;
      else
        high = middle;
    }
    if (low == owners) return "a file repeats pieces that no earlier file has as its own";
    const PayloadFileView earlier = payloadFile(view, scratch[low]);
    if (earlier.firstChunk != file.firstChunk || earlier.chunkCount != file.chunkCount)
      return "a file repeats part of an earlier file's pieces";
    if (earlier.size != file.size || earlier.crc != file.crc)
      return "a file repeats an earlier file's pieces but not its size and checksum";
    copyOf[i] = scratch[low];
  }
  return nullptr;
}

namespace {

// The header's fields and what can be judged from them alone; with LZMA, the
// tables' layout behind the stream and T (view->tablesSize).
const char* headerProblem(const unsigned char* data, size_t size, PayloadImageView* out) {
  if (data == nullptr || size < kPayloadHeaderSize) return "too short for a payload header";
  if (std::memcmp(data, kPayloadMagic, sizeof kPayloadMagic) != 0) return "no payload signature";
  if (readLe32(data + 8) != kPayloadFormatVersion) return "unknown payload format version";
  PayloadImageView view;
  view.base = data;
  view.flags = readLe32(data + 12);
  view.fileCount = readLe32(data + 16);
  view.chunkCount = readLe32(data + 20);
  view.recordOffset = readLe32(data + 24);
  view.fileTableOffset = readLe32(data + 28);
  view.chunkTableOffset = readLe32(data + 32);
  view.stringsOffset = readLe32(data + 36);
  view.stringsSize = readLe32(data + 40);
  view.usedSize = readLe32(data + 44);
  view.checksum = readLe32(data + 48);
  if ((view.flags & ~kPayloadTablesOnly) != 0) return "unknown payload flags";
  view.method = readLe32(data + 52);
  view.dictionarySize = 0;
  view.properties = 0;
  view.solidSize = 0;
  if (view.method == kPayloadMethodLzma) {
    view.dictionarySize = readLe32(data + 56);
    view.properties = data[60];
    if (!lzmaSettingsAllowed(view.properties, view.dictionarySize))
      return "LZMA settings outside what the format allows";
  } else if (view.method != kPayloadMethodZlib) {
    return "unknown compression method";
  }
  for (int i = view.method == kPayloadMethodLzma ? 61 : 56; i < 64; ++i) {
    if (data[i] != 0) return "reserved header bytes are not zero";
  }
  if (view.usedSize < kPayloadHeaderSize || view.usedSize > size) {
    return "payload size outside the section";
  }
  view.tables = data;
  view.tablesFrom = 0;
  view.tablesSize = 0;
  if (view.method == kPayloadMethodLzma) {
    // The tables only exist decoded, so they lie exactly where the format
    // puts them: packed from usedSize on, in order. Counted in 64 bits, so
    // that no count can wrap past another table.
    if ((view.flags & kPayloadTablesOnly) != 0) return "a tables-only payload is never LZMA";
    const uint64_t record = view.usedSize;
    const uint64_t fileTable = record + kPayloadRecordSize;
    const uint64_t chunkTable = fileTable + uint64_t{view.fileCount} * kPayloadFileEntrySize;
    const uint64_t strings = chunkTable + uint64_t{view.chunkCount} * kPayloadChunkEntrySize;
    // The smallest stream, with nothing in it but the end mark, is 5 bytes.
    const uint32_t stream = view.usedSize - kPayloadHeaderSize;
    if (stream < 5) return "the LZMA stream is missing";
    if (size - view.usedSize < kPayloadLzmaRoom) return "the LZMA stream has no room after it";
    if (view.recordOffset != record || view.fileTableOffset != fileTable ||
        view.chunkTableOffset != chunkTable || view.stringsOffset != strings)
      return "the tables do not follow the LZMA stream in order";
    const uint64_t tables = strings + view.stringsSize - record;
    if (tables > uint64_t{stream} * kLzmaMostDecodedPerByte || tables > kLzmaLargestTables)
      return "the tables are larger than the LZMA stream can decode to";
    view.tablesFrom = view.usedSize;
    view.tablesSize = static_cast<uint32_t>(tables);
  }
  *out = view;
  return nullptr;
}

}  // namespace

const char* payloadTablesSize(const unsigned char* data, size_t size, uint32_t* tablesSize) {
  PayloadImageView view;
  if (const char* why = headerProblem(data, size, &view)) return why;
  *tablesSize = view.tablesSize;
  return nullptr;
}

const char* parsePayloadImage(const unsigned char* data, size_t size, const unsigned char* tables,
                              uint32_t tablesSize, PayloadImageView* out) {
  PayloadImageView view;
  if (const char* why = headerProblem(data, size, &view)) return why;
  if (view.method == kPayloadMethodLzma) {
    if (tables == nullptr || tablesSize != view.tablesSize)
      return "its tables were not decoded from the LZMA stream";
    view.tables = tables;
  }
  // Before anything else is believed: a damaged download or disk must not
  // install under names and texts that differ from the packer's.
  if (payloadChecksum(data, view.usedSize, view.tables, view.tablesSize) != view.checksum) {
    return "its checksum does not match its contents";
  }
  // An LZMA payload's tables were placed by payloadTablesSize's rules.
  if (view.method == kPayloadMethodZlib) {
    if (!tableFits(view.recordOffset, 1, kPayloadRecordSize, view.usedSize))
      return "product record outside the payload";
    if (!tableFits(view.fileTableOffset, view.fileCount, kPayloadFileEntrySize, view.usedSize))
      return "file table outside the payload";
    if (!tableFits(view.chunkTableOffset, view.chunkCount, kPayloadChunkEntrySize, view.usedSize))
      return "chunk table outside the payload";
    if (!tableFits(view.stringsOffset, view.stringsSize, 1, view.usedSize))
      return "string area outside the payload";
  }
  if ((view.flags & kPayloadTablesOnly) != 0 && view.chunkCount != 0) {
    return "a tables-only payload holds chunks";
  }

  const unsigned char* strings = tableAt(view, view.stringsOffset);
  const unsigned char* record = recordAt(view);
  for (int i : kRecordTexts) {
    if (!stringEnds(strings, view.stringsSize, readLe32(record + 4 * i))) {
      return "a product text does not end inside the string area";
    }
  }
  for (int i : kRecordFlags) {
    if (readLe32(record + 4 * i) > 1) return "a product flag is neither 0 nor 1";
  }

  const bool solid = view.method == kPayloadMethodLzma;
  const bool tablesOnly = (view.flags & kPayloadTablesOnly) != 0;
  if (solid) {
    if (const char* why = solidPiecesProblem(&view)) return why;
  }
  // Files own consecutive runs of chunks in table order, so a chunk is never
  // shared and a count can never reach past the table; in an LZMA payload a
  // file may instead repeat an earlier file's pieces (checked further by
  // payloadSolidCopies).
  uint64_t nextChunk = 0;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const unsigned char* entry = tableAt(view, view.fileTableOffset) + i * kPayloadFileEntrySize;
    if (!stringEnds(strings, view.stringsSize, readLe32(entry))) {
      return "a file path does not end inside the string area";
    }
    const PayloadFileView file = payloadFile(view, i);
    if (tablesOnly) {
      if (file.firstChunk != 0 || file.chunkCount != 0) return "a tables-only payload names chunks";
      continue;
    }
    if (file.chunkCount > file.size ||
        file.size > uint64_t{file.chunkCount} * kPayloadChunkCapacity) {
      return "a file's chunk count does not fit its size";
    }
    if (file.firstChunk == nextChunk) {
      if (nextChunk + file.chunkCount > view.chunkCount)
        return "a file's chunks run past the chunk table";
      // Each piece is some file's own once, so this stays linear.
      uint64_t bytes = 0;
      for (uint32_t k = 0; solid && k < file.chunkCount; ++k)
        bytes += payloadPiece(view, file.firstChunk + k).length;
      if (solid && bytes != file.size) return "a file's pieces do not decode to its size";
      nextChunk += file.chunkCount;
    } else if (!solid) {
      return "a file's chunks do not follow the previous file's";
    } else if (file.chunkCount == 0 || uint64_t{file.firstChunk} + file.chunkCount > nextChunk) {
      return "a file's pieces neither follow the previous file's nor repeat an earlier file's";
    }
  }
  if (!tablesOnly && nextChunk != view.chunkCount) {
    return "the chunk table holds chunks of no file";
  }
  if (solid) {
    *out = view;
    return nullptr;
  }
  if (const char* why = zlibChunkOrderProblem(view)) return why;
  if (const char* why = zlibChunkWorkProblem(view)) return why;
  *out = view;
  return nullptr;
}

ProductConfig payloadRecord(const PayloadImageView& view) {
  const unsigned char* record = recordAt(view);
  ProductConfig product;
#define PRODUCT_READ_Text(slot) stringAt(view, readLe32(record + 4 * (slot)))
#define PRODUCT_READ_Flag(slot) static_cast<int32_t>(readLe32(record + 4 * (slot)))
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) \
  product.name = PRODUCT_READ_##kind(slot);
#include "common/product_fields.def"
#undef PRODUCT_FIELD
#undef PRODUCT_READ_Text
#undef PRODUCT_READ_Flag
  return product;
}

PayloadFileView payloadFile(const PayloadImageView& view, uint32_t index) {
  const unsigned char* entry = tableAt(view, view.fileTableOffset) + index * kPayloadFileEntrySize;
  return PayloadFileView{stringAt(view, readLe32(entry)), readLe64(entry + 16), readLe32(entry + 4),
                         readLe32(entry + 8), readLe32(entry + 12)};
}

uint32_t payloadChecksum(const unsigned char* data, uint32_t usedSize, const unsigned char* tables,
                         uint32_t tablesSize) {
  uint32_t tail = crc32Update(0, data + kPayloadHeaderSize, usedSize - kPayloadHeaderSize);
  if (tablesSize != 0) tail = crc32Update(tail, tables, tablesSize);
  return crc32Update(tail, data, 48);
}

PayloadPieceView payloadPiece(const PayloadImageView& view, uint32_t index) {
  const unsigned char* entry =
      tableAt(view, view.chunkTableOffset) + index * kPayloadChunkEntrySize;
  return PayloadPieceView{readLe32(entry), readLe32(entry + 4)};
}

PayloadChunkView payloadChunk(const PayloadImageView& view, uint32_t index) {
  const unsigned char* entry =
      tableAt(view, view.chunkTableOffset) + index * kPayloadChunkEntrySize;
  return PayloadChunkView{view.base + readLe32(entry), readLe32(entry + 4)};
}

namespace {

void planes(unsigned char* bytes, uint32_t count, uint32_t width, unsigned char* scratch,
            bool toPlanes) {
  std::memcpy(scratch, bytes, size_t{count} * width);
  for (uint32_t b = 0; b < width; ++b)
    for (uint32_t i = 0; i < count; ++i) {
      if (toPlanes)
        bytes[b * count + i] = scratch[i * width + b];
      else
        bytes[i * width + b] = scratch[b * count + i];
    }
}

}  // namespace

void payloadTablePlanes(unsigned char* tables, uint32_t fileCount, uint32_t pieceCount,
                        unsigned char* scratch, bool toPlanes) {
  unsigned char* files = tables + kPayloadRecordSize;
  planes(files, fileCount, kPayloadFileEntrySize, scratch, toPlanes);
  planes(files + fileCount * kPayloadFileEntrySize, pieceCount, kPayloadChunkEntrySize, scratch,
         toPlanes);
}
