// The uninstaller's own payload, the list of what it may remove, read from
// its mapped image: it never opens its own file to learn it.
#pragma once
#include "common/payload_image.h"

// Finds the payload section in the running program's own image (as the
// loader mapped it; nothing is read from the file) and parses it. Returns
// null and fills *view, or a short reason why there is no usable payload.
const char* readOwnPayload(PayloadImageView* view);
