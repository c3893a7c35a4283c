#include "common/pe_sections.h"

#include <cstring>

#include "common/payload_image.h"

const char* peHeadersProblem(const unsigned char* headers, size_t size) {
  if (headers == nullptr || size < 64 || headers[0] != 'M' || headers[1] != 'Z') {
    return "not a Windows executable (no MZ header)";
  }
  const uint64_t peOffset = readLe32(headers + 60);
  // Signature (4), file header (20), then at least the optional header magic.
  if (peOffset + 26 > size || std::memcmp(headers + peOffset, "PE\0\0", 4) != 0) {
    return "not a PE executable (no PE signature)";
  }
  const unsigned char* fileHeader = headers + peOffset + 4;
  const uint32_t optionalSize = readLe16(fileHeader + 16);
  if (optionalSize < 2 || readLe16(fileHeader + 20) != 0x10B) {
    return "not a 32-bit (PE32) executable";
  }
  const uint64_t table = peOffset + 24 + optionalSize;
  if (table + static_cast<uint64_t>(readLe16(fileHeader + 2)) * 40 > size) {
    return "the PE section table runs past the end of the file";
  }
  return nullptr;
}

int findPeSection(const unsigned char* headers, size_t size, const char name[8], PeSection* out) {
  if (peHeadersProblem(headers, size) != nullptr) return 0;
  const uint64_t peOffset = readLe32(headers + 60);
  const unsigned char* fileHeader = headers + peOffset + 4;
  const uint32_t sectionCount = readLe16(fileHeader + 2);
  const uint64_t table = peOffset + 24 + readLe16(fileHeader + 16);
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
