// Built natively and for Windows: the two runtimes report a text that does
// not fit in different ways, and both must end as "did not fit".
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "common/bounded_text.h"
#include "common/crc32.h"

namespace {

TEST(BoundedText, FitsExactlyOrIsRefusedWhole) {
  struct Case {
    size_t size;
    int fits;
    const char* expected;
  };
  const Case cases[] = {
      {8, 1, "abc-123"},  // seven characters and the NUL: exact fit
      {7, 0, ""},         // text as long as the buffer: no room for the NUL
      {6, 0, ""},         // one shorter still
      {1, 0, ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    std::fill(std::begin(buf), std::end(buf), 'x');
    EXPECT_EQ(c.fits, formatText(buf, c.size, "%s-%d", "abc", 123)) << c.size;
    EXPECT_STREQ(c.expected, buf) << c.size;
    // Nothing past the given size is touched.
    EXPECT_EQ('x', buf[c.size]) << c.size;
  }
}

TEST(BoundedText, CopyFollowsTheSameRule) {
  char buf[4];
  EXPECT_EQ(1, copyText(buf, sizeof buf, "abc"));
  EXPECT_STREQ("abc", buf);
  EXPECT_EQ(0, copyText(buf, sizeof buf, "abcd"));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(0, formatText(buf, 0, "%s", "a"));
}

TEST(BoundedText, LongTextsAreMeasuredNotCut) {
  const std::string long_text(2000, 'p');
  char buf[1024];
  EXPECT_EQ(0, formatText(buf, sizeof buf, "%s\\%s", long_text.c_str(), "file"));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(1, formatText(buf, sizeof buf, "%s", long_text.substr(0, 1023).c_str()));
  EXPECT_EQ(1023u, std::string(buf).size());
}

}  // namespace

// The checksum against its definition, bit by bit: every length around the
// four-byte steps, every alignment, and split into two calls anywhere, since
// the installer continues it piece by piece.
uint32_t crcByDefinition(const unsigned char* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(Crc32, MatchesItsDefinitionAtEveryLengthAlignmentAndSplit) {
  const unsigned char check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc32Update(0, check, sizeof check), 0xCBF43926u);
  EXPECT_EQ(crc32Update(0, nullptr, 0), 0u);
  unsigned char bytes[80];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 167 + 13);
  for (size_t start = 0; start < 4; ++start) {
    for (size_t size = 0; size + start <= 44; ++size) {
      const unsigned char* data = bytes + start;
      const uint32_t expected = crcByDefinition(data, size);
      EXPECT_EQ(crc32Update(0, data, size), expected) << start << " " << size;
      for (size_t split = 0; split <= size; ++split)
        EXPECT_EQ(crc32Update(crc32Update(0, data, split), data + split, size - split), expected)
            << start << " " << size << " " << split;
    }
  }
}
