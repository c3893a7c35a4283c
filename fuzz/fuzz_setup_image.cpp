// Any bytes as a whole setup.exe, through the reading code of --list and
// --test. Beyond not crashing or reading outside the bytes: an accepted
// payload's chunks lie inside the file, and --test passes exactly when
// zlib's one-shot decoder inflates every chunk whole into 32000 bytes, the
// sizes add up and every path is one the packer accepts.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_check.h"
#include "payload/payload_tables.h"
#include "tools/payload_builder.h"
#include "tools/setup_image_reader.h"

namespace {

// What --test should say, decided without the reader's inflater.
bool payloadIsSound(const PayloadImageView& view) {
  if ((view.flags & kPayloadTablesOnly) != 0) return false;
  static unsigned char buffer[kChunkCapacity];
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    if (!payloadPathProblem(file.path).empty()) return false;
    uint64_t bytes = 0;
    for (uint32_t k = 0; k < file.chunkCount; ++k) {
      const PayloadChunkView chunk = payloadChunk(view, file.firstChunk + k);
      uLongf produced = kChunkCapacity;
      uLong consumed = chunk.length;
      if (uncompress2(buffer, &produced, chunk.data, &consumed) != Z_OK) return false;
      if (consumed != chunk.length) return false;
      bytes += produced;
    }
    if (bytes != file.size) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  FUZZ_REQUIRE(sink != nullptr);
  PayloadImageView view;
  const bool accepted = readSetupImage(data, size, &view).empty();
  FUZZ_REQUIRE(listSetupImage(data, size, "f.exe", sink, sink) == (accepted ? 0 : 1));
  const int tested = testSetupImage(data, size, "f.exe", sink, sink);
  if (!accepted) {
    FUZZ_REQUIRE(tested == 1);
    return 0;
  }
  for (uint32_t k = 0; k < view.chunkCount; ++k) {
    const PayloadChunkView chunk = payloadChunk(view, k);
    FUZZ_REQUIRE(chunk.data >= data && chunk.data + chunk.length <= data + size);
  }
  FUZZ_REQUIRE(tested == (payloadIsSound(view) ? 0 : 1));
  return 0;
}
