// The PE32 header fields that the packer and both engines read, by offset,
// and the one check of headers before any field is used. Headers are plain
// bytes here: no Win32, so it is tested natively.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/le_bytes.h"

// Where the headers of a 32-bit PE image keep what this program reads and
// writes: byte offsets within each header.
inline constexpr uint32_t kDosPeOffsetField = 60;  // u32: where the "PE\0\0" signature is
inline constexpr uint32_t kPeSignatureSize = 4;
inline constexpr uint32_t kFileHeaderSize = 20;
inline constexpr uint32_t kFileSectionCount = 2;   // u16 NumberOfSections
inline constexpr uint32_t kFileOptionalSize = 16;  // u16 SizeOfOptionalHeader
inline constexpr uint16_t kPe32Magic = 0x10B;      // u16 at the optional header's start
inline constexpr uint32_t kOptionalInitializedDataSize = 8;
inline constexpr uint32_t kOptionalSectionAlignment = 32;
inline constexpr uint32_t kOptionalFileAlignment = 36;
inline constexpr uint32_t kOptionalImageSize = 56;    // SizeOfImage
inline constexpr uint32_t kOptionalHeadersSize = 60;  // SizeOfHeaders
inline constexpr uint32_t kOptionalChecksum = 64;
inline constexpr uint32_t kSectionHeaderSize = 40;
inline constexpr uint32_t kSectionVirtualSize = 8;
inline constexpr uint32_t kSectionVirtualAddress = 12;
inline constexpr uint32_t kSectionRawSize = 16;
inline constexpr uint32_t kSectionRawOffset = 20;
inline constexpr uint32_t kSectionCharacteristics = 36;

// Where the headers lie, as file (or image) offsets, in headers that
// peHeadersProblem accepts.
struct PeLayout {
  uint32_t peOffset;        // of the "PE\0\0" signature
  uint32_t fileHeader;      // peOffset + kPeSignatureSize
  uint32_t optionalHeader;  // fileHeader + kFileHeaderSize
  uint32_t optionalSize;
  uint32_t sectionCount;
  uint32_t sectionTable;  // optionalHeader + optionalSize; sectionCount entries inside the headers
};

// Where a section of a PE image lies: in the loaded image (virtual address
// relative to the image base, and size there) and in the file (raw offset
// and size).
struct PeSection {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawOffset;
  uint32_t rawSize;
  uint32_t imageSize;  // the image's SizeOfImage; 0 when the optional header stops short of it
};

// Why the first size bytes of a file or loaded image are not the headers of
// a 32-bit PE image whose section table they hold, or null when they are:
// MZ header, PE signature, optional header magic 0x10B, and the section
// table inside size. A short English text for the user, without final stop.
const char* peHeadersProblem(const unsigned char* headers, size_t size);

// Finds the section named name (8 bytes, NUL-padded as in the section table)
// in the headers of a PE image: headers holds the first size bytes of the
// file or of the loaded image, which must reach past the section table.
// Returns 1 and fills *out when peHeadersProblem finds nothing and the
// section table holds exactly one such section; 0 otherwise, out untouched.
int findPeSection(const unsigned char* headers, size_t size, const char name[8], PeSection* out);

// The layout of headers that peHeadersProblem accepts (it reads nothing
// that check did not see).
inline PeLayout peLayout(const unsigned char* headers) {
  PeLayout layout;
  layout.peOffset = readLe32(headers + kDosPeOffsetField);
  layout.fileHeader = layout.peOffset + kPeSignatureSize;
  layout.optionalHeader = layout.fileHeader + kFileHeaderSize;
  layout.optionalSize = readLe16(headers + layout.fileHeader + kFileOptionalSize);
  layout.sectionCount = readLe16(headers + layout.fileHeader + kFileSectionCount);
  layout.sectionTable = layout.optionalHeader + layout.optionalSize;
  return layout;
}
