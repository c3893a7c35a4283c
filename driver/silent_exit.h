// The exit codes of setup.exe /S, one per kind of failure, for deployment
// tools that read the result from the code alone. The failures of
// extraction keep extraction's own numbers. Without /S, setup.exe exits 0
// as it always did (1 for a missing or damaged payload, 7 for refused
// arguments).
#pragma once
#include "payload/extract.h"

inline constexpr int kSilentInstalled = 0;
inline constexpr int kSilentCannotCreate = kExtractCannotCreate;        // 1
inline constexpr int kSilentWriteIncomplete = kExtractWriteIncomplete;  // 2: disk full
inline constexpr int kSilentOutOfMemory = kExtractOutOfMemory;          // 3
inline constexpr int kSilentDamaged = kExtractPayloadDamaged;           // 5: this setup program
inline constexpr int kSilentBadFolder = 6;         // not full, the Windows directory, a file, or
                                                   // cannot be created
inline constexpr int kSilentRefusedArguments = 7;  // also without /S, after the usage box

// The exit code of a silent run whose extraction ended with extractResult.
constexpr int silentExitCode(int extractResult) {
  return extractResult == kExtractSuccess           ? kSilentInstalled
         : extractResult == kExtractWriteIncomplete ? kSilentWriteIncomplete
         : extractResult == kExtractOutOfMemory     ? kSilentOutOfMemory
         : extractResult == kExtractPayloadDamaged  ? kSilentDamaged
                                                    : kSilentCannotCreate;
}
