// Whether the x86 branch filter pays on one piece, judged by the piece's own
// bytes rather than by its file's name or header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The filter turns each CALL/JMP operand it converts from a distance into a
// target. In real code the same functions are called again and again, so the
// targets repeat far more often than the distances did; in filler, debug
// sections, tables and text the E8/E9 bytes are data, their "targets" are
// scattered, and converting them only breaks repeats LZMA would have found.
// So a piece is filtered when, among the operands the filter converts, more
// targets equal an earlier one than distances did.
class X86FilterJudge {
 public:
  // Filters size bytes at data (offset position within their file, as
  // x86FilterEncode takes it) when that pays: returns true with the bytes
  // filtered, or false with them untouched. data may be null when size is 0.
  // Reuses its buffers from piece to piece.
  bool filterIfItPays(unsigned char* data, size_t size, uint32_t position);

 private:
  std::vector<unsigned char> filtered_;
  std::vector<uint32_t> distances_, targets_;
};
