#pragma once
#include <cstddef>

// The one size of every path, command and message text the installer builds
// or reads whole: a longer text is refused, never cut.
inline constexpr size_t kPathBufferSize = 1024;

// Running copies of the product are found by their window titles, read into
// this many bytes.
inline constexpr size_t kWindowTitleBufferSize = 256;
