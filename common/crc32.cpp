// The checksum that payload sections carry of themselves and of every file,
// so that a damaged download and a file the user changed can be told from
// the bytes the packer wrote. Pure computation: no I/O, no allocation.
#include "common/crc32.h"

namespace {

uint32_t crcTable[256];
bool crcTableReady = false;

// Built on first use rather than stored: 1 KB of zeroed data costs the
// engine nothing on disk.
void buildCrcTable() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
  crcTableReady = true;
}

}  // namespace

uint32_t crc32Update(uint32_t crc, const unsigned char* data, size_t size) {
  if (!crcTableReady) buildCrcTable();
  uint32_t c = ~crc;
  for (size_t i = 0; i < size; ++i) c = crcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}
