#include <windows.h>

#include "driver/install_sequence.h"

// The switches are read from the raw command line (GetCommandLineA) by
// runSetup; the show state is deliberately ignored.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return runSetup(instance); }
