// The texts the driver derives from the product and the folder: the paths,
// the command that starts the product and the failure messages. Needs only
// the C runtime, so it is tested natively; a text that does not fit is never
// used cut short.
#pragma once
#include <cstddef>

#include "common/install_paths.h"
#include "common/product_config.h"

// Fills the paths derived from paths->installDir (no trailing separator) and
// config. Returns 1 when all three fit.
int buildInstallPaths(const ProductConfig& config, InstallPaths* paths);

// The command line that starts the installed program: its path in double
// quotes and nothing else, so a folder with blanks cannot make the platform
// try a shorter name first. Returns 1, or 0 when it does not fit (buf "").
int formatStartCommand(char* buf, size_t size, const char* programPath);

// Body of the failure message for an extraction result (1, 2, 3 or 5); null
// for any other value.
const char* failureMessageText(int extractResult);

// Caption of the message shown when this program's own payload cannot be
// used; there is no product name to show then.
inline constexpr char kUnusablePayloadCaption[] = "Setup";

// Body of that message for a PayloadLoadResult other than kPayloadLoaded and
// the loader's reason (read with kPayloadDamaged only). Returns 1, or 0 when
// it does not fit (buf then holds the empty text).
int formatPayloadProblem(char* buf, size_t size, int loadResult, const char* reason);
