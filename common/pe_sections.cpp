#include "common/pe_sections.h"

#include <cstring>

#include "common/payload_image.h"

int findPeSection(const unsigned char* headers, size_t size, const char name[8], PeSection* out) {
  if (headers == nullptr || size < 64 || headers[0] != 'M' || headers[1] != 'Z') return 0;
  uint64_t peOffset = readLe32(headers + 60);
  // Signature (4), file header (20), then at least the optional header magic.
  if (peOffset + 26 > size || std::memcmp(headers + peOffset, "PE\0\0", 4) != 0) return 0;
  const unsigned char* fileHeader = headers + peOffset + 4;
  uint32_t sectionCount = readLe16(fileHeader + 2);
  uint32_t optionalSize = readLe16(fileHeader + 16);
  if (optionalSize < 2 || readLe16(fileHeader + 20) != 0x10B) return 0;
  uint64_t table = peOffset + 24 + optionalSize;
  if (table + static_cast<uint64_t>(sectionCount) * 40 > size) return 0;
  int found = 0;
  PeSection section{};
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const unsigned char* entry = headers + table + i * 40;
    if (std::memcmp(entry, name, 8) != 0) continue;
    if (++found > 1) return 0;
    section.virtualSize = readLe32(entry + 8);
    section.virtualAddress = readLe32(entry + 12);
    section.rawSize = readLe32(entry + 16);
    section.rawOffset = readLe32(entry + 20);
  }
  if (found != 1) return 0;
  *out = section;
  return 1;
}
