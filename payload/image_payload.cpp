#include "common/pe_sections.h"
#include "payload/payload_loader.h"

// Apart from the loader's checks, so that a program that only finds its
// section (the uninstaller) does not take their texts along.
int findImagePayload(const unsigned char* image, size_t mappedHeaders, const unsigned char** data,
                     size_t* size, const char** reason) {
  PeSection section;
  if (!findPeSection(image, mappedHeaders, kPayloadSectionName, &section)) return kPayloadAbsent;
  // A loaded image always has its size; headers without one are no image.
  const uint32_t imageSize = section.imageSize;
  if (imageSize == 0) return kPayloadAbsent;
  if (section.virtualSize == 0 || section.virtualAddress < mappedHeaders ||
      uint64_t{section.virtualAddress} + section.virtualSize > imageSize) {
    *reason = "its payload section lies outside the program's image";
    return kPayloadDamaged;
  }
  *data = image + section.virtualAddress;
  *size = section.virtualSize;
  return kPayloadLoaded;
}
