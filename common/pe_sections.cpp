#include "common/pe_sections.h"

#include <cstring>

#include "common/payload_image.h"

const char* peHeadersProblem(const unsigned char* headers, size_t size) {
  if (headers == nullptr || size < 64 || headers[0] != 'M' || headers[1] != 'Z') {
    return "not a Windows executable (no MZ header)";
  }
  const uint64_t peOffset = readLe32(headers + kDosPeOffsetField);
  // Signature, file header, then at least the optional header's magic.
  if (peOffset + kPeSignatureSize + kFileHeaderSize + 2 > size ||
      std::memcmp(headers + peOffset, "PE\0\0", kPeSignatureSize) != 0) {
    return "not a PE executable (no PE signature)";
  }
  const unsigned char* fileHeader = headers + peOffset + kPeSignatureSize;
  const uint32_t optionalSize = readLe16(fileHeader + kFileOptionalSize);
  if (optionalSize < 2 || readLe16(fileHeader + kFileHeaderSize) != kPe32Magic) {
    return "not a 32-bit (PE32) executable";
  }
  const uint64_t table = peOffset + kPeSignatureSize + kFileHeaderSize + optionalSize;
  const uint64_t tableEnd =
      table + uint64_t{readLe16(fileHeader + kFileSectionCount)} * kSectionHeaderSize;
  // Within 32 bits too, so that PeLayout's offsets cannot wrap (a test
  // that only a 64-bit reader needs).
  if (tableEnd > size || (sizeof size > 4 && tableEnd > UINT32_MAX)) {
    return "the PE section table runs past the end of the file";
  }
  return nullptr;
}

int findPeSection(const unsigned char* headers, size_t size, const char name[8], PeSection* out) {
  if (peHeadersProblem(headers, size) != nullptr) return 0;
  const PeLayout layout = peLayout(headers);
  int found = 0;
  PeSection section{};
  for (uint32_t i = 0; i < layout.sectionCount; ++i) {
    const unsigned char* entry = headers + layout.sectionTable + i * kSectionHeaderSize;
    if (std::memcmp(entry, name, 8) != 0) continue;
    if (++found > 1) return 0;
    section.virtualSize = readLe32(entry + kSectionVirtualSize);
    section.virtualAddress = readLe32(entry + kSectionVirtualAddress);
    section.rawSize = readLe32(entry + kSectionRawSize);
    section.rawOffset = readLe32(entry + kSectionRawOffset);
  }
  if (found != 1) return 0;
  // Inside the headers whenever the optional header reaches it: the section
  // table that follows lies inside them.
  if (layout.optionalSize >= kOptionalImageSize + 4)
    section.imageSize = readLe32(headers + layout.optionalHeader + kOptionalImageSize);
  *out = section;
  return 1;
}
