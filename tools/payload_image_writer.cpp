// Laying out the payload section's tables and header in memory, to be
// accepted by the one parser in common/payload_image.cpp. It does no I/O of
// its own.
#include "tools/payload_image_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "common/crc32.h"

namespace {

void putLe32(std::vector<unsigned char>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void storeLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The string area as it is built: each distinct text once.
struct StringArea {
  std::vector<unsigned char> bytes;
  std::map<std::string, uint32_t> offsets;

  // Lays out every text at once, a text that ends another one stored as
  // that one's tail ("c++/vector" inside "mingw-c++/vector"): the reader
  // asks only that a string end inside the area. add() then finds each.
  void mergeTails(std::vector<std::string> texts) {
    for (std::string& text : texts) std::reverse(text.begin(), text.end());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    // Reversed and sorted, a text that ends another comes right before a
    // text it ends, which is stored or placed already.
    std::vector<uint32_t> placed(texts.size());
    for (size_t i = texts.size(); i-- > 0;) {
      const std::string& reversed = texts[i];
      if (i + 1 < texts.size() && texts[i + 1].compare(0, reversed.size(), reversed) == 0) {
        placed[i] = placed[i + 1] + static_cast<uint32_t>(texts[i + 1].size() - reversed.size());
      } else {
        placed[i] = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), reversed.rbegin(), reversed.rend());
        bytes.push_back(0);
      }
      offsets.emplace(std::string(reversed.rbegin(), reversed.rend()), placed[i]);
    }
  }

  uint32_t add(const std::string& text) {
    auto found = offsets.find(text);
    if (found != offsets.end()) return found->second;
    uint32_t offset = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    offsets.emplace(text, offset);
    return offset;
  }
};

}  // namespace

int encodePayloadTables(const ProductConfig& product, const std::vector<PayloadImageFile>& files,
                        const std::vector<PayloadImageChunk>& chunks, uint32_t tablesOffset,
                        uint32_t flags, uint32_t chunkBytesCrc, std::vector<unsigned char>* tables,
                        unsigned char (&header)[kPayloadHeaderSize], std::string* error,
                        const PayloadMethodFields& method) {
  StringArea strings;
  // The LZMA method's tables are new; the zlib method's stay as they were.
  if (method.method == kPayloadMethodLzma) {
    std::vector<std::string> texts;
#define PRODUCT_FIELD(name, kind, at, presence, rule, measure) PRODUCT_COLLECT_##kind(name)
#define PRODUCT_COLLECT_Text(name) texts.push_back(product.name);
#define PRODUCT_COLLECT_Flag(name)
#include "common/product_fields.def"
#undef PRODUCT_FIELD
#undef PRODUCT_COLLECT_Text
#undef PRODUCT_COLLECT_Flag
    for (const PayloadImageFile& file : files) texts.push_back(file.path);
    strings.mergeTails(std::move(texts));
  }
  std::vector<unsigned char> out;
  // The record's u32s in slot order, each text added to the string area as
  // its slot comes, so the area's order follows the layout.
  uint32_t record[kPayloadRecordSize / 4] = {};
#define PRODUCT_WRITE_Text(name) strings.add(product.name)
#define PRODUCT_WRITE_Flag(name) (product.name != 0 ? 1u : 0u)
  for (uint32_t slot = 0; slot < kPayloadRecordSize / 4; ++slot) {
#define PRODUCT_FIELD(name, kind, at, presence, rule, measure) \
  if (slot == at) record[slot] = PRODUCT_WRITE_##kind(name);
#include "common/product_fields.def"
#undef PRODUCT_FIELD
  }
#undef PRODUCT_WRITE_Text
#undef PRODUCT_WRITE_Flag
  for (uint32_t value : record) putLe32(&out, value);

  uint64_t fileTable = out.size();
  for (const PayloadImageFile& file : files) {
    putLe32(&out, strings.add(file.path));
    putLe32(&out, file.firstChunk);
    putLe32(&out, file.chunkCount);
    putLe32(&out, file.crc);
    putLe32(&out, static_cast<uint32_t>(file.size));
    putLe32(&out, static_cast<uint32_t>(file.size >> 32));
  }
  uint64_t chunkTable = out.size();
  for (const PayloadImageChunk& chunk : chunks) {
    putLe32(&out, chunk.offset);
    putLe32(&out, chunk.length);
  }
  uint64_t stringArea = out.size();
  out.insert(out.end(), strings.bytes.begin(), strings.bytes.end());

  // An LZMA payload's tables lie inside its stream, before tablesOffset:
  // their offsets count on from there all the same.
  const uint64_t tablesEnd = static_cast<uint64_t>(tablesOffset) + out.size();
  const uint64_t usedSize = method.method == kPayloadMethodLzma ? tablesOffset : tablesEnd;
  if (tablesEnd > UINT32_MAX || files.size() > UINT32_MAX || chunks.size() > UINT32_MAX) {
    *error = "the payload would pass the 4 GB a section can hold";
    return 0;
  }
  std::memset(header, 0, kPayloadHeaderSize);
  std::memcpy(header, kPayloadMagic, sizeof kPayloadMagic);
  storeLe32(header + 8, kPayloadFormatVersion);
  storeLe32(header + 12, flags);
  storeLe32(header + 16, static_cast<uint32_t>(files.size()));
  storeLe32(header + 20, static_cast<uint32_t>(chunks.size()));
  storeLe32(header + 24, tablesOffset);
  storeLe32(header + 28, static_cast<uint32_t>(tablesOffset + fileTable));
  storeLe32(header + 32, static_cast<uint32_t>(tablesOffset + chunkTable));
  storeLe32(header + 36, static_cast<uint32_t>(tablesOffset + stringArea));
  storeLe32(header + 40, static_cast<uint32_t>(strings.bytes.size()));
  storeLe32(header + 44, static_cast<uint32_t>(usedSize));
  storeLe32(header + 52, method.method);
  if (method.method == kPayloadMethodLzma) {
    storeLe32(header + 56, method.dictionarySize);
    header[60] = static_cast<unsigned char>(method.properties);
  }
  // The same order as payloadChecksum: content after the header, then the
  // header's first 48 bytes.
  const uint32_t contentCrc = crc32Update(chunkBytesCrc, out.data(), out.size());
  storeLe32(header + 48, crc32Update(contentCrc, header, 48));
  *tables = std::move(out);
  return 1;
}
