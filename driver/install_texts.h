#pragma once
#include <cstddef>

#include "driver/install_state.h"
#include "driver/product_config.h"

// The paths the installation derives from the chosen folder. Each buffer is
// empty when its text did not fit, and whatever uses it then skips that step
// rather than acting on a path cut short.
struct InstallPathTexts {
  char programPath[kPathBufferSize];     // folder\mainProgram
  char startupCommand[kPathBufferSize];  // "folder\mainProgram" startupArguments
  char uninstallerPath[kPathBufferSize]; // folder\qxuninst.exe
};

// Fills paths from folder (no trailing separator) and config. Returns 1 when
// all three fit.
int buildInstallPaths(const char* folder, const ProductConfig& config, InstallPathTexts* paths);

// The command line that starts the installed program: its path in double
// quotes and nothing else, so a folder with blanks cannot make the platform
// try a shorter name first. Returns 1, or 0 when it does not fit (buf "").
int formatStartCommand(char* buf, size_t size, const char* programPath);

// Body of the failure message for an extraction result (1, 2, 3 or 5); null
// for any other value.
const char* failureMessageText(int extractResult);
