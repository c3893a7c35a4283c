// Any bytes as a whole setup.exe, through the reading code of --list and
// --test, as they come and resealed (fuzz_reseal.h). Beyond not crashing or
// reading outside the bytes: an accepted payload's chunks lie inside the
// file, and --test passes exactly when every path passes mksetup's rule
// alone and as a set, zlib's one-shot decoder inflates every chunk whole into
// 1..32000 bytes, the sizes add up and each file's CRC-32 (zlib's own) is the one
// recorded; with LZMA, when liblzma's own raw decoder gives, from the
// stream, the tables the reader parsed and then every piece, the stream
// ending with the last one.
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "common/crc32.h"
#include "common/payload_image.h"
#include "common/payload_paths.h"
#include "common/x86_filter.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_reseal.h"
#include "tools/setup_image_reader.h"

namespace {

// liblzma's raw decoder over an LZMA payload's stream, read in order.
class LiblzmaStream {
 public:
  explicit LiblzmaStream(const PayloadImageView& view) {
    lzma_options_lzma options{};
    options.dict_size = view.dictionarySize;
    options.lc = view.properties % 9;
    options.lp = view.properties / 9 % 5;
    options.pb = view.properties / 45;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    ok_ = lzma_raw_decoder(&stream_, filters) == LZMA_OK;
    stream_.next_in = payloadSolidStream(view);
    stream_.avail_in = payloadSolidStreamSize(view);
  }
  ~LiblzmaStream() { lzma_end(&stream_); }
  // The next size bytes, or false when the stream ends or fails first.
  bool read(unsigned char* out, size_t size) {
    stream_.next_out = out;
    stream_.avail_out = size;
    while (ok_ && !ended_ && stream_.avail_out > 0) {
      const lzma_ret status = lzma_code(&stream_, LZMA_FINISH);
      // The end mark may come with the last byte asked for.
      if (status == LZMA_STREAM_END) ended_ = true;
      if (status != LZMA_OK && status != LZMA_STREAM_END) ok_ = false;
    }
    return ok_ && stream_.avail_out == 0;
  }
  // Whether the stream ends right here with its end mark and nothing after.
  bool endsHere() {
    unsigned char extra;
    stream_.next_out = &extra;
    stream_.avail_out = 1;
    if (ok_ && !ended_) ended_ = lzma_code(&stream_, LZMA_FINISH) == LZMA_STREAM_END;
    return ok_ && ended_ && stream_.avail_out == 1 && stream_.avail_in == 0;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ok_ = false;
  bool ended_ = false;
};

bool solidIsSound(const PayloadImageView& view, const std::vector<unsigned char>& tables) {
  LiblzmaStream stream(view);
  std::vector<unsigned char> front(tables.size());
  if (!stream.read(front.data(), front.size())) return false;
  // The file and piece tables come in byte planes: byte b of entry i of a
  // table of n entries at b * n + i.
  size_t at = kPayloadRecordSize;
  for (const auto& [count, width] :
       {std::pair<size_t, size_t>{view.fileCount, kPayloadFileEntrySize},
        std::pair<size_t, size_t>{view.chunkCount, kPayloadChunkEntrySize}}) {
    for (size_t i = 0; i < count; ++i)
      for (size_t b = 0; b < width; ++b)
        if (front[at + b * count + i] != tables[at + i * width + b]) return false;
    at += count * width;
  }
  for (; at < tables.size(); ++at)
    if (front[at] != tables[at]) return false;
  for (size_t k = 0; k < kPayloadRecordSize; ++k)
    if (front[k] != tables[k]) return false;
  static unsigned char buffer[kPayloadChunkCapacity];
  uint32_t nextPiece = 0;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    if (file.chunkCount != 0 && file.firstChunk < nextPiece) {
      // A repeat: the same run, size and CRC-32 as an earlier file.
      bool found = false;
      for (uint32_t e = 0; e < i && !found; ++e) {
        const PayloadFileView earlier = payloadFile(view, e);
        found = earlier.firstChunk == file.firstChunk && earlier.chunkCount == file.chunkCount &&
                earlier.size == file.size && earlier.crc == file.crc;
      }
      if (!found) return false;
      continue;
    }
    uint64_t bytes = 0;
    uint32_t crc = 0;
    for (uint32_t k = 0; k < file.chunkCount; ++k) {
      const PayloadPieceView piece = payloadPiece(view, nextPiece++);
      if (!stream.read(buffer, piece.length)) return false;
      if ((piece.flags & kPayloadPieceX86) != 0)
        x86FilterDecode(buffer, piece.length, static_cast<uint32_t>(bytes));
      bytes += piece.length;
      crc = crc32Update(crc, buffer, piece.length);
    }
    if (bytes != file.size || crc != file.crc) return false;
  }
  return stream.endsHere();
}

// What --test should say, decided without the reader's inflater.
bool payloadIsSound(const PayloadImageView& view, const std::vector<unsigned char>& tables) {
  if ((view.flags & kPayloadTablesOnly) != 0) return false;
  std::vector<const char*> paths;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    paths.push_back(payloadFile(view, i).path);
    if (checkPayloadPath(paths.back()).fault != kPathSound) return false;
  }
  std::vector<uint32_t> order(paths.size());
  if (checkPayloadPathSet(paths.data(), view.fileCount, order.data()).clash != kNoPathClash)
    return false;
  if (view.method == kPayloadMethodLzma) return solidIsSound(view, tables);
  static unsigned char buffer[kPayloadChunkCapacity];
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    uint64_t bytes = 0;
    uLong crc = crc32(0, Z_NULL, 0);
    for (uint32_t k = 0; k < file.chunkCount; ++k) {
      const PayloadChunkView chunk = payloadChunk(view, file.firstChunk + k);
      uLongf produced = kPayloadChunkCapacity;
      uLong consumed = chunk.length;
      if (uncompress2(buffer, &produced, chunk.data, &consumed) != Z_OK) return false;
      if (consumed != chunk.length || produced == 0) return false;
      bytes += produced;
      crc = crc32(crc, buffer, static_cast<uInt>(produced));
    }
    if (bytes != file.size || crc != file.crc) return false;
  }
  return true;
}

