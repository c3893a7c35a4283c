// The fixed sizes of the texts every layer builds, kept in one place so that
// no text needs an allocation and all agree on what fits.
#pragma once
#include <cstddef>

// The one size of every path, command and message text the installer builds
// or reads whole: a longer text is refused, never cut.
inline constexpr size_t kPathBufferSize = 1024;

// Running copies of the product are found by their window titles, read into
// this many bytes.
inline constexpr size_t kWindowTitleBufferSize = 256;
