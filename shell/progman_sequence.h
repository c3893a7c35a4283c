// The order in which the commands go to Program Manager, and what a refused
// one means for the rest. Texts come from progman_commands.h and travel
// through progman_client.h; this file never starts or ends the DDE client.
#pragma once

#include "common/install_paths.h"
#include "common/product_config.h"

// The two runs of commands the installation sends, each through the client
// that initDdeClient started (the caller closes it afterwards). Every command
// goes to serviceName on a conversation of its own, in order; one that does
// not fit the 1024-byte buffer, names a text that cannot be sent safely, or
// that the server refuses is skipped and the next still goes. Each returns
// how many commands the server accepted (callers may ignore it).

// Commands 1..6: the product's group with its program and uninstaller items.
int sendProductGroupCommands(const char* serviceName, const ProductConfig& config,
                             const InstallPaths& paths);

// Commands 7..10: the product's item in the Startup group.
int sendStartupGroupCommands(const char* serviceName, const ProductConfig& config,
                             const InstallPaths& paths);

// The uninstaller's run: removal command 1 (the product group), then, when
// withStartupItem, 2 and 3 (the product's item in the Startup group), 3 only
// when the server accepted 2. Otherwise the same rules and result as above.
int sendProductRemovalCommands(const char* serviceName, const ProductConfig& config,
                               bool withStartupItem);
