// Writes a product's uninstaller for the tests: the uninstaller engine with a
// tables-only payload section (the product record and every payload path of
// the list, no contents) appended as its last section.
//   uninstaller_fixture ENGINE DESCRIPTION LIST OUT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/payload_image.h"
#include "tools/payload_builder.h"
#include "tools/payload_image_writer.h"
#include "tools/whole_file.h"

namespace {

// Writes value little-endian into four bytes that already exist at at; it does not grow the
// vector.
void put32(std::vector<unsigned char>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Rounds up to a multiple of alignment: alignUp(0x1234, 0x200) is 0x1400.
uint32_t alignUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Prints the reason to stderr and returns 1 so main can return it as the exit code.
int fail(const std::string& why) {
  std::fprintf(stderr, "uninstaller_fixture: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: uninstaller_fixture ENGINE DESCRIPTION LIST OUT");
  std::vector<unsigned char> engine;
  std::vector<unsigned char> description;
  std::vector<unsigned char> list;
  std::string why;
  // The reads stop at the first failure, leaving that file's reason in why.
  if (!readWholeFile(argv[1], &engine, &why) || !readWholeFile(argv[2], &description, &why) ||
      !readWholeFile(argv[3], &list, &why)) {
    return fail(why);
  }
  ProductDescription product;
  std::vector<ListEntry> entries;
  const std::string listName = argv[3];
  if (!parseDescription(std::string(description.begin(), description.end()), argv[2], &product,
                        &why) ||
      !parseFileList(std::string(list.begin(), list.end()), listName, ".", &entries, &why)) {
    return fail(why);
  }
  std::vector<PayloadImageFile> files;
  // Each list entry gives only its payload path; the zero fields mean no contents are stored.
  for (const ListEntry& entry : entries) files.push_back({entry.payloadPath, 0, 0, 0});
  // The section starts with room for the header, which encodePayloadTables fills in separately.
  std::vector<unsigned char> section(kPayloadHeaderSize);
  std::vector<unsigned char> tables;
  unsigned char header[kPayloadHeaderSize];
  if (!encodePayloadTables(productRecordOf(product), files, {}, kPayloadHeaderSize,
                           kPayloadTablesOnly, &tables, header, &why)) {
    return fail(why);
  }
  // The header goes at the front and the tables right after it.
  std::memcpy(section.data(), header, kPayloadHeaderSize);
  section.insert(section.end(), tables.begin(), tables.end());

  // One more section header after the last one; the engine is linked with
  // room for it and nothing after its last section.
  if (engine.size() < 0x40) return fail("the engine is not a PE file");
  // PE layout: offset 0x3C holds the PE header's offset; the section count is at +6, the optional
  // header size at +20, and the optional header starts at +24.
  const uint32_t pe = readLe32(&engine[0x3C]);
  const uint32_t optional = pe + 24;
  const uint16_t sectionCount = readLe16(&engine[pe + 6]);
  const uint16_t optionalSize = readLe16(&engine[pe + 20]);
  const uint32_t sectionAlignment = readLe32(&engine[optional + 32]);
  const uint32_t fileAlignment = readLe32(&engine[optional + 36]);
  const uint32_t headersSize = readLe32(&engine[optional + 60]);
  const uint32_t table = optional + optionalSize;
  const uint32_t newHeader = table + 40u * sectionCount;
  // The new 40-byte header has to fit inside SizeOfHeaders, since the engine's raw data follows
  // it.
  if (newHeader + 40 > headersSize) return fail("no room for another section header");
  uint32_t imageEnd = 0;
  uint32_t fileEnd = 0;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const unsigned char* s = &engine[table + 40 * i];
    // The new section is mapped after the highest aligned VirtualAddress + VirtualSize of any
    // section.
    imageEnd = std::max(imageEnd, alignUp(readLe32(s + 12) + readLe32(s + 8), sectionAlignment));
    // The end of the raw data is PointerToRawData + SizeOfRawData; it must be the file's end so
    // nothing is overwritten.
    fileEnd = std::max(fileEnd, readLe32(s + 20) + readLe32(s + 16));
  }
  if (fileEnd != engine.size()) return fail("the engine has data after its last section");
  const uint32_t rawOffset = alignUp(fileEnd, fileAlignment);
  const uint32_t rawSize = alignUp(static_cast<uint32_t>(section.size()), fileAlignment);
  std::memcpy(&engine[newHeader], kPayloadSectionName, 8);
  put32(&engine, newHeader + 8, static_cast<uint32_t>(section.size()));
  put32(&engine, newHeader + 12, imageEnd);
  put32(&engine, newHeader + 16, rawSize);
  put32(&engine, newHeader + 20, rawOffset);
  put32(&engine, newHeader + 36, 0x40000040);  // initialised data, readable
  // Section count + 1, written little-endian as 16 bits.
  engine[pe + 6] = static_cast<unsigned char>(sectionCount + 1);
  engine[pe + 7] = static_cast<unsigned char>((sectionCount + 1) >> 8);
  // SizeOfImage grows to cover the new section, aligned.
  put32(&engine, optional + 56,
        alignUp(imageEnd + static_cast<uint32_t>(section.size()), sectionAlignment));
  // Pads with zeros up to the file-aligned raw offset recorded in the new header.
  engine.resize(rawOffset, 0);
  section.resize(rawSize, 0);
  engine.insert(engine.end(), section.begin(), section.end());

  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(engine.data()),
            static_cast<std::streamsize>(engine.size()));
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[4]);
  return 0;
}
