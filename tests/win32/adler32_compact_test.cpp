// The engine's own Adler-32 (common/adler32_compact.c), which inflate checks
// every zlib chunk against, held to the checksum's definition: a table of
// lengths around the point where its sums are reduced, bytes that make the
// sums largest, and sums carried from one call into the next.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Adler-32 as defined: both sums reduced after every byte, in 64 bits.
uint32_t definedAdler32(uint32_t start, const std::vector<unsigned char>& bytes) {
  uint64_t sum = start & 0xffff, sums = start >> 16;
  for (unsigned char byte : bytes) {
    sum = (sum + byte) % 65521;
    sums = (sums + sum) % 65521;
  }
  return static_cast<uint32_t>(sums << 16 | sum);
}

std::vector<unsigned char> bytesOf(size_t size, int kind) {
  std::vector<unsigned char> bytes(size);
  uint32_t state = 12345;
  for (size_t k = 0; k < size; ++k) {
    state = state * 1103515245u + 12345u;
    bytes[k] = kind == 0 ? 0xFF : static_cast<unsigned char>(state >> 16);
  }
  return bytes;
}

TEST(Adler32Compact, MatchesTheDefinition) {
  struct Case {
    size_t size;
    int kind;        // 0: every byte 0xFF, the largest sums; 1: varied bytes
    uint32_t start;  // the running value carried in
    size_t split;    // a second call from here on (0: one call)
  } cases[] = {
      {0, 0, 1, 0},
      {1, 0, 1, 0},
      {5551, 0, 1, 0},
      {5552, 0, 1, 0},
      {5553, 0, 1, 0},
      {11105, 0, 1, 0},
      {30000, 0, 1, 0},
      {30000, 1, 1, 0},
      {30000, 0, 0xFFF0FFF0, 0},
      {100000, 1, 0xFFF00001, 0},
      {30000, 0, 1, 5551},
      {30000, 1, 1, 17},
      {12000, 0, 0xFFF0FFF0, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", kind " + std::to_string(c.kind) +
                 ", split " + std::to_string(c.split));
    const std::vector<unsigned char> bytes = bytesOf(c.size, c.kind);
    uLong value = c.start;
    if (c.split == 0) {
      value = adler32(value, bytes.data(), static_cast<uInt>(bytes.size()));
    } else {
      value = adler32(value, bytes.data(), static_cast<uInt>(c.split));
      value = adler32(value, bytes.data() + c.split, static_cast<uInt>(bytes.size() - c.split));
    }
    EXPECT_EQ(value, definedAdler32(c.start, bytes));
  }
  // No buffer: the starting value, as zlib's inflate asks for it.
  EXPECT_EQ(adler32(0, Z_NULL, 0), 1u);
}

}  // namespace
