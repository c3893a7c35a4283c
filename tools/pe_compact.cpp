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
constexpr uint32_t kSectionRelocations =
    24;  // u32, u32, then u16, u16 counts: all zero in an image

void storeLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kResourceDirectoryHeader = 16;  // then u16 named count at 12, u16 id count at 14
constexpr uint32_t kResourceEntrySize = 8;         // u32 name or id, u32 offset
constexpr uint32_t kResourceDataEntrySize = 16;    // u32 RVA, u32 size, code page, reserved
constexpr uint32_t kResourceSubdirectory = 0x80000000u;
constexpr int kResourceLevels = 3;  // type, name, language

// Walks the resource tree at the start of area (the first section's bytes,
// at virtualAddress in the image): every directory, name and data entry, and
// every resource's bytes, must lie in area, three levels deep and no more.
// Returns the length of area that the tree and its data take, or 0 when it
// is not such a tree.
uint32_t resourceTreeExtent(const unsigned char* area, uint32_t areaSize, uint32_t virtualAddress,
                            uint32_t directory, int level) {
  if (directory > areaSize || areaSize - directory < kResourceDirectoryHeader) return 0;
  const unsigned char* header = area + directory;
  const uint32_t entries = uint32_t{readLe16(header + 12)} + readLe16(header + 14);
  const uint64_t entriesEnd =
      uint64_t{directory} + kResourceDirectoryHeader + uint64_t{entries} * kResourceEntrySize;
  if (entries == 0 || entriesEnd > areaSize) return 0;
  uint64_t extent = entriesEnd;
  for (uint32_t i = 0; i < entries; ++i) {
    const unsigned char* entry = header + kResourceDirectoryHeader + i * kResourceEntrySize;
    const uint32_t name = readLe32(entry);
    const uint32_t offset = readLe32(entry + 4);
    if ((name & kResourceSubdirectory) != 0) {
      // A name: a u16 length, then that many UTF-16 units.
      const uint32_t at = name & ~kResourceSubdirectory;
      if (at > areaSize || areaSize - at < 2) return 0;
      const uint64_t end = uint64_t{at} + 2 + 2 * uint64_t{readLe16(area + at)};
      if (end > areaSize) return 0;
      if (end > extent) extent = end;
    }
    uint64_t end;
    if ((offset & kResourceSubdirectory) != 0) {
      if (level + 1 == kResourceLevels) return 0;
      end = resourceTreeExtent(area, areaSize, virtualAddress, offset & ~kResourceSubdirectory,
                               level + 1);
      if (end == 0) return 0;
    } else {
      if (level + 1 != kResourceLevels || offset > areaSize ||
          areaSize - offset < kResourceDataEntrySize)
        return 0;
      const uint32_t dataAt = readLe32(area + offset);
      const uint32_t dataSize = readLe32(area + offset + 4);
      if (dataAt < virtualAddress || dataAt - virtualAddress > areaSize ||
          dataSize > areaSize - (dataAt - virtualAddress))
        return 0;
      end = uint64_t{dataAt - virtualAddress} + dataSize;
      if (uint64_t{offset} + kResourceDataEntrySize > end)
        end = uint64_t{offset} + kResourceDataEntrySize;
    }
    if (end > extent) extent = end;
  }
  return static_cast<uint32_t>(extent);
}

constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kImportDescriptorSize =
    20;                            // u32 lookup table, stamp, chain, name, address table
constexpr uint32_t kCodeSize = 4;  // SizeOfCode, in the optional header
constexpr uint32_t kContainsCode = 0x00000020;

// Where the import lookup tables lie, when they can go: every DLL's lookup
// table a copy of its address table (as the linker writes both), the
// tables together exactly the end of the first section's content, and no
// data directory reaching into them. Returns the offset (within the section)
// they begin at, or 0 when they cannot go or there are none.
uint32_t importLookupStart(const unsigned char* bytes, const unsigned char* optional,
                           uint32_t directoryCount, const unsigned char* section) {
  if (directoryCount <= kImportDirectory) return 0;
  const unsigned char* entry = optional + kOptionalDirectories + 8 * kImportDirectory;
  const uint32_t va = readLe32(section + kSectionVirtualAddress);
  const uint32_t size = readLe32(section + kSectionVirtualSize);
  const uint32_t rawSize = readLe32(section + kSectionRawSize);
  const unsigned char* area = bytes + readLe32(section + kSectionRawOffset);
  const uint32_t areaSize = size < rawSize ? size : rawSize;
  // RVA to offset within area for n bytes, or UINT32_MAX.
  auto inArea = [&](uint32_t rva, uint64_t n) -> uint32_t {
    if (rva < va || rva - va > areaSize || n > areaSize - (rva - va)) return UINT32_MAX;
    return rva - va;
  };
  uint64_t start = areaSize, tablesBytes = 0;
  // The descriptors, up to the one of zeros that ends them.
  for (uint32_t rva = readLe32(entry);; rva += kImportDescriptorSize) {
    const uint32_t at = inArea(rva, kImportDescriptorSize);
    if (at == UINT32_MAX) return 0;
    const unsigned char* descriptor = area + at;
    const uint32_t lookup = readLe32(descriptor), addresses = readLe32(descriptor + 16);
    if (lookup == 0 && addresses == 0) break;
    // Bound imports keep addresses in the address table: not a copy.
    if (readLe32(descriptor + 4) != 0) return 0;
    uint32_t l = inArea(lookup, 4), a = inArea(addresses, 4);
    for (;; l += 4, a += 4) {
      if (l == UINT32_MAX || a == UINT32_MAX || inArea(va + l, 4) == UINT32_MAX ||
          inArea(va + a, 4) == UINT32_MAX || readLe32(area + l) != readLe32(area + a))
        return 0;
      tablesBytes += 4;
      if (readLe32(area + l) == 0) break;
    }
    if (lookup - va < start) start = lookup - va;
  }
  if (tablesBytes == 0 || start + tablesBytes != size) return 0;
  for (uint32_t d = 0; d < directoryCount; ++d) {
    const unsigned char* other = optional + kOptionalDirectories + 8 * d;
    const uint64_t end = uint64_t{readLe32(other)} + readLe32(other + 4);
    if (readLe32(other + 4) != 0 && end > va + start && readLe32(other) < va + size) return 0;
  }
  return static_cast<uint32_t>(start);
}

}  // namespace

