// placeholder until implemented
#include "driver/install_sequence.h"

int runInstallation(HINSTANCE) { return 0; }
