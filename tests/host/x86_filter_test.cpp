// The x86 branch filter: hand-worked cases, agreement with liblzma's own
// x86 filter, round trips, and what it buys on real code.
#include "common/x86_filter.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes encoded(Bytes bytes, uint32_t position) {
  x86FilterEncode(bytes.data(), bytes.size(), position);
  return bytes;
}

// liblzma's x86 filter over one piece, fresh state, starting at position:
// run as the first filter of a raw chain and the chain's LZMA2 undone alone.
Bytes referenceEncoded(const Bytes& bytes, uint32_t position) {
  lzma_options_bcj bcj{};
  bcj.start_offset = position;
  lzma_options_lzma lzma2;
  EXPECT_FALSE(lzma_lzma_preset(&lzma2, 0));
  const lzma_filter chain[] = {
      {LZMA_FILTER_X86, &bcj}, {LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes packed(bytes.size() + bytes.size() / 2 + 1024);
  size_t packedSize = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(chain, nullptr, bytes.data(), bytes.size(), packed.data(),
                                   &packedSize, packed.size()),
            LZMA_OK);
  const lzma_filter lzmaOnly[] = {{LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes filtered(bytes.size());
  size_t inPos = 0, outPos = 0;
  EXPECT_EQ(lzma_raw_buffer_decode(lzmaOnly, nullptr, packed.data(), &inPos, packedSize,
                                   filtered.data(), &outPos, filtered.size()),
            LZMA_OK);
  EXPECT_EQ(outPos, bytes.size());
  return filtered;
}

struct HandCase {
  const char* what;
  Bytes in;
  uint32_t position;
  Bytes out;
};

TEST(X86Filter, HandWorkedCases) {
  const HandCase cases[] = {
      {"call +0 at the start", {0xE8, 0, 0, 0, 0}, 0, {0xE8, 5, 0, 0, 0}},
      {"call at byte 3 of a piece at 0x1000",
       {0x90, 0x90, 0x90, 0xE8, 0x10, 0, 0, 0},
       0x1000,
       {0x90, 0x90, 0x90, 0xE8, 0x18, 0x10, 0, 0}},
      {"backward jump becomes a small absolute target",
       {0xE9, 0xF0, 0xFF, 0xFF, 0xFF},
       0x100,
       {0xE9, 0xF5, 0x00, 0x00, 0x00}},
      {"a target at 16 MB or past it keeps bit 24 in the top byte",
       {0xE8, 0xF0, 0xFF, 0xFF, 0x00},
       0x10,
       {0xE8, 0x05, 0x00, 0x00, 0xFF}},
      {"operand with a far top byte stays", {0xE8, 1, 2, 3, 0x12}, 0, {0xE8, 1, 2, 3, 0x12}},
      {"operand cut by the piece's end stays", {0, 0, 0xE8, 0, 0, 0}, 0, {0, 0, 0xE8, 0, 0, 0}},
      {"shorter than one instruction", {0xE8, 0, 0, 0}, 0, {0xE8, 0, 0, 0}},
      {"operand bytes are not read as opcodes",
       {0xE8, 0xE8, 0, 0, 0, 0x90},
       0,
       {0xE8, 0xED, 0, 0, 0, 0x90}},
      {"other opcodes stay",
       {0xE7, 0, 0, 0, 0, 0xEA, 0, 0, 0, 0},
       7,
       {0xE7, 0, 0, 0, 0, 0xEA, 0, 0, 0, 0}},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encoded(c.in, c.position), c.out);
    Bytes back = c.out;
    x86FilterDecode(back.data(), back.size(), c.position);
    EXPECT_EQ(back, c.in);
  }
}

// Bytes full of opcodes, near tops and opcodes next to each other: every
// branch of the skipping rule, many times over.
Bytes denseCode(std::mt19937* random, size_t size) {
  static const unsigned char kAlphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0x12, 0xE8, 0x00, 0xFF};
  std::uniform_int_distribution<int> pick(0, 7), any(0, 255), kind(0, 3);
  Bytes bytes(size);
  for (unsigned char& b : bytes)
    b = kind(*random) == 0 ? static_cast<unsigned char>(any(*random)) : kAlphabet[pick(*random)];
  return bytes;
}

TEST(X86Filter, MatchesLiblzmaAndRoundTrips) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<uint32_t> anyPosition;
  const size_t sizes[] = {0, 1, 4, 5, 6, 9, 10, 64, 1000, 30000};
  for (size_t size : sizes) {
    for (int round = 0; round < 40; ++round) {
      const Bytes original = round % 2 == 0 ? denseCode(&random, size) : [&] {
        Bytes b(size);
        for (unsigned char& c : b) c = static_cast<unsigned char>(random());
        return b;
      }();
      // Piece offsets as mksetup passes them, and any 32-bit value (they wrap).
      const uint32_t position =
          round % 3 == 0 ? static_cast<uint32_t>(30000 * round) : anyPosition(random);
      SCOPED_TRACE("size " + std::to_string(size) + ", position " + std::to_string(position));
      const Bytes ours = encoded(original, position);
      if (size > 0) {
        ASSERT_EQ(ours, referenceEncoded(original, position));
      }
      Bytes back = ours;
      x86FilterDecode(back.data(), back.size(), position);
      ASSERT_EQ(back, original);
    }
  }
}

Bytes readFile(const char* path) {
  Bytes bytes;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  unsigned char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0)
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return bytes;
}

size_t lzmaSize(const Bytes& bytes) {
  Bytes packed(lzma_stream_buffer_bound(bytes.size()));
  size_t size = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_NONE, nullptr, bytes.data(), bytes.size(),
                                    packed.data(), &size, packed.size()),
            LZMA_OK);
  return size;
}

// A real 32-bit PE, cut into pieces as mksetup cuts files: the filtered
// pieces come back exactly, and the whole compresses clearly smaller.
TEST(X86Filter, RealPeRoundTripsAndCompressesSmaller) {
  const Bytes original = readFile(X86_SAMPLE_PE);
  ASSERT_GT(original.size(), 100000u) << X86_SAMPLE_PE;
  Bytes filtered = original;
  const size_t piece = 30000;
  for (size_t at = 0; at < filtered.size(); at += piece) {
    const size_t size = filtered.size() - at < piece ? filtered.size() - at : piece;
    x86FilterEncode(filtered.data() + at, size, static_cast<uint32_t>(at));
  }
  EXPECT_NE(filtered, original);
  Bytes back = filtered;
  for (size_t at = 0; at < back.size(); at += piece) {
    const size_t size = back.size() - at < piece ? back.size() - at : piece;
    x86FilterDecode(back.data() + at, size, static_cast<uint32_t>(at));
  }
  EXPECT_EQ(back, original);
  const size_t plain = lzmaSize(original);
  const size_t better = lzmaSize(filtered);
  std::printf("%s: %zu bytes, LZMA %zu, filtered then LZMA %zu\n", X86_SAMPLE_PE, original.size(),
              plain, better);
  // Real code gains several per cent; a filter that did nothing useful
  // would not.
  EXPECT_LT(better * 100, plain * 97);
}

}  // namespace
