// The product's profile file (settingsFileName, a bare name: the file lives in
// the Windows directory), section "Options", key "dataDir". Only that key is
// ever written or removed; the rest of the file stays as it was.
#pragma once
#include <cstddef>

// Reads "dataDir" into buf (size bytes, less than 4096), defaultValue when
// absent; a stored value, even an empty one, replaces it. Returns 1, or 0 when
// the stored value is longer than size - 1 characters: it is then not used at
// all and buf holds defaultValue. defaultValue may be buf itself.
int readDataDir(const char* settingsFileName, char* buf, size_t size, const char* defaultValue);

// Writes folder as "dataDir". Returns nonzero on success.
int writeDataDir(const char* settingsFileName, const char* folder);

// Removes "dataDir" when it names folder (both resolved by the system and
// compared as full paths, letter case folded); a value naming anything else,
// or not a full path, stays. The section goes once it is empty, and the file
// once it holds nothing else. Returns 1 when the key was removed, 0 when it
// was absent, names another folder or could not be removed.
int removeDataDir(const char* settingsFileName, const char* folder);
