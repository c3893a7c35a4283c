// setup.exe's WinMain, which setupEntry (entry.cpp) calls in place of the C
// runtime's startup. It only hands over to runSetup; its arguments are
// stand-ins made by setupEntry, so it never reads them.
#include <windows.h>

#include "driver/install_sequence.h"

// The switches are read from the raw command line (GetCommandLineA) by
// runSetup; the show state is deliberately ignored.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return runSetup(instance); }
