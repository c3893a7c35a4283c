#pragma once
#include <cstddef>

// Formats the progress line for percent ("Percent Complete: 42%") into buf.
// Returns 1, or 0 when it does not fit.
int formatProgressText(char* buf, size_t size, int percent);
