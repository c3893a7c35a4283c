// The uninstaller's check of the product record it carries, so that a
// hand-made record cannot make it delete or send what mksetup would refuse.
#pragma once
#include "common/product_config.h"
#include "common/product_record.h"

// Why the uninstaller may not act on the product record it carries, or
// nullptr: the packer's own verdict (common/product_record.h), files being
// the paths its copy of the payload lists. The packer refuses such records,
// so one that holds them did not come from there, and a name that would
// break or redirect a Program Manager command (the group it deletes most of
// all) or a settings file that is no bare file name must not be acted on.
// The reason is worded as setup.exe words it.
const char* uninstallRecordProblem(const ProductConfig& product, const ProductFileList& files);
