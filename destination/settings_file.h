#pragma once
#include <cstddef>

// The product's profile file (productConfig.settingsFileName in the Windows
// directory), section "Options", key "dataDir".

// Reads "dataDir" into buf (size bytes), defaultValue when absent. Returns 1,
// or 0 when the stored value filled the whole buffer and may be cut short
// (buf then holds defaultValue).
int readDataDir(char* buf, size_t size, const char* defaultValue);

// Writes folder as "dataDir". Returns nonzero on success.
int writeDataDir(const char* folder);
