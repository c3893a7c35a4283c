// Whether the x86 branch filter pays on one piece: do the targets it makes
// repeat more than the distances it replaces?
#include "tools/x86_judge.h"

#include <algorithm>
#include <cstring>

#include "common/x86_filter.h"

namespace {

uint32_t operandAt(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// How many of values equal another one among them (sorts values).
size_t repeatsAmong(std::vector<uint32_t>* values) {
  std::sort(values->begin(), values->end());
  size_t repeats = 0;
  for (size_t i = 1; i < values->size(); ++i) repeats += (*values)[i] == (*values)[i - 1];
  return repeats;
}

}  // namespace

bool X86FilterJudge::filterIfItPays(unsigned char* data, size_t size, uint32_t position) {
  if (size < 5) return false;
  filtered_.assign(data, data + size);
  x86FilterEncode(filtered_.data(), size, position);
  distances_.clear();
  targets_.clear();
  // Walks both copies as the filter walked: a converted operand is skipped
  // whole, an opcode left as it was is not, and only converted ones count.
  for (size_t at = 0; at + 5 <= size; ++at) {
    if (data[at] != 0xE8 && data[at] != 0xE9) continue;
    if (std::memcmp(data + at + 1, filtered_.data() + at + 1, 4) == 0) continue;
    distances_.push_back(operandAt(data + at + 1));
    targets_.push_back(operandAt(filtered_.data() + at + 1));
    at += 4;
  }
  const size_t distanceRepeats = repeatsAmong(&distances_);
  const size_t targetRepeats = repeatsAmong(&targets_);
  if (targetRepeats <= distanceRepeats) return false;
  std::memcpy(data, filtered_.data(), size);
  return true;
}
