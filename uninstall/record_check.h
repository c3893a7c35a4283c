#pragma once
#include "common/product_config.h"

// Why the uninstaller may not act on the product record it carries, or
// nullptr. The packer refuses such records, so one that holds them did not
// come from there: names that would break or redirect a Program Manager
// command (the group it deletes most of all), a display name too long for
// the window titles it is compared with, or a settings file that is no bare
// file name.
const char* uninstallRecordProblem(const ProductConfig& product);
