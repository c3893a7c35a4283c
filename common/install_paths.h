// The paths of one installation, one fixed buffer each, as plain data that
// every layer may include: no Win32 and no allocation.
#pragma once
#include "common/text_sizes.h"

// The folder the product goes to and the paths derived from it. Each text is
// empty when it did not fit, and whatever uses it then skips that step rather
// than acting on a path cut short.
struct InstallPaths {
  // Full path, "\" separators, no trailing one but a drive root's ("C:\").
  char installDir[kPathBufferSize];
  char programPath[kPathBufferSize];      // installDir\mainProgram
  char startupCommand[kPathBufferSize];   // "installDir\mainProgram" startupArguments
  char uninstallerPath[kPathBufferSize];  // installDir\kUninstallerFileName
};
