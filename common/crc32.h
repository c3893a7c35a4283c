// The one checksum of the payload, shared by the packer and both engines so
// that what one side writes the other verifies. Pure computation, with a
// small table of its own rather than zlib's.
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 as zlib and PNG define it (reflected polynomial 0xEDB88320, initial
// and final inversion), so crc32Update(0, data, n) equals zlib's crc32(0, ...).
// The engines carry this small table-at-first-use form instead of zlib's
// 8 KB of precomputed tables; the packer uses it too, so both sides agree by
// construction.
// Continues crc (0 to start) over size bytes at data; data may be null when
// size is 0.
uint32_t crc32Update(uint32_t crc, const unsigned char* data, size_t size);
