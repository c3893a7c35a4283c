#include "common/pe_sections.h"
#include "payload/payload_loader.h"

// Apart from the loader's checks, so that a program that only finds its
// section (the uninstaller) does not take their texts along.
int findImagePayload(const unsigned char* image, size_t mappedHeaders, const unsigned char** data,
                     size_t* size, const char** reason) {
  PeSection section;
  if (!findPeSection(image, mappedHeaders, kPayloadSectionName, &section)) return kPayloadAbsent;
  // findPeSection has seen the optional header's magic; SizeOfImage lies 56
  // bytes into it, which the header must reach.
  const uint32_t peOffset = readLe32(image + 60);
  const uint32_t optionalSize = readLe16(image + peOffset + 4 + 16);
  const uint64_t sizeOfImageAt = uint64_t{peOffset} + 24 + 56;
  if (optionalSize < 60 || sizeOfImageAt + 4 > mappedHeaders) return kPayloadAbsent;
  const uint32_t imageSize = readLe32(image + sizeOfImageAt);
  if (section.virtualSize == 0 || section.virtualAddress < mappedHeaders ||
      uint64_t{section.virtualAddress} + section.virtualSize > imageSize) {
    *reason = "its payload section lies outside the program's image";
    return kPayloadDamaged;
  }
  *data = image + section.virtualAddress;
  *size = section.virtualSize;
  return kPayloadLoaded;
}
