// Little-endian reads of the payload and PE headers' fields, inline: each is
// one load on x86, and the engine reads such fields in some sixty places,
// where a call cost three times the load.
#pragma once
#include <cstdint>

[[gnu::always_inline]] inline uint32_t readLe32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

[[gnu::always_inline]] inline uint16_t readLe16(const unsigned char* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}
