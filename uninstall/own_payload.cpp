// The own payload found as setup.exe finds its own, then parsed; whether it
// is a list of files to remove is for the caller to decide.
#include "uninstall/own_payload.h"

#include "payload/own_payload.h"

const char* readOwnPayload(PayloadImageView* view) {
  const unsigned char* data = nullptr;
  size_t size = 0;
  const char* reason = nullptr;
  switch (findOwnPayload(&data, &size, &reason)) {
    case kPayloadLoaded: return parsePayloadImage(data, size, view);
    case kPayloadDamaged: return reason;
    default: return "it holds no product to remove";
  }
}
