// The x86 branch filter: whatever the bytes, the position and the way a file
// is cut into pieces, decoding what encoding made gives the bytes back, and
// bytes without an E8 or E9 are never touched.
#include <cstring>
#include <vector>

#include "common/x86_filter.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  // The first 6 bytes choose the position and the piece size; the rest is
  // the file.
  if (size < 6) return 0;
  uint32_t position;
  std::memcpy(&position, data, 4);
  const size_t pieceSize = 1 + (static_cast<size_t>(data[4]) << 8 | data[5]);
  const std::vector<unsigned char> original(data + 6, data + size);
  std::vector<unsigned char> bytes = original;
  for (size_t at = 0; at < bytes.size(); at += pieceSize) {
    const size_t length = bytes.size() - at < pieceSize ? bytes.size() - at : pieceSize;
    x86FilterEncode(bytes.data() + at, length, position + static_cast<uint32_t>(at));
  }
  bool anyOpcode = false;
  for (unsigned char b : original) anyOpcode = anyOpcode || b == 0xE8 || b == 0xE9;
  if (!anyOpcode) FUZZ_REQUIRE(bytes == original);
  for (size_t at = 0; at < bytes.size(); at += pieceSize) {
    const size_t length = bytes.size() - at < pieceSize ? bytes.size() - at : pieceSize;
    x86FilterDecode(bytes.data() + at, length, position + static_cast<uint32_t>(at));
  }
  FUZZ_REQUIRE(bytes == original);
  return 0;
}
