#include "uninstall/own_payload.h"

#include <windows.h>

#include "common/pe_sections.h"

namespace {

// The loader always maps the headers' first page, and a well-formed image
// keeps its section table there.
constexpr size_t kHeaderPage = 4096;

}  // namespace

const char* readOwnPayload(PayloadImageView* view) {
  const unsigned char* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  if (base == nullptr) return "its own image cannot be found";
  PeSection section;
  if (!findPeSection(base, kHeaderPage, kPayloadSectionName, &section)) {
    return "it holds no product to remove";
  }
  // SizeOfImage bounds what the loader mapped; a section said to reach past
  // it would have us read memory that is not ours.
  const uint32_t peOffset = readLe32(base + 0x3C);
  const uint32_t imageSize = readLe32(base + peOffset + 24 + 56);
  if (section.virtualAddress > imageSize ||
      section.virtualSize > imageSize - section.virtualAddress) {
    return "its payload lies outside its image";
  }
  return parsePayloadImage(base + section.virtualAddress, section.virtualSize, view);
}
