#pragma once
#include "common/payload_image.h"

// Finds the payload section in the running program's own image (as the
// loader mapped it; nothing is read from the file) and parses it. Returns
// null and fills *view, or a short reason why there is no usable payload.
const char* readOwnPayload(PayloadImageView* view);
