// Loading a payload section: every count, length, path and product text is
// checked before the tables point into the section, so that extraction never
// meets a value the packer could not have written.
#include "payload/payload_loader.h"

#include <cstring>

#include "common/payload_paths.h"
#include "common/product_record.h"
#include "common/solid_decoder.h"

namespace {

constexpr uint32_t kLargestCount = 0x7FFFFFFF;  // the tables count in int32_t

const char* sectionPathAt(const void* view, uint32_t index) {
  return payloadFile(*static_cast<const PayloadImageView*>(view), index).path;
}

// Why the product record cannot be used, or nullptr: mksetup's own verdict
// (common/product_record.h), so a hand-made record is held to it too.
const char* productProblem(const ProductConfig& product, const PayloadImageView& view) {
  const ProductFileList files{&view, view.fileCount, sectionPathAt};
  ProductProblem problem;
  if (!productRecordProblem(product, &files, 0, &problem)) return nullptr;
  return productProblemReason(problem);
}

// loadPayloadSection once the tables are at hand: decoded (tables, LZMA)
// or in the section (null).
int loadTables(const unsigned char* data, size_t size, const unsigned char* tables,
               uint32_t tablesSize, void* (*allocate)(size_t size, void* context), void* context,
               LoadedPayload* out, const char** reason,
               void (*release)(void* block, void* context)) {
  PayloadImageView view;
  if (const char* why = parsePayloadImage(data, size, tables, tablesSize, &view)) {
    *reason = why;
    return kPayloadDamaged;
  }
  if ((view.flags & kPayloadTablesOnly) != 0) {
    *reason = "its payload names files but holds none of their contents";
    return kPayloadDamaged;
  }
  if (view.fileCount > kLargestCount || view.chunkCount > kLargestCount) {
    *reason = "its payload counts more files or chunks than it can hold";
    return kPayloadDamaged;
  }
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    if (const char* why = payloadPathProblem(file.path)) {
      *reason = why;
      return kPayloadDamaged;
    }
    // A chunk inflates to at most kPayloadChunkCapacity bytes; a size beyond
    // what the chunks can give is a table that cannot be right.
    if (file.size > uint64_t{file.chunkCount} * kPayloadChunkCapacity) {
      *reason = "a file is larger than its chunks can hold";
      return kPayloadDamaged;
    }
  }
  for (uint32_t k = 0; k < view.chunkCount; ++k) {
    if (payloadChunk(view, k).length > kLargestCount) {
      *reason = "a chunk is too long";
      return kPayloadDamaged;
    }
  }
  const ProductConfig product = payloadRecord(view);
  if (const char* why = productProblem(product, view)) {
    *reason = why;
    return kPayloadDamaged;
  }

  // One block, laid out widest member first so each array is aligned:
  // the LZMA description, sizes, then the pointer arrays, then the 32-bit
  // arrays. The counts are below 2^31, so the sum cannot wrap in 64 bits; it
  // must still fit size_t.
  const bool solid = view.method == kPayloadMethodLzma;
  const uint64_t files = view.fileCount;
  const uint64_t chunks = view.chunkCount;
  const uint64_t bytes =
      (solid ? sizeof(PayloadSolid) + files * 2 * sizeof(uint32_t) : 0) + files * sizeof(uint64_t) +
      files * (sizeof(const unsigned char* const*) + sizeof(const int32_t*) + sizeof(const char*)) +
      chunks * sizeof(const unsigned char*) + files * sizeof(int32_t) + chunks * sizeof(int32_t);
  if (bytes > SIZE_MAX) return kPayloadNoMemory;
  void* block = nullptr;
  if (bytes > 0) {
    block = allocate(static_cast<size_t>(bytes), context);
    if (block == nullptr) return kPayloadNoMemory;
  }
  unsigned char* at = static_cast<unsigned char*>(block);
  auto take = [&at](uint64_t count, size_t each) {
    unsigned char* start = at;
    at += count * each;
    return start;
  };
  PayloadSolid* solidTables =
      solid ? reinterpret_cast<PayloadSolid*>(take(1, sizeof(PayloadSolid))) : nullptr;
  uint64_t* sizes = reinterpret_cast<uint64_t*>(take(files, sizeof(uint64_t)));
  auto chunkData =
      reinterpret_cast<const unsigned char* const**>(take(files, sizeof(const unsigned char**)));
  auto chunkLengths = reinterpret_cast<const int32_t**>(take(files, sizeof(const int32_t*)));
  auto paths = reinterpret_cast<const char**>(take(files, sizeof(const char*)));
  auto chunkBytes = reinterpret_cast<const unsigned char**>(take(chunks, sizeof(const char*)));
  auto counts = reinterpret_cast<int32_t*>(take(files, sizeof(int32_t)));
  auto lengths = reinterpret_cast<int32_t*>(take(chunks, sizeof(int32_t)));

