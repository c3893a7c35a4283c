#pragma once
#include <cstddef>
#include <cstdint>

// The x86 branch filter (BCJ x86): code for 32-bit x86 compresses better when
// the relative 4-byte operand of each CALL (E8) and JMP (E9) is turned into
// the absolute target, since calls to one function then repeat the same
// bytes. Only operands whose top byte is 0x00 or 0xFF (a target within 16 MB)
// are touched, and an opcode byte is skipped when an unconverted one stands
// in the three bytes before it, as 7-Zip and xz do, so the bytes stay
// compatible with theirs.
//
// A piece is filtered on its own: the state starts fresh at data[0], and an
// opcode whose four operand bytes do not all lie inside the piece is left as
// it is. position is the offset of data[0] within its file (modulo 2^32);
// encoding and decoding must be given the same one. Decoding the encoded
// bytes gives the original ones back, whatever they are. data may be null
// when size is 0.
void x86FilterEncode(unsigned char* data, size_t size, uint32_t position);
void x86FilterDecode(unsigned char* data, size_t size, uint32_t position);
