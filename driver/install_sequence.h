// The installation from start to end, in the order the user meets it. The
// driver alone holds the process's state (the command line read, the chosen
// folder, the product's windows) and decides whether the user is asked at
// all: a silent run never shows a window and ends with an exit code instead.
#pragma once
#include <windows.h>

#include "common/product_config.h"
#include "payload/payload_tables.h"

// The whole installation of config's product from tables, from the choice of
// folder to the offer to start the product, as the command line that runSetup
// read asks (interactive when it gave no switch). Returns the process's exit
// code: interactively 0 for every outcome (success, failure, cancellation);
// silently the code of driver/silent_exit.h.
int runInstallation(HINSTANCE instance, const ProductConfig& config, const PayloadTables& tables);

// This program's command line read (driver/command_line.h), its own payload
// loaded and installed. A refused command line installs nothing and ends
// with kSilentRefusedArguments, told in a message box unless /S was among the
// arguments; /? shows the usage and ends with 0. A missing or unusable
// payload touches nothing: interactively it is told in a message box and
// ends with 1, silently it ends with kSilentDamaged (kSilentOutOfMemory when
// the memory for the tables could not be had). Otherwise the result of
// runInstallation.
int runSetup(HINSTANCE instance);
