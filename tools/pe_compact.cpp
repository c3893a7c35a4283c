// Moving the PE header of a freshly linked engine up to offset 64. Only what
// the move changes is rewritten (the PE header's offset, SizeOfHeaders, the
// sections' file offsets, the checksum); an image holding a file offset
// anywhere else is refused rather than half moved.
#include "tools/pe_compact.h"

#include <cstring>

#include "common/pe_sections.h"
#include "tools/pe_append.h"

namespace {

constexpr uint32_t kDosHeaderSize = 64;
// Through NumberOfRvaAndSizes: every optional header field this file reads.
constexpr uint32_t kOptionalDirectoryCount = 92;
constexpr uint32_t kOptionalDirectories = 96;
constexpr uint32_t kFileSymbolTable = 8;  // u32 PointerToSymbolTable, then u32 NumberOfSymbols
// Data directories whose "address" is a file offset, or whose entries hold one.
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kDebugDirectory = 6;
constexpr uint32_t kSectionRelocations = 24;  // u32, u32, then u16, u16 counts: all zero in an image

void storeLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

int compactPeHeaders(const std::vector<unsigned char>& image, const std::string& name,
                     std::vector<unsigned char>* out, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = "\"" + name + "\": " + why;
    return 0;
  };
  const unsigned char* bytes = image.data();
  const uint64_t size = image.size();
  if (const char* why = peHeadersProblem(bytes, image.size())) return refuse(why);
  const PeLayout layout = peLayout(bytes);
  if (layout.peOffset <= kDosHeaderSize)
    return refuse("its PE header already follows the DOS header (or lies inside it)");
  if (layout.optionalSize < kOptionalDirectories ||
      uint64_t{layout.optionalHeader} + layout.optionalSize > size)
    return refuse("its optional header is missing or cut short");
  const unsigned char* fileHeader = bytes + layout.fileHeader;
  if (readLe32(fileHeader + kFileSymbolTable) != 0 || readLe32(fileHeader + kFileSymbolTable + 4) != 0)
    return refuse("it has a symbol table (link it stripped)");
  const unsigned char* optional = bytes + layout.optionalHeader;
  const uint32_t directoryCount = readLe32(optional + kOptionalDirectoryCount);
  if (directoryCount > (layout.optionalSize - kOptionalDirectories) / 8)
    return refuse("its data directories run past its optional header");
  for (uint32_t index : {kSecurityDirectory, kDebugDirectory}) {
    const unsigned char* entry = optional + kOptionalDirectories + 8 * index;
    if (index < directoryCount && (readLe32(entry) != 0 || readLe32(entry + 4) != 0))
      return refuse(index == kSecurityDirectory ? "it is signed (sign it after this step)"
                                                : "it has a debug directory");
  }
  const uint32_t fileAlignment = readLe32(optional + kOptionalFileAlignment);
  const uint32_t headersSize = readLe32(optional + kOptionalHeadersSize);
  if (!isPowerOfTwo(fileAlignment) || headersSize % fileAlignment != 0 || headersSize > size)
    return refuse("its SizeOfHeaders is not a multiple of a power-of-two FileAlignment within the file");
  const uint64_t tableEnd =
      uint64_t{layout.sectionTable} + uint64_t{layout.sectionCount} * kSectionHeaderSize;
  if (tableEnd > headersSize) return refuse("its section table does not lie within its headers");
  for (uint64_t at = tableEnd; at < headersSize; ++at) {
    if (bytes[at] != 0) return refuse("its headers hold bytes after the section table");
  }

  uint64_t lastRawEnd = headersSize;
  for (uint32_t i = 0; i < layout.sectionCount; ++i) {
    const unsigned char* entry = bytes + layout.sectionTable + i * kSectionHeaderSize;
    const std::string which = "section " + std::to_string(i + 1);
    const uint32_t rawSize = readLe32(entry + kSectionRawSize);
    const uint32_t rawOffset = readLe32(entry + kSectionRawOffset);
    for (uint32_t at = kSectionRelocations; at < kSectionCharacteristics; ++at) {
      if (entry[at] != 0) return refuse(which + " has relocations or line numbers");
    }
    if (rawSize == 0) {
      if (rawOffset != 0) return refuse(which + " has a file offset but no bytes");
      continue;
    }
    const uint64_t rawEnd = uint64_t{rawOffset} + rawSize;
    if (rawOffset < headersSize || rawOffset % fileAlignment != 0 || rawEnd > size)
      return refuse(which + " does not lie, aligned, between the headers and the file's end");
    if (rawEnd > lastRawEnd) lastRawEnd = rawEnd;
  }
  if (lastRawEnd != size)
    return refuse("it has " + std::to_string(size - lastRawEnd) +
                  " bytes after its last section (an overlay)");

  const uint32_t moved = static_cast<uint32_t>(tableEnd - layout.peOffset);
  const uint64_t neededHeaders = uint64_t{kDosHeaderSize} + moved + kSectionHeaderSize;
  const uint32_t newHeadersSize = static_cast<uint32_t>(
      (neededHeaders + fileAlignment - 1) / fileAlignment * fileAlignment);
  if (newHeadersSize > headersSize)
    return refuse("its headers would have no room for one more section header");
  const uint32_t shift = headersSize - newHeadersSize;

  std::vector<unsigned char> result(newHeadersSize, 0);
  std::memcpy(result.data(), bytes, kDosPeOffsetField);
  storeLe32(result.data() + kDosPeOffsetField, kDosHeaderSize);
  std::memcpy(result.data() + kDosHeaderSize, bytes + layout.peOffset, moved);
  result.insert(result.end(), image.begin() + headersSize, image.end());
  const uint32_t optionalAt = kDosHeaderSize + (layout.optionalHeader - layout.peOffset);
  storeLe32(result.data() + optionalAt + kOptionalHeadersSize, newHeadersSize);
  const uint32_t tableAt = kDosHeaderSize + (layout.sectionTable - layout.peOffset);
  for (uint32_t i = 0; i < layout.sectionCount; ++i) {
    unsigned char* entry = result.data() + tableAt + i * kSectionHeaderSize;
    const uint32_t rawOffset = readLe32(entry + kSectionRawOffset);
    if (rawOffset != 0) storeLe32(entry + kSectionRawOffset, rawOffset - shift);
  }
  storeLe32(result.data() + optionalAt + kOptionalChecksum, 0);
  PeChecksum checksum;
  checksum.add(0, result.data(), result.size());
  storeLe32(result.data() + optionalAt + kOptionalChecksum, checksum.finish(result.size()));
  *out = std::move(result);
  return 1;
}