void checkImage(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  FUZZ_REQUIRE(sink != nullptr);
  PayloadImageView view;
  std::vector<unsigned char> tables;
  const bool accepted = readSetupImage(data, size, &view, &tables).empty();
  FUZZ_REQUIRE(listSetupImage(data, size, "f.exe", sink, sink) == (accepted ? 0 : 1));
  const int tested = testSetupImage(data, size, "f.exe", sink, sink);
  if (!accepted) {
    FUZZ_REQUIRE(tested == 1);
    return;
  }
  // The parser's bounds on the work a table can ask for: every entry new,
  // at or after the end of the last new one, or the very same as an
  // earlier one; and a file's streams together no longer than its size, an
  // eighth more and 64 bytes a chunk.
  std::set<std::pair<const unsigned char*, uint32_t>> fresh;
  const unsigned char* freshEnd = nullptr;
  for (uint32_t k = 0; view.method == kPayloadMethodZlib && k < view.chunkCount; ++k) {
    const PayloadChunkView chunk = payloadChunk(view, k);
    FUZZ_REQUIRE(chunk.data >= data && chunk.data + chunk.length <= data + size);
    FUZZ_REQUIRE(chunk.length <= kPayloadLongestChunk);
    if (freshEnd == nullptr || chunk.data >= freshEnd) {
      fresh.emplace(chunk.data, chunk.length);
      freshEnd = chunk.data + chunk.length;
    } else {
      FUZZ_REQUIRE(fresh.count({chunk.data, chunk.length}) == 1);
    }
  }
  for (uint32_t i = 0; view.method == kPayloadMethodZlib && i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    uint64_t streams = 0;
    for (uint32_t k = 0; k < file.chunkCount; ++k)
      streams += payloadChunk(view, file.firstChunk + k).length;
    FUZZ_REQUIRE(streams <= file.size + file.size / 8 + uint64_t{64} * file.chunkCount);
  }
  FUZZ_REQUIRE(tested == (payloadIsSound(view, tables) ? 0 : 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkImage(data, size);
  std::vector<unsigned char> resealed(data, data + size);
  if (resealImage(&resealed) && !std::equal(resealed.begin(), resealed.end(), data))
    checkImage(resealed.data(), resealed.size());
  return 0;
}
