#pragma once
#include <cstddef>

// The product's profile file (settingsFileName, a bare name: the file lives in
// the Windows directory), section "Options", key "dataDir".

// Reads "dataDir" into buf (size bytes, less than 4096), defaultValue when
// absent; a stored value, even an empty one, replaces it. Returns 1, or 0 when
// the stored value is longer than size - 1 characters: it is then not used at
// all and buf holds defaultValue. defaultValue may be buf itself.
int readDataDir(const char* settingsFileName, char* buf, size_t size, const char* defaultValue);

// Writes folder as "dataDir". Returns nonzero on success.
int writeDataDir(const char* settingsFileName, const char* folder);
