/*
 * Defines the installDir buffer that install_state.h declares for process-wide use.
 */
#include "driver/install_state.h"

char installDir[kPathBufferSize];
