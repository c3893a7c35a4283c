// The checksum that payload sections carry of themselves and of every file,
// so that a damaged download and a file the user changed can be told from
// the bytes the packer wrote. Pure computation: no I/O, no allocation.
#include "common/crc32.h"

namespace {

// Four tables, for four bytes a step: a file the installer unpacks is
// checked byte for byte, and one table a byte made that a tenth of an LZMA
// installation's time. Built on first use rather than stored: 4 KB of
// zeroed data costs the engine nothing on disk.
uint32_t crcTable[4][256];
bool crcTableReady = false;

void buildCrcTable() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[0][n] = c;
  }
  // crcTable[k][n]: the CRC of byte n followed by k zero bytes.
  for (int k = 1; k < 4; ++k) {
    for (uint32_t n = 0; n < 256; ++n) {
      const uint32_t c = crcTable[k - 1][n];
      crcTable[k][n] = crcTable[0][c & 0xFF] ^ (c >> 8);
    }
  }
  crcTableReady = true;
}

}  // namespace

uint32_t crc32Update(uint32_t crc, const unsigned char* data, size_t size) {
  if (!crcTableReady) buildCrcTable();
  uint32_t c = ~crc;
  for (; size >= 4; size -= 4, data += 4) {
    c ^= data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    c = crcTable[3][c & 0xFF] ^ crcTable[2][(c >> 8) & 0xFF] ^ crcTable[1][(c >> 16) & 0xFF] ^
        crcTable[0][c >> 24];
  }
  for (; size > 0; --size) c = crcTable[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
  return ~c;
}
