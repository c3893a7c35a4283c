#pragma once
#include <cstddef>
#include <cstdint>

// Where a section of a PE image lies: in the loaded image (virtual address
// relative to the image base, and size there) and in the file (raw offset
// and size).
struct PeSection {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawOffset;
  uint32_t rawSize;
};

// Finds the section named name (8 bytes, NUL-padded as in the section table)
// in the headers of a PE image: headers holds the first size bytes of the
// file or of the loaded image, which must reach past the section table.
// Returns 1 and fills *out when the headers are a well-formed 32-bit PE
// (MZ and PE signatures, optional header magic 0x10B, section table within
// size) holding exactly one such section; 0 otherwise, out untouched.
int findPeSection(const unsigned char* headers, size_t size, const char name[8], PeSection* out);
