// The payload section format: what the packer encodes parses back exactly,
// and a damaged or crafted section is refused, never read out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/payload_image.h"
#include "common/pe_sections.h"
#include "tools/payload_image_writer.h"

namespace {

const ProductConfig kProduct = {"Grp",   "Grp 1.0", "grp.ini", 1,       "Add it?", "bin/main.exe",
                                "-icon", 0,         1,         "1.0.2", "Grp Ltd", 1};

// Writes value into four bytes starting at at, lowest byte first, so 0x1234ABCD becomes CD AB 34
// 12; the bytes must already exist, because indexing never grows the vector.
void storeLe32(std::vector<unsigned char>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A section: header gap, two chunks of file "bin/main.exe", none of the empty
// "empty.dat", then the tables.
std::vector<unsigned char> sampleSection(uint32_t flags = 0) {
  // The header bytes are kept as zeros at first so that each chunk offset counts from the start of
  // the section, the same place the encoder's header will later be copied to.
  std::vector<unsigned char> section(kPayloadHeaderSize, 0);
  std::vector<PayloadImageChunk> chunks;
  std::vector<PayloadImageFile> files;
  if (flags == 0) {
    // With a zero header gap of kPayloadHeaderSize, "first chunk" goes at offset
    // kPayloadHeaderSize with length 11, and "second" goes at kPayloadHeaderSize + 11 with length
    // 6.
    for (const char* bytes : {"first chunk", "second"}) {
      chunks.push_back(
          {static_cast<uint32_t>(section.size()), static_cast<uint32_t>(std::strlen(bytes))});
      section.insert(section.end(), bytes, bytes + std::strlen(bytes));
    }
    files.push_back({"bin/main.exe", 40000, 0, 2, 0x1234ABCD});
    files.push_back({"empty.dat", 0, 2, 0, 0});
  } else {
    // A tables-only section lists the same two files but gives them no chunks, so both files start
    // at chunk 0 with a count of 0.
    files.push_back({"bin/main.exe", 40000, 0, 0, 0x1234ABCD});
    files.push_back({"empty.dat", 0, 0, 0, 0});
  }
  // The CRC covers only the chunk bytes after the header gap, fed in one byte at a time; with no
  // chunks the loop never runs and the CRC stays 0.
  uint32_t chunkBytesCrc = 0;
  for (size_t i = kPayloadHeaderSize; i < section.size(); ++i) {
    chunkBytesCrc = crc32Update(chunkBytesCrc, &section[i], 1);
  }
  std::vector<unsigned char> tables;
  unsigned char header[kPayloadHeaderSize];
  std::string error;
  // The tables start where the chunk bytes end, so the current section size is passed as their
  // offset; the encoder also fills in header, which is copied over the zeroed gap below.
  EXPECT_EQ(1, encodePayloadTables(kProduct, files, chunks, static_cast<uint32_t>(section.size()),
                                   flags, chunkBytesCrc, &tables, header, &error))
      << error;
  std::memcpy(section.data(), header, sizeof header);
  section.insert(section.end(), tables.begin(), tables.end());
  return section;
}

TEST(PayloadImage, EncodedTablesParseBack) {
  std::vector<unsigned char> section = sampleSection();
  section.resize(section.size() + 300, 0);  // file alignment padding is allowed
  PayloadImageView view;
  // A null return means the section parsed; any refusal comes back as a reason string instead.
  ASSERT_EQ(nullptr, parsePayloadImage(section.data(), section.size(), &view));
  ProductConfig product = payloadRecord(view);
  EXPECT_STREQ("Grp", product.groupName);
  EXPECT_STREQ("Grp 1.0", product.displayName);
  EXPECT_STREQ("grp.ini", product.settingsFileName);
  EXPECT_STREQ("Add it?", product.startupQuestion);
  EXPECT_STREQ("bin/main.exe", product.mainProgram);
  EXPECT_STREQ("-icon", product.startupArguments);
  EXPECT_EQ(1, product.offerStartup);
  EXPECT_EQ(0, product.askUserToClose);
  EXPECT_EQ(1, product.startupMinimized);
  EXPECT_STREQ("1.0.2", product.displayVersion);
  EXPECT_STREQ("Grp Ltd", product.publisher);
  EXPECT_EQ(1, product.shipsUninstaller);
  ASSERT_EQ(2u, view.fileCount);
  ASSERT_EQ(2u, view.chunkCount);
  // The first file's entry refers to chunks 0 and 1, the two chunks laid out in sampleSection.
  PayloadFileView main = payloadFile(view, 0);
  EXPECT_STREQ("bin/main.exe", main.path);
  EXPECT_EQ(40000u, main.size);
  EXPECT_EQ(0u, main.firstChunk);
  EXPECT_EQ(2u, main.chunkCount);
  EXPECT_EQ(0x1234ABCDu, main.crc);
  EXPECT_STREQ("empty.dat", payloadFile(view, 1).path);
  EXPECT_EQ(0u, payloadFile(view, 1).chunkCount);
  PayloadChunkView second = payloadChunk(view, 1);
  // The chunk view points straight at the bytes in the section, so length decides how much of it
  // is the text.
  EXPECT_EQ("second", std::string(reinterpret_cast<const char*>(second.data), second.length));
  // The same text is stored once: the main program is the first file's path.
  EXPECT_EQ(product.mainProgram, main.path);

  std::vector<unsigned char> tablesOnly = sampleSection(kPayloadTablesOnly);
  // A tables-only section still parses, keeping its file table while its chunk table is empty.
  ASSERT_EQ(nullptr, parsePayloadImage(tablesOnly.data(), tablesOnly.size(), &view));
  EXPECT_EQ(0u, view.chunkCount);
  EXPECT_STREQ("empty.dat", payloadFile(view, 1).path);
}

// Offsets into the sample section, read back from its own header.
uint32_t headerField(const std::vector<unsigned char>& section, size_t at) {
  return readLe32(section.data() + at);
}

// Writes the checksum a packer would have written over section as it is now,
// so that a crafted table is judged by its own rules, not by its checksum.
void reseal(std::vector<unsigned char>* section) {
  // Offset 44 holds the used size and 48 holds the checksum; when the used size itself has been
  // damaged past the section, the old checksum is left as it is.
  const uint32_t used = readLe32(section->data() + 44);
  if (used < kPayloadHeaderSize || used > section->size()) return;
  storeLe32(section, 48, payloadChecksum(section->data(), used));
}

TEST(PayloadImage, DamageIsRefusedWithItsReason) {
  const std::vector<unsigned char> good = sampleSection();
  // Each value is an offset or a size read from the good header, so the damage table below can aim
  // at the record, file, chunk and string areas wherever the encoder put them.
  const uint32_t record = headerField(good, 24);
  const uint32_t files = headerField(good, 28);
  const uint32_t chunks = headerField(good, 32);
  const uint32_t strings = headerField(good, 36);
  const uint32_t stringsSize = headerField(good, 40);
  const uint32_t used = headerField(good, 44);
  struct Damage {
    const char* what;
    size_t at;
    uint32_t value;
    const char* reason;
  } damages[] = {
      {"magic", 0, 0x54455358, "no payload signature"},
      {"version", 8, kPayloadFormatVersion + 1, "unknown payload format version"},
      {"unknown flag", 12, 2, "unknown payload flags"},
      {"tables-only flag with chunks", 12, kPayloadTablesOnly,
       "a tables-only payload holds chunks"},
      // * 24 wraps in 32 bits
      {"file count past the table", 16, 0x0AAAAAAB, "file table outside the payload"},
      {"chunk count one more", 20, 3, "the chunk table holds chunks of no file"},
      {"record in the header", 24, 8, "product record outside the payload"},
      {"record past the end", 24, used - 8, "product record outside the payload"},
      {"file table past the end", 28, used, "file table outside the payload"},
      {"chunk table wraps", 32, 0xFFFFFFF8, "chunk table outside the payload"},
      {"strings past the end", 40, stringsSize + 1, "string area outside the payload"},
      {"used size past the section", 44, used + 1, "payload size outside the section"},
      {"reserved header byte", 60, 1, "reserved header bytes are not zero"},
      {"product text outside the area", record + 4, stringsSize,
       "a product text does not end inside the string area"},
      {"product flag 2", record + 24, 2, "a product flag is neither 0 nor 1"},
      {"publisher outside the area", record + 40, stringsSize,
       "a product text does not end inside the string area"},
      {"shipsUninstaller 2", record + 44, 2, "a product flag is neither 0 nor 1"},
      {"file path outside the area", files, 0xFFFFFFFF,
       "a file path does not end inside the string area"},
      {"chunks of a file skip one", files + 4, 1,
       "a file's chunks do not follow the previous file's"},
      {"chunk count runs past the table", files + 8, 3, "a file's chunks run past the chunk table"},
      {"more chunks than bytes", files + 16, 1, "a file's chunk count does not fit its size"},
      {"more bytes than chunks can hold", files + 16, 2 * kPayloadChunkCapacity + 1,
       "a file's chunk count does not fit its size"},
      {"chunk inside the header", chunks, 10, "a chunk lies outside the payload"},
      {"chunk past the end", chunks + 4, used, "a chunk lies outside the payload"},
      {"empty chunk", chunks + 12, 0, "a chunk lies outside the payload"},
      {"second chunk starts inside the first", chunks + 8, kPayloadHeaderSize + 2,
       "a chunk overlaps the one before it"},
      {"second chunk is the first again", chunks + 8, kPayloadHeaderSize,
       "a chunk overlaps the one before it"},
      // Past the end of this small section before it is too long.
      {"chunk longer than a stored piece", chunks + 4, kPayloadLongestChunk + 1,
       "a chunk lies outside the payload"},
  };
  // Each damage starts from its own copy of the good section and changes one 32-bit field, then is
  // resealed, so the reason returned is for that single change.
  for (const Damage& damage : damages) {
    std::vector<unsigned char> section = good;
    storeLe32(&section, damage.at, damage.value);
    reseal(&section);
    PayloadImageView view;
    const char* reason = parsePayloadImage(section.data(), section.size(), &view);
    ASSERT_NE(nullptr, reason) << damage.what;
    EXPECT_STREQ(damage.reason, reason) << damage.what;
  }

  // A chunk longer than any piece compresses to, inside a section big enough
  // to hold it, is refused for its length alone.
  {
    std::vector<unsigned char> section = good;
    // The section is grown to the header plus twice the longest chunk, so a first chunk of
    // kPayloadLongestChunk + 1 bytes starting at kPayloadHeaderSize still ends inside it.
    section.resize(kPayloadHeaderSize + 2 * kPayloadLongestChunk, 0);
    storeLe32(&section, chunks + 4, kPayloadLongestChunk + 1);
    // The used size is moved to the new end so that the chunk lies inside the payload, and only
    // its length can be the reason it is refused.
    storeLe32(&section, 44, static_cast<uint32_t>(section.size()));
    reseal(&section);
    PayloadImageView view;
    EXPECT_STREQ("a chunk is longer than any piece compresses to",
                 parsePayloadImage(section.data(), section.size(), &view));
  }

  // One bit anywhere in the used content, tables and texts included, is
  // caught by the checksum before anything in it is believed.
  for (size_t at : {size_t{8}, size_t{kPayloadHeaderSize}, size_t{files + 12}, size_t{strings},
                    size_t{used - 1}}) {
    std::vector<unsigned char> section = good;
    section[at] ^= 0x04;
    PayloadImageView view;
    const char* reason = parsePayloadImage(section.data(), section.size(), &view);
    ASSERT_NE(nullptr, reason) << at;
    // Flipping a bit at offset 8 changes the format version, which may be refused for that reason
    // first, so that offset only has to be refused somehow.
    if (at != 8) EXPECT_STREQ("its checksum does not match its contents", reason) << at;
  }

  // A string area that does not end in NUL.
  std::vector<unsigned char> unterminated = good;
  // This is the last byte of the string area, so the last text no longer ends there; the section
  // is resealed so that the missing NUL is found by its own check.
  unterminated[strings + stringsSize - 1] = 'x';
  reseal(&unterminated);
  PayloadImageView view;
  EXPECT_NE(nullptr, parsePayloadImage(unterminated.data(), unterminated.size(), &view));
  // Every cut short of the used content is refused.
  for (size_t size = 0; size < used; ++size) {
    ASSERT_NE(nullptr, parsePayloadImage(good.data(), size, &view)) << size;
  }
}

TEST(PayloadImage, ChecksumIsZlibsCrc32) {
  // The check value every CRC-32 implementation publishes.
  const char* text = "123456789";
  // 0xCBF43926 is the standard CRC-32 check value for "123456789", starting from 0.
  EXPECT_EQ(0xCBF43926u, crc32Update(0, reinterpret_cast<const unsigned char*>(text), 9));
  // Passing the result of the first 4 bytes in as the start value for the last 5 must give the
  // same CRC, so chunked input and whole input agree.
  EXPECT_EQ(0xCBF43926u,
            crc32Update(crc32Update(0, reinterpret_cast<const unsigned char*>(text), 4),
                        reinterpret_cast<const unsigned char*>(text) + 4, 5));
  // With a zero start value and no bytes, the CRC is 0, and the null pointer is never read.
  EXPECT_EQ(0u, crc32Update(0, nullptr, 0));
}

// PE headers with the given section names, as a linker lays them out.
std::vector<unsigned char> peHeaders(const std::vector<std::string>& names) {
  std::vector<unsigned char> bytes(0x200, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The offset at 60 points to the PE signature at 0x80; the file header follows at 0x84, with the
  // section count at +2 and the optional header size at +16.
  storeLe32(&bytes, 60, 0x80);
  std::memcpy(bytes.data() + 0x80, "PE\0\0", 4);
  bytes[0x84 + 2] = static_cast<unsigned char>(names.size());
  bytes[0x84 + 16] = 0xE0;  // optional header size
  // Bytes 0x0B, 0x01 form the 0x10B optional-header magic of a 32-bit PE image.
  bytes[0x98] = 0x0B;
  bytes[0x99] = 0x01;
  storeLe32(&bytes, 0x98 + 56, 0x5000);  // SizeOfImage
  // The section table starts right after the 0xE0-byte optional header, at 0x178, and each entry
  // is 40 bytes.
  size_t table = 0x98 + 0xE0;
  for (size_t i = 0; i < names.size(); ++i) {
    unsigned char* entry = bytes.data() + table + 40 * i;
    std::memcpy(entry, names[i].data(), names[i].size());
    // For entry i the fields are virtual size 0x100 + i, address 0x1000 × (i + 1), raw size 0x200
    // and raw offset 0x400 + 0x200 × i; for i = 2 these give 0x102, 0x3000, 0x200 and 0x800.
    storeLe32(&bytes, table + 40 * i + 8, 0x100 + static_cast<uint32_t>(i));
    storeLe32(&bytes, table + 40 * i + 12, 0x1000 * (static_cast<uint32_t>(i) + 1));
    storeLe32(&bytes, table + 40 * i + 16, 0x200);
    storeLe32(&bytes, table + 40 * i + 20, 0x400 + 0x200 * static_cast<uint32_t>(i));
  }
  return bytes;
}

TEST(PeSections, FindsTheOneSectionOfThatName) {
  // The name is taken as all 8 bytes, so any padding NULs are kept and it fills the whole name
  // field.
  const std::string payload(kPayloadSectionName, 8);
  std::vector<unsigned char> headers = peHeaders({".text", ".rdata", payload});
  PeSection section{};
  ASSERT_EQ(1, findPeSection(headers.data(), headers.size(), kPayloadSectionName, &section));
  EXPECT_EQ(0x3000u, section.virtualAddress);
  EXPECT_EQ(0x102u, section.virtualSize);
  EXPECT_EQ(0x800u, section.rawOffset);
  EXPECT_EQ(0x200u, section.rawSize);
  EXPECT_EQ(0x5000u, section.imageSize);
  // An optional header that stops before SizeOfImage gives none.
  std::vector<unsigned char> shortOptional = peHeaders({payload});
  // A size of 59 ends the optional header three bytes into SizeOfImage, which sits at bytes 56 to
  // 59; the first table entry is then moved so it starts right after the shorter header.
  shortOptional[0x84 + 16] = 56 + 3;
  std::memcpy(shortOptional.data() + 0x98 + 56 + 3, shortOptional.data() + 0x98 + 0xE0, 40);
  ASSERT_EQ(
      1, findPeSection(shortOptional.data(), shortOptional.size(), kPayloadSectionName, &section));
  EXPECT_EQ(0u, section.imageSize);

  EXPECT_EQ(0, findPeSection(headers.data(), headers.size(), ".reloc\0\0", &section));
  std::vector<unsigned char> twice = peHeaders({payload, payload});
  // Two sections with the payload name give no result, rather than either one of them.
  EXPECT_EQ(0, findPeSection(twice.data(), twice.size(), kPayloadSectionName, &section));
  std::vector<unsigned char> notPe = headers;
  notPe[0x80] = 'N';
  EXPECT_EQ(0, findPeSection(notPe.data(), notPe.size(), kPayloadSectionName, &section));
  std::vector<unsigned char> pe64 = headers;
  // Changing the magic to 0x20B marks a 64-bit optional header, and the search refuses it.
  pe64[0x99] = 0x02;
  EXPECT_EQ(0, findPeSection(pe64.data(), pe64.size(), kPayloadSectionName, &section));
  std::vector<unsigned char> farHeader = headers;
  // An offset of 0xFFFFFFF0 would wrap when the header size is added to it, and the search must
  // refuse it instead of reading there.
  storeLe32(&farHeader, 60, 0xFFFFFFF0);
  EXPECT_EQ(0, findPeSection(farHeader.data(), farHeader.size(), kPayloadSectionName, &section));
  // Headers cut before the end of the section table.
  EXPECT_EQ(0, findPeSection(headers.data(), 0x98 + 0xE0 + 100, kPayloadSectionName, &section));
}

}  // namespace
