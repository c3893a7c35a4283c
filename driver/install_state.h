#pragma once
#include <cstddef>

// Process-wide texts owned by the installation sequence. installDir is filled
// by the destination choice (no trailing separator, "\" separators only) and
// read by everything after it.
inline constexpr size_t kPathBufferSize = 1024;
extern char installDir[kPathBufferSize];
