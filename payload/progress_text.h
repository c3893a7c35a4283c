// The progress line's wording and percentage, apart from the window so that
// they are tested natively: no Win32.
#pragma once
#include <cstddef>
#include <cstdint>

// Formats the progress line for percent ("Percent Complete: 42%") into buf.
// Returns 1, or 0 when it does not fit.
int formatProgressText(char* buf, size_t size, int percent);

// done * 100 / count, rounded down, for 0 <= done < count. Exact for every
// count up to INT32_MAX.
int wholePercent(int32_t done, int32_t count);
