// Any bytes as a whole setup.exe, through the reading code of --list and
// --test, as they come and resealed (fuzz_reseal.h). Beyond not crashing or
// reading outside the bytes: an accepted payload's chunks lie inside the
// file, and --test passes exactly when every path passes mksetup's rule
// alone and as a set, zlib's one-shot decoder inflates every chunk whole into
// 1..32000 bytes, the sizes add up and each file's CRC-32 (zlib's own) is the one
// recorded.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "common/payload_image.h"
#include "common/payload_paths.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_reseal.h"
#include "tools/setup_image_reader.h"

namespace {

// What --test should say, decided without the reader's inflater.
bool payloadIsSound(const PayloadImageView& view) {
  if ((view.flags & kPayloadTablesOnly) != 0) return false;
  std::vector<const char*> paths;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    paths.push_back(payloadFile(view, i).path);
    if (checkPayloadPath(paths.back()).fault != kPathSound) return false;
  }
  std::vector<uint32_t> order(paths.size());
  if (checkPayloadPathSet(paths.data(), view.fileCount, order.data()).clash != kNoPathClash)
    return false;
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
  for (uint32_t k = 0; k < view.chunkCount; ++k) {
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
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    uint64_t streams = 0;
    for (uint32_t k = 0; k < file.chunkCount; ++k)
      streams += payloadChunk(view, file.firstChunk + k).length;
    FUZZ_REQUIRE(streams <= file.size + file.size / 8 + uint64_t{64} * file.chunkCount);
  }
  FUZZ_REQUIRE(tested == (payloadIsSound(view) ? 0 : 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkImage(data, size);
  std::vector<unsigned char> resealed(data, data + size);
  if (resealImage(&resealed) && !std::equal(resealed.begin(), resealed.end(), data))
    checkImage(resealed.data(), resealed.size());
  return 0;
}
