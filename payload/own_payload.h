#pragma once
#include "payload/payload_loader.h"

// Loads the payload that the packer wrote into this program's own image as
// its payload section: the loader has mapped it, so nothing is read from the
// file. The tables' block comes from the process heap and lives as long as
// the process. Returns a PayloadLoadResult; *reason is set with
// kPayloadDamaged.
int loadOwnPayload(LoadedPayload* out, const char** reason);
