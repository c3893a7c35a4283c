/* zlib's Adler-32, which inflate checks every zlib stream's end against, as
   one plain loop for the engine in place of zlib's adler32.c: that one is
   unrolled sixteen bytes at a time for speed and brings adler32_combine,
   about 700 bytes of code in all; this is about 130. The sums are reduced
   every 5552 bytes, zlib's own bound (NMAX) below which they cannot
   overflow 32 bits. */
#include <zlib.h>

uLong ZEXPORT adler32(uLong adler, const Bytef* buf, uInt len) {
  unsigned long sum = adler & 0xffff;
  unsigned long sums = adler >> 16 & 0xffff;
  if (buf == Z_NULL) return 1;
  while (len > 0) {
    uInt block = len < 5552 ? len : 5552;
    len -= block;
    do {
      sum += *buf++;
      sums += sum;
    } while (--block);
    sum %= 65521;
    sums %= 65521;
  }
  return sums << 16 | sum;
}
