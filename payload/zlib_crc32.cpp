#include <zlib.h>

// zlib's inflate refers to crc32 for gzip streams, so linking it brings zlib's
// crc32 with its 5 KB of tables. The engine inflates zlib streams only
// (uncompress), which check adler32 and never reach crc32; this short bitwise
// CRC-32 stands in for it, linked before the library so that zlib's is not
// pulled in. It computes the same values, only more slowly.
uLong ZEXPORT crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == Z_NULL) return 0;
  crc = ~crc & 0xFFFFFFFFul;
  while (len-- > 0) {
    crc ^= *buf++;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
  }
  return ~crc & 0xFFFFFFFFul;
}
