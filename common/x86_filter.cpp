// The x86 branch filter: relative CALL/JMP operands to absolute and back.
#include "common/x86_filter.h"

namespace {

// The top byte of an operand that is a near target, forwards or backwards.
inline bool isNearTop(unsigned char b) { return b == 0x00 || b == 0xFF; }

// Both directions in one loop: they differ only in the sign of the position.
// recent keeps, in bits 1..3, which of the three bytes before the current
// opcode held an opcode byte that was left as it was, and in bits 5..7 the
// same for those whose fourth byte was a near top. An opcode with such a
// neighbour is probably inside another instruction's operand, and some
// neighbour patterns make a converted operand ambiguous: those are skipped.
void convert(unsigned char* data, size_t size, uint32_t position, bool encoding) {
  if (size < 5) return;
  // Whether an opcode with the skipped ones recorded in recent (bits 1..3)
  // is converted, and which byte of the target the nearest of them covers.
  static const bool kConvertible[8] = {true, true, true, false, true, false, false, false};
  static const unsigned char kCoveredByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};
  uint32_t recent = 0;
  size_t lastOpcode = 0;
  bool seenOpcode = false;
  const size_t lastStart = size - 5;
  size_t at = 0;
  while (at <= lastStart) {
    if (data[at] != 0xE8 && data[at] != 0xE9) {
      ++at;
      continue;
    }
    const size_t distance = seenOpcode ? at - lastOpcode : 6;
    seenOpcode = true;
    lastOpcode = at;
    if (distance > 5) {
      recent = 0;
    } else {
      // Age the record by the distance; what lies more than three bytes
      // back falls out.
      for (size_t step = 0; step < distance; ++step) recent = (recent & 0x77) << 1;
    }
    const unsigned char top = data[at + 4];
    if (!isNearTop(top) || !kConvertible[(recent >> 1) & 7] || (recent >> 1) >= 0x10) {
      ++at;
      recent |= 1;
      if (isNearTop(top)) recent |= 0x10;
      continue;
    }
    uint32_t operand = static_cast<uint32_t>(data[at + 1]) |
                       static_cast<uint32_t>(data[at + 2]) << 8 |
                       static_cast<uint32_t>(data[at + 3]) << 16 | static_cast<uint32_t>(top) << 24;
    // The operand counts from the end of the 5-byte instruction.
    const uint32_t next = position + static_cast<uint32_t>(at) + 5;
    uint32_t result;
    while (true) {
      result = encoding ? operand + next : operand - next;
      if (recent == 0) break;
      // A skipped opcode byte nearby covers one byte of the result; when
      // that byte would read as a near top, the result is flipped below it
      // and converted again, so that decoding meets the same decision.
      const unsigned shift = 24 - 8u * kCoveredByte[recent >> 1];
      if (!isNearTop(static_cast<unsigned char>(result >> shift))) break;
      operand = result ^ ((1u << (shift + 8)) - 1);
    }
    // The top byte repeats bit 24: a near target either way.
    data[at + 4] = (result & 0x01000000u) != 0 ? 0xFF : 0x00;
    data[at + 3] = static_cast<unsigned char>(result >> 16);
    data[at + 2] = static_cast<unsigned char>(result >> 8);
    data[at + 1] = static_cast<unsigned char>(result);
    at += 5;
    recent = 0;
  }
}

}  // namespace

void x86FilterEncode(unsigned char* data, size_t size, uint32_t position) {
  convert(data, size, position, true);
}

void x86FilterDecode(unsigned char* data, size_t size, uint32_t position) {
  convert(data, size, position, false);
}
