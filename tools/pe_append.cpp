/*
 * Adds a .payload section to a PE engine image. planPayloadSection checks the unmodified engine
 * and fixes where the new section header, its raw bytes and its virtual address go.
 * largestPayloadSection and payloadRawSize then size the content against that plan.
 * writePayloadSectionHeaders fills in the new entry in the same bytes and updates the section
 * count, initialized-data size and image size, and it zeroes the checksum. PeChecksum sums the
 * finished file, fed piece by piece, for that checksum.
 */
#include "tools/pe_append.h"

#include <cstring>

#include "common/payload_image.h"
#include "common/pe_sections.h"

namespace {

// Through NumberOfRvaAndSizes: every field this file reads or writes.
constexpr uint32_t kSmallestOptionalHeader = 96;
// These are the new section's characteristics: initialized data, readable.
constexpr uint32_t kInitializedData = 0x00000040;
constexpr uint32_t kMemoryRead = 0x40000000;

void storeLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void storeLe16(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Rounds up to a multiple of alignment, which must be nonzero: 1000 with 512 gives 1024.
uint64_t alignUp(uint64_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

int planPayloadSection(const std::vector<unsigned char>& engine, const std::string& name,
                       PeAppendPlan* plan, std::string* error) {
  // Puts the engine's name in front of the message and returns 0, so "return refuse(...)" reports
  // the failure.
  auto refuse = [&](const std::string& why) {
    *error = "engine \"" + name + "\": " + why;
    return 0;
  };
  const unsigned char* bytes = engine.data();
  const uint64_t size = engine.size();
  if (const char* why = peHeadersProblem(bytes, size)) return refuse(why);
  const PeLayout layout = peLayout(bytes);
  const uint32_t sectionCount = layout.sectionCount;
  const uint32_t optionalSize = layout.optionalSize;
  const uint64_t optionalOffset = layout.optionalHeader;
  // 96 bytes cover every optional-header field this file reads or writes.
  if (optionalSize < kSmallestOptionalHeader || optionalOffset + optionalSize > size)
    return refuse("its optional header is missing or cut short");
  const unsigned char* optional = bytes + optionalOffset;
  const uint32_t sectionAlignment = readLe32(optional + kOptionalSectionAlignment);
  const uint32_t fileAlignment = readLe32(optional + kOptionalFileAlignment);
  const uint32_t sizeOfImage = readLe32(optional + kOptionalImageSize);
  const uint32_t sizeOfHeaders = readLe32(optional + kOptionalHeadersSize);
  if (!isPowerOfTwo(sectionAlignment) || !isPowerOfTwo(fileAlignment) ||
      fileAlignment > sectionAlignment)
    return refuse(
        "its section and file alignments are not powers of two with the file's the "
        "smaller");
  const uint64_t table = layout.sectionTable;
  const uint64_t tableEnd = table + static_cast<uint64_t>(sectionCount) * kSectionHeaderSize;
  if (sizeOfHeaders > size || tableEnd > sizeOfHeaders)
    return refuse("its section table does not lie within its headers");

  // The new section must start past the end of every section's raw bytes and past the image size
  // rounded up.
  uint64_t lastRawEnd = sizeOfHeaders;
  uint64_t lastVirtualEnd = alignUp(sizeOfImage, sectionAlignment);
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const unsigned char* entry = bytes + table + i * kSectionHeaderSize;
    if (std::memcmp(entry, kPayloadSectionName, sizeof kPayloadSectionName) == 0)
      return refuse("it already has a .payload section (it is a packed setup, not an engine)");
    const uint32_t virtualSize = readLe32(entry + kSectionVirtualSize);
    const uint32_t virtualAddress = readLe32(entry + kSectionVirtualAddress);
    const uint32_t rawSize = readLe32(entry + kSectionRawSize);
    const uint32_t rawOffset = readLe32(entry + kSectionRawOffset);
    const uint64_t rawEnd = static_cast<uint64_t>(rawOffset) + rawSize;
    // Sections with no raw bytes have nothing in the file, so they are not bounds-checked here.
    if (rawSize != 0 && rawEnd > size)
      return refuse("section " + std::to_string(i + 1) + " runs past the end of the file");
    if (rawSize != 0 && rawEnd > lastRawEnd) lastRawEnd = rawEnd;
    // The larger of the virtual and raw sizes counts, rounded up to the section alignment: VA
    // 0x1000 with a raw size of 0x1400 and an alignment of 0x1000 ends at 0x3000.
    const uint64_t virtualEnd = alignUp(
        static_cast<uint64_t>(virtualAddress) + (virtualSize > rawSize ? virtualSize : rawSize),
        sectionAlignment);
    if (virtualEnd > lastVirtualEnd) lastVirtualEnd = virtualEnd;
  }
  if (lastRawEnd < size)
    return refuse("it has " + std::to_string(size - lastRawEnd) +
                  " bytes after its last section (an overlay such as a signature or a symbol "
                  "table; strip it first)");
  if (tableEnd + kSectionHeaderSize > sizeOfHeaders)
    return refuse("its headers have no room for one more section header");
  // The 40 bytes after the table must all be zero, so that writing the new entry overwrites
  // nothing.
  for (uint64_t at = tableEnd; at < tableEnd + kSectionHeaderSize; ++at) {
    if (bytes[at] != 0)
      return refuse(
          "its headers have no room for one more section header (the bytes after the "
          "section table are in use)");
  }
  // The raw data starts at the file's end rounded up to the file alignment: 0x2A10 with 0x200
  // gives 0x2C00.
  const uint64_t rawOffset = alignUp(size, fileAlignment);
  // The section count is a 16-bit field that gets incremented, so 0xFFFF existing sections cannot
  // take one more.
  if (sectionCount >= 0xFFFF || rawOffset >= UINT32_MAX || lastVirtualEnd >= UINT32_MAX)
    return refuse("it is too large to take one more section");

  plan->peOffset = layout.peOffset;
  plan->optionalOffset = layout.optionalHeader;
  plan->newEntryOffset = static_cast<uint32_t>(tableEnd);
  plan->sectionAlignment = sectionAlignment;
  plan->fileAlignment = fileAlignment;
  plan->rawOffset = static_cast<uint32_t>(rawOffset);
  plan->virtualAddress = static_cast<uint32_t>(lastVirtualEnd);
  return 1;
}

uint64_t largestPayloadSection(const PeAppendPlan& plan) {
  // Both the section's file end and its image end, once aligned, must fit.
  const uint64_t limit = uint64_t{1} << 32;
  // With a fileAlignment of 0x200 and a rawOffset of 0x2C00, this gives 2^32 − 0x2E00.
  const uint64_t byFile = limit - plan.fileAlignment - plan.rawOffset;
  const uint64_t byImage = limit - plan.sectionAlignment - plan.virtualAddress;
  return byFile < byImage ? byFile : byImage;
}

uint32_t payloadRawSize(const PeAppendPlan& plan, uint32_t contentSize) {
  return static_cast<uint32_t>(alignUp(contentSize, plan.fileAlignment));
}

void writePayloadSectionHeaders(const PeAppendPlan& plan, uint32_t contentSize,
                                std::vector<unsigned char>* engine) {
  // engine must hold the same bytes that were planned.
  unsigned char* bytes = engine->data();
  unsigned char* fileHeader = bytes + plan.peOffset + kPeSignatureSize;
  unsigned char* optional = bytes + plan.optionalOffset;
  const uint32_t rawSize = payloadRawSize(plan, contentSize);

  unsigned char* entry = bytes + plan.newEntryOffset;
  std::memset(entry, 0, kSectionHeaderSize);
  std::memcpy(entry, kPayloadSectionName, sizeof kPayloadSectionName);
  storeLe32(entry + kSectionVirtualSize, contentSize);
  storeLe32(entry + kSectionVirtualAddress, plan.virtualAddress);
  storeLe32(entry + kSectionRawSize, rawSize);
  storeLe32(entry + kSectionRawOffset, plan.rawOffset);
  storeLe32(entry + kSectionCharacteristics, kInitializedData | kMemoryRead);

  storeLe16(fileHeader + kFileSectionCount,
            static_cast<uint16_t>(readLe16(fileHeader + kFileSectionCount) + 1));
  storeLe32(optional + kOptionalInitializedDataSize,
            readLe32(optional + kOptionalInitializedDataSize) + rawSize);
  storeLe32(optional + kOptionalImageSize,
            static_cast<uint32_t>(alignUp(static_cast<uint64_t>(plan.virtualAddress) + contentSize,
                                          plan.sectionAlignment)));
  // The checksum field is zeroed so that it adds nothing when PeChecksum sums the finished file.
  storeLe32(bytes + peChecksumOffset(plan), 0);
}

void PeChecksum::add(uint64_t fileOffset, const unsigned char* bytes, size_t size) {
  size_t i = 0;
  // A byte at an odd offset is the high half of its word.
  if ((fileOffset & 1) != 0 && size > 0) sum_ += static_cast<uint64_t>(bytes[i++]) << 8;
  for (; i + 1 < size; i += 2) sum_ += static_cast<uint64_t>(bytes[i] | bytes[i + 1] << 8);
  if (i < size) sum_ += bytes[i];
}

uint32_t PeChecksum::finish(uint64_t fileLength) const {
  uint64_t sum = sum_;
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + fileLength);
}