int compactPeHeaders(const std::vector<unsigned char>& image, const std::string& name,
                     bool resourcesFirst, bool dropLookupTables, std::vector<unsigned char>* out,
                     std::string* error) {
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
  if (readLe32(fileHeader + kFileSymbolTable) != 0 ||
      readLe32(fileHeader + kFileSymbolTable + 4) != 0)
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
    return refuse(
        "its SizeOfHeaders is not a multiple of a power-of-two FileAlignment within the file");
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
  uint32_t resourcesAt = 0, resourcesSize = 0;
  if (resourcesFirst) {
    const unsigned char* entry = optional + kOptionalDirectories + 8 * kResourceDirectory;
    if (directoryCount <= kResourceDirectory || readLe32(entry) != 0 || readLe32(entry + 4) != 0)
      return refuse("its resource directory entry is missing or already set");
    if (layout.sectionCount == 0)
      return refuse("its first section does not start with a resource tree");
    const unsigned char* first = bytes + layout.sectionTable;
    const uint32_t rawSize = readLe32(first + kSectionRawSize);
    const uint32_t virtualSize = readLe32(first + kSectionVirtualSize);
    resourcesAt = readLe32(first + kSectionVirtualAddress);
    resourcesSize =
        resourceTreeExtent(bytes + readLe32(first + kSectionRawOffset),
                           rawSize < virtualSize ? rawSize : virtualSize, resourcesAt, 0, 0);
    if (resourcesSize == 0) return refuse("its first section does not start with a resource tree");
  }

  // The loader reads the names through the address table when a DLL has no
  // lookup table (every Windows since the first, and Wine), so the copies
  // the linker puts at the end of .text (engine_sections.ld) go.
  uint32_t lookupAt = 0, lookupCut = 0;
  if (dropLookupTables) {
    const unsigned char* first = bytes + layout.sectionTable;
    lookupAt =
        layout.sectionCount == 0 ? 0 : importLookupStart(bytes, optional, directoryCount, first);
    if (lookupAt == 0)
      return refuse("its import lookup tables are not copies at its first section's end");
    const uint32_t rawSize = readLe32(first + kSectionRawSize);
    lookupCut = rawSize - static_cast<uint32_t>((uint64_t{lookupAt} + fileAlignment - 1) /
                                                fileAlignment * fileAlignment);
  }

  const uint32_t moved = static_cast<uint32_t>(tableEnd - layout.peOffset);
  const uint64_t neededHeaders = uint64_t{kDosHeaderSize} + moved + kSectionHeaderSize;
  const uint32_t newHeadersSize =
      static_cast<uint32_t>((neededHeaders + fileAlignment - 1) / fileAlignment * fileAlignment);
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
  if (dropLookupTables) {
    unsigned char* first = result.data() + tableAt;
    const uint32_t va = readLe32(first + kSectionVirtualAddress);
    const uint32_t rawAt = readLe32(first + kSectionRawOffset);
    const uint32_t rawSize = readLe32(first + kSectionRawSize);
    // Each DLL's names now come through its address table.
    const unsigned char* imports =
        result.data() + optionalAt + kOptionalDirectories + 8 * kImportDirectory;
    for (uint32_t at = rawAt + (readLe32(imports) - va);
         readLe32(result.data() + at) != 0 || readLe32(result.data() + at + 16) != 0;
         at += kImportDescriptorSize)
      storeLe32(result.data() + at, 0);
    std::memset(result.data() + rawAt + lookupAt, 0, rawSize - lookupAt);
    result.erase(result.begin() + rawAt + (rawSize - lookupCut), result.begin() + rawAt + rawSize);
    storeLe32(first + kSectionVirtualSize, lookupAt);
    storeLe32(first + kSectionRawSize, rawSize - lookupCut);
    for (uint32_t i = 1; i < layout.sectionCount; ++i) {
      unsigned char* entry = first + i * kSectionHeaderSize;
      const uint32_t rawOffset = readLe32(entry + kSectionRawOffset);
      if (rawOffset > rawAt) storeLe32(entry + kSectionRawOffset, rawOffset - lookupCut);
    }
    unsigned char* codeSize = result.data() + optionalAt + kCodeSize;
    if ((readLe32(first + kSectionCharacteristics) & kContainsCode) != 0)
      storeLe32(codeSize, readLe32(codeSize) - lookupCut);
  }
  if (resourcesFirst) {
    unsigned char* entry =
        result.data() + optionalAt + kOptionalDirectories + 8 * kResourceDirectory;
    storeLe32(entry, resourcesAt);
    storeLe32(entry + 4, resourcesSize);
  }
  storeLe32(result.data() + optionalAt + kOptionalChecksum, 0);
  PeChecksum checksum;
  checksum.add(0, result.data(), result.size());
  storeLe32(result.data() + optionalAt + kOptionalChecksum, checksum.finish(result.size()));
  *out = std::move(result);
  return 1;
}
