#pragma once
#include <windows.h>

// The whole installation, from the choice of folder to the offer to start the
// product. Every outcome (success, failure, cancellation) ends with 0, the
// process's exit code.
int runInstallation(HINSTANCE instance);
