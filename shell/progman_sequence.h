#pragma once

#include "common/fixed_names.h"
#include "common/install_paths.h"
#include "common/product_config.h"
#include "shell/progman_commands.h"

// registerWithProgman for any service name, so that a caller can address a
// service nobody answers.
int registerWithService(const char* serviceName, const ProductConfig& config,
                        const InstallPaths& paths);

// Registers the product with Program Manager: starts the DDE client, sends
// commands 1..6, asks the Startup question (only when config.offerStartup is
// on) and on Yes sends 7..10, then closes the client. A command that does not
// fit the 1024-byte buffer or that the server refuses is skipped silently.
// Returns how many commands the server accepted (callers may ignore it).
inline int registerWithProgman(const ProductConfig& config, const InstallPaths& paths) {
  return registerWithService(kProgramManagerService, config, paths);
}
