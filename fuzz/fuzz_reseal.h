// Mutated bytes almost never carry the checksum their payload section would
// need, so the payload targets also run each input resealed: a copy whose
// checksum is written again, as a hand-made section would carry it. The
// parser's other rules, and everything behind them, are reached that way.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/payload_image.h"
#include "common/pe_sections.h"
#include "common/solid_decoder.h"

inline void* resealAllocate(size_t size, void*) { return std::malloc(size); }
inline void resealRelease(void* block, void*) { std::free(block); }

// Writes the checksum of the section of size bytes at section, when its
// header's used size lies inside it. Returns whether it did.
inline bool resealSection(unsigned char* section, size_t size) {
  if (size < kPayloadHeaderSize) return false;
  const uint32_t used = readLe32(section + 44);
  if (used < kPayloadHeaderSize || used > size) return false;
  // An LZMA payload's checksum covers its tables as they decode.
  uint32_t tablesSize = 0;
  std::vector<unsigned char> tables;
  if (payloadTablesSize(section, size, &tablesSize) == nullptr && tablesSize != 0) {
    tables.resize(tablesSize);
    if (solidDecodeTables(section, tables.data(), tablesSize, resealAllocate, resealRelease,
                          nullptr) != kSolidOk)
      tables.clear();
  }
  const uint32_t checksum =
      payloadChecksum(section, used, tables.data(), static_cast<uint32_t>(tables.size()));
  for (int i = 0; i < 4; ++i) section[48 + i] = static_cast<unsigned char>(checksum >> (8 * i));
  return true;
}

// The same for the payload section of a whole setup.exe, found as the
// reader finds it.
inline bool resealImage(std::vector<unsigned char>* image) {
  PeSection section{};
  if (findPeSection(image->data(), image->size(), kPayloadSectionName, &section) == 0) return false;
  if (uint64_t{section.rawOffset} + section.virtualSize > image->size()) return false;
  return resealSection(image->data() + section.rawOffset, section.virtualSize);
}

// Runs check on the section as it came, then, when resealing changes it, on
// the resealed copy.
inline void checkAsIsAndResealed(const uint8_t* data, size_t size,
                                 void (*check)(const uint8_t* data, size_t size)) {
  check(data, size);
  std::vector<unsigned char> resealed(data, data + size);
  if (resealSection(resealed.data(), resealed.size()) &&
      !std::equal(resealed.begin(), resealed.end(), data))
    check(resealed.data(), resealed.size());
}
