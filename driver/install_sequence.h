#pragma once
#include <windows.h>

#include "common/product_config.h"
#include "payload/payload_tables.h"

// The whole installation of config's product from tables, from the choice of
// folder to the offer to start the product. Every outcome (success, failure,
// cancellation) ends with 0, the process's exit code.
int runInstallation(HINSTANCE instance, const ProductConfig& config, const PayloadTables& tables);

// This program's own payload loaded and installed. A missing or unusable
// payload is told in a message box, touching nothing, and ends with 1;
// otherwise the result of runInstallation.
int runSetup(HINSTANCE instance);
