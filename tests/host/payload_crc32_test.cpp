#include <gtest/gtest.h>
#include <zlib.h>

// The engine's own crc32 (payload/zlib_crc32.cpp), linked here instead of
// zlib's, must give zlib's values: inflate calls it for gzip streams.
namespace {

struct Crc32Case {
  const char* bytes;
  uInt length;
  uLong crc;
};

const Bytef* asBytes(const char* text) { return reinterpret_cast<const Bytef*>(text); }

TEST(ZlibCrc32, GivesZlibsValues) {
  const Crc32Case cases[] = {
      {"", 0, 0x00000000},
      {"a", 1, 0xE8B7BE43},
      {"abc", 3, 0x352441C2},
      {"123456789", 9, 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 43, 0x414FA339},
      // Bytes with the high bit set, and zero bytes, which a sign or length
      // mistake would treat wrongly.
      {"\xFF\x01\x80\x7F", 4, 0x05BA473C},
      {"\0\0\0", 3, 0xFF41D912},
  };
  for (const Crc32Case& c : cases) {
    EXPECT_EQ(crc32(0, asBytes(c.bytes), c.length), c.crc) << c.bytes;
  }
}

TEST(ZlibCrc32, ContinuesFromAPreviousValueAndStartsAtZeroWithoutData) {
  const uLong first = crc32(0, asBytes("12345"), 5);
  EXPECT_EQ(crc32(first, asBytes("6789"), 4), 0xCBF43926u);
  // zlib's convention: no buffer gives the initial value, whatever came before.
  EXPECT_EQ(crc32(0x12345678, Z_NULL, 5), 0u);
}

}  // namespace
