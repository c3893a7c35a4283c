// The chunk inflater every reader of a payload uses: a table of chunks, each
// with the one reason it is refused for, all through one inflater (a refused
// chunk must leave it ready for the next), and allocators that fail.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/chunk_inflate.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes deflated(const Bytes& raw, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(Z_OK, compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level));
  out.resize(size);
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Bytes deflate cannot shrink, the same on every run.
Bytes filler(size_t size) {
  Bytes out(size);
  uint32_t state = 12345;
  for (auto& b : out) {
    state = state * 1103515245u + 12345u;
    b = static_cast<unsigned char>(state >> 24);
  }
  return out;
}

Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Counts zlib's allocations and refuses them from number failFrom on.
struct Allocations {
  int calls = 0;
  int failFrom = 1 << 30;
};
voidpf countedAllocate(voidpf opaque, uInt items, uInt size) {
  Allocations* a = static_cast<Allocations*>(opaque);
  if (++a->calls >= a->failFrom) return Z_NULL;
  return std::calloc(items, size);
}
void countedRelease(voidpf, voidpf block) { std::free(block); }

class ChunkInflateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kChunkInflated, startChunkInflater(&inflater_, output_.data(), countedAllocate,
                                                 countedRelease, &allocations_));
  }
  void TearDown() override { endChunkInflater(&inflater_); }
  std::string reason(int result) {
    char buf[128];
    return chunkRefusalText(inflater_, result, buf, sizeof buf);
  }
  Bytes output_ = Bytes(kPayloadChunkCapacity);
  Allocations allocations_;
  ChunkInflater inflater_{};
};

TEST_F(ChunkInflateTest, EachDamagedChunkIsRefusedForItsOwnReason) {
  const Bytes ten = text("ten bytes!");
  const Bytes sound = deflated(ten);
  Bytes cut = sound;
  cut.pop_back();
  Bytes badCheck = sound;
  badCheck.back() ^= 0x01;  // the Adler-32 at the stream's end
  Bytes dictionary = sound;
  dictionary[1] = 0xBB;  // FDICT set, header check still valid: 0x78BB % 31 == 0
  Bytes badHeader = sound;
  badHeader[1] ^= 0x01;
  struct Case {
    const char* what;
    Bytes chunk;
    int result;
    const char* reason;  // as readers print it
  } cases[] = {
      {"trailing byte", joined(sound, {0}), kChunkTrailingData,
       "data follows the end of the zlib stream"},
      {"a second whole stream", joined(sound, sound), kChunkTrailingData,
       "data follows the end of the zlib stream"},
      {"one byte past the capacity", deflated(filler(kPayloadChunkCapacity + 1)), kChunkTooLarge,
       "it inflates to more than 32000 bytes"},
      {"far past the capacity", deflated(Bytes(10 * kPayloadChunkCapacity, 'x')), kChunkTooLarge,
       "it inflates to more than 32000 bytes"},
      {"cut short", cut, kChunkEndsEarly, "the zlib stream ends early"},
      {"only the header", Bytes(sound.begin(), sound.begin() + 2), kChunkEndsEarly,
       "the zlib stream ends early"},
      {"no bytes", {}, kChunkEndsEarly, "the zlib stream ends early"},
      {"a stream of nothing", deflated({}), kChunkEmpty, "it inflates to no bytes at all"},
      {"check value wrong", badCheck, kChunkDamaged,
       "the zlib stream is damaged (incorrect data check)"},
      {"header check wrong", badHeader, kChunkDamaged,
       "the zlib stream is damaged (incorrect header check)"},
      {"not zlib", text("plain text"), kChunkDamaged,
       "the zlib stream is damaged (incorrect header check)"},
      {"preset dictionary", dictionary, kChunkNeedsDictionary,
       "the zlib stream asks for a preset dictionary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t produced = 99;
    const int result =
        inflateChunk(&inflater_, c.chunk.data(), static_cast<uint32_t>(c.chunk.size()), &produced);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(99u, produced);  // left alone
    EXPECT_EQ(c.reason, reason(result));
    // The same inflater takes the next chunk as if nothing had happened.
    ASSERT_EQ(kChunkInflated, inflateChunk(&inflater_, sound.data(),
                                           static_cast<uint32_t>(sound.size()), &produced));
    EXPECT_EQ(ten, Bytes(output_.begin(), output_.begin() + produced));
  }
}

TEST_F(ChunkInflateTest, SoundChunksUpToTheCapacityComeBackWhole) {
  for (const Bytes& content :
       {text("x"), filler(1000), filler(kPayloadChunkCapacity), Bytes(kPayloadChunkCapacity, 0)}) {
    SCOPED_TRACE(content.size());
    for (int level : {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION}) {
      const Bytes chunk = deflated(content, level);
      uint32_t produced = 0;
      ASSERT_EQ(kChunkInflated, inflateChunk(&inflater_, chunk.data(),
                                             static_cast<uint32_t>(chunk.size()), &produced));
      EXPECT_EQ(content, Bytes(output_.begin(), output_.begin() + produced));
    }
  }
  // One state for them all, and no window: a chunk is inflated in one call.
  EXPECT_EQ(1, allocations_.calls);
}

TEST(ChunkInflate, MemoryThatCannotBeHadIsSaidSo) {
  Bytes output(kPayloadChunkCapacity);
  Allocations none;
  none.failFrom = 1;
  ChunkInflater inflater{};
  EXPECT_EQ(kChunkOutOfMemory,
            startChunkInflater(&inflater, output.data(), countedAllocate, countedRelease, &none));
  uint32_t produced = 0;
  const Bytes sound = deflated(text("ten bytes!"));
  EXPECT_EQ(kChunkOutOfMemory,
            inflateChunk(&inflater, sound.data(), static_cast<uint32_t>(sound.size()), &produced));
  endChunkInflater(&inflater);

  // An overlong chunk makes zlib ask for its window; refused, that is no
  // damage but a lack of memory, and the inflater stays usable.
  Allocations stateOnly;
  stateOnly.failFrom = 2;
  ASSERT_EQ(kChunkInflated, startChunkInflater(&inflater, output.data(), countedAllocate,
                                               countedRelease, &stateOnly));
  const Bytes overlong = deflated(Bytes(2 * kPayloadChunkCapacity, 'x'));
  EXPECT_EQ(kChunkOutOfMemory, inflateChunk(&inflater, overlong.data(),
                                            static_cast<uint32_t>(overlong.size()), &produced));
  char buf[64];
  EXPECT_STREQ("out of memory while inflating",
               chunkRefusalText(inflater, kChunkOutOfMemory, buf, sizeof buf));
  EXPECT_EQ(kChunkInflated,
            inflateChunk(&inflater, sound.data(), static_cast<uint32_t>(sound.size()), &produced));
  endChunkInflater(&inflater);
  endChunkInflater(&inflater);  // a second end does nothing
}

TEST_F(ChunkInflateTest, ZlibsWordsThatDoNotFitLeaveTheReasonAlone) {
  const Bytes chunk = text("plain text");
  uint32_t produced = 0;
  const int result =
      inflateChunk(&inflater_, chunk.data(), static_cast<uint32_t>(chunk.size()), &produced);
  ASSERT_EQ(kChunkDamaged, result);
  char small[30];
  EXPECT_STREQ("the zlib stream is damaged",
               chunkRefusalText(inflater_, result, small, sizeof small));
}

}  // namespace