  if (solid) {
    auto copyOf = reinterpret_cast<uint32_t*>(take(files, sizeof(uint32_t)));
    auto scratch = reinterpret_cast<uint32_t*>(take(files, sizeof(uint32_t)));
    if (const char* why = payloadSolidCopies(view, copyOf, scratch)) {
      *reason = why;
      release(block, context);
      return kPayloadDamaged;
    }
    *solidTables = PayloadSolid{payloadSolidStream(view),
                                view.tablesSize,
                                view.solidSize,
                                payloadSolidStreamSize(view),
                                view.dictionarySize,
                                view.properties,
                                static_cast<int32_t>(view.chunkCount),
                                view.tables + (view.chunkTableOffset - view.tablesFrom),
                                reinterpret_cast<const int32_t*>(copyOf),
                                view.tables + (view.fileTableOffset - view.tablesFrom)};
  }
  for (uint32_t k = 0; k < view.chunkCount; ++k) {
    // A piece of the LZMA stream is no chunk of bytes of its own.
    const PayloadChunkView chunk = solid ? PayloadChunkView{nullptr, 0} : payloadChunk(view, k);
    chunkBytes[k] = chunk.data;
    lengths[k] = static_cast<int32_t>(chunk.length);
  }
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    paths[i] = file.path;
    sizes[i] = file.size;
    counts[i] = static_cast<int32_t>(file.chunkCount);
    // The parser made the files' chunks consecutive runs of the table.
    chunkData[i] = chunkBytes + file.firstChunk;
    chunkLengths[i] = lengths + file.firstChunk;
  }
  out->tables = PayloadTables{static_cast<int32_t>(view.fileCount),
                              chunkData,
                              chunkLengths,
                              paths,
                              counts,
                              sizes,
                              solidTables};
  out->product = product;
  out->block = block;
  return kPayloadLoaded;
}

}  // namespace

int loadPayloadSection(const unsigned char* data, size_t size,
                       void* (*allocate)(size_t size, void* context), void* context,
                       LoadedPayload* out, const char** reason,
                       void (*release)(void* block, void* context)) {
  uint32_t tablesSize = 0;
  if (const char* why = payloadTablesSize(data, size, &tablesSize)) {
    *reason = why;
    return kPayloadDamaged;
  }
  unsigned char* tables = nullptr;
  if (tablesSize != 0) {
    // The header bounds T by what the stream can decode to, so this is
    // never more than the section could ever give.
    tables = static_cast<unsigned char*>(allocate(tablesSize, context));
    if (tables == nullptr) return kPayloadNoMemory;
    const int decoded = solidDecodeTables(data, tables, tablesSize, allocate, release, context);
    if (decoded != kSolidOk) {
      release(tables, context);
      *reason = "its tables do not decode from the LZMA stream";
      return decoded == kSolidNoMemory ? kPayloadNoMemory : kPayloadDamaged;
    }
  }
  const int result =
      loadTables(data, size, tables, tablesSize, allocate, context, out, reason, release);
  if (result == kPayloadLoaded)
    out->tablesBlock = tables;
  else if (tables != nullptr)
    release(tables, context);
  return result;
}
