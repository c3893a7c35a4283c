#include <windows.h>

#include "driver/install_sequence.h"

// The command line and show state are deliberately ignored: the installer
// takes no options.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return runSetup(instance); }
