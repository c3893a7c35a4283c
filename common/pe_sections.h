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
