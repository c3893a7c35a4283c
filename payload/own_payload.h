// The running program's own payload, found in the image the loader mapped,
// so that an engine never opens its own file to read it.
#pragma once
#include "payload/payload_loader.h"

// Finds the payload section in this program's own image as the loader
// mapped it, without reading the file: findImagePayload over the mapped
// headers. Returns kPayloadLoaded with *data and *size, kPayloadAbsent, or
// kPayloadDamaged with *reason.
int findOwnPayload(const unsigned char** data, size_t* size, const char** reason);

// Loads the payload that the packer wrote into this program's own image as
// its payload section: the loader has mapped it, so nothing is read from the
// file. The tables' block comes from the process heap and lives as long as
// the process. Returns a PayloadLoadResult; *reason is set with
// kPayloadDamaged.
int loadOwnPayload(LoadedPayload* out, const char** reason);
