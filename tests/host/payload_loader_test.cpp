// The engine's loader: a packed section becomes the tables extraction reads,
// and a section that is damaged or crafted to write outside the installation
// folder is refused with a reason, before anything is allocated or touched.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/pe_sections.h"
#include "payload/payload_loader.h"
#include "tests/file_contents.h"
#include "tests/host/payload_section_packer.h"
#include "tools/payload_image_writer.h"

namespace fs = std::filesystem;

namespace {

// The sound product record that every case copies before changing one field. Its main program
// names the fixture's first file, so the record loads as it stands.
const ProductConfig kProduct = {"Grp",   "Grp 1.0", "grp.ini", 1,       "Add it?", "bin/main.exe",
                                "-icon", 0,         1,         "1.0.2", "Grp Ltd", 1};

// Stands in for the engine's allocator. It counts calls, remembers the last size asked for, can be
// set to fail, and owns each block it hands out, so a test that never frees its payload still
// frees the block here.
struct Allocations {
  int calls = 0;
  size_t size = 0;
  bool fail = false;
  std::vector<void*> blocks;
  ~Allocations() {
    for (void* block : blocks) std::free(block);
  }
};

// Counts every call, failed ones included. That is how WithoutMemoryNothingIsLoaded sees exactly
// one attempt.
void* allocate(size_t size, void* context) {
  Allocations* allocations = static_cast<Allocations*>(context);
  ++allocations->calls;
  allocations->size = size;
  if (allocations->fail) return nullptr;
  void* block = std::malloc(size);
  allocations->blocks.push_back(block);
  return block;
}

// Gives a block back early: it leaves the list the destructor frees.
void release(void* block, void* context) {
  // The entry is set to null rather than erased, so the positions of other blocks in the list do
  // not change. The destructor's std::free of null does nothing.
  auto& blocks = static_cast<Allocations*>(context)->blocks;
  for (void*& held : blocks)
    if (held == block) held = nullptr;
  std::free(block);
}

// Source files in a folder of their own.
class LoaderTest : public ::testing::Test {
 protected:
  // Each test gets a folder named after itself, emptied first, so leftovers from an earlier run
  // cannot change the sources. The order of the files matters: cases replace files_[1], the text
  // file, and expectedChunks lists the chunk counts in this order.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              (std::string("payload-loader-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string big(70001, '\0');
    // Multiplying by 7 modulo the prime 251 gives a pattern that cycles every 251 bytes. The
    // content is therefore not one repeated byte, and chunks joined in the wrong order would not
    // match.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    add("bin/main.exe", big);
    add("docs/readme.txt", "Read me first.\r\n");
    add("empty.dat", "");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Each source is stored as "source" plus its index, so payload paths with folders need no
  // matching folders on disk.
  void add(const std::string& payloadPath, const std::string& content) {
    ListEntry entry;
    entry.payloadPath = payloadPath;
    entry.sourcePath = (folder_ / ("source" + std::to_string(files_.size()))).string();
    writeFile(entry.sourcePath, content);
    files_.push_back(entry);
    contents_.push_back(content);
  }

  int load(const std::vector<unsigned char>& section, Allocations* allocations, LoadedPayload* out,
           const char** reason) {
    return loadPayloadSection(section.data(), section.size(), allocate, allocations, out, reason,
                              release);
  }

  fs::path folder_;
  // files_ and contents_ run in parallel: entry i of one belongs to entry i of the other.
  std::vector<ListEntry> files_;
  std::vector<std::string> contents_;
};

TEST_F(LoaderTest, APackedSectionBecomesTablesInOneAllocation) {
  const std::vector<unsigned char> section = packPayloadSection(kProduct, files_);
  Allocations allocations;
  LoadedPayload payload{};
  const char* reason = nullptr;
  ASSERT_EQ(kPayloadLoaded, load(section, &allocations, &payload, &reason)) << reason;
  // A single call means the tables for every file are laid out in the one block the loader owns.
  EXPECT_EQ(1, allocations.calls);
  // The payload keeps the block it was given, and that is the block the test must find again.
  EXPECT_EQ(payload.block, allocations.blocks.at(0));
  EXPECT_STREQ("Grp 1.0", payload.product.displayName);
  EXPECT_STREQ("bin/main.exe", payload.product.mainProgram);
  EXPECT_EQ(1, payload.product.startupMinimized);

  const PayloadTables& tables = payload.tables;
  ASSERT_EQ(3, tables.fileCount);
  // The 70001-byte file spans three chunks, the 16-byte text one chunk, and the empty file none.
  const int32_t expectedChunks[] = {3, 1, 0};
  // No chunk decompresses to more than the chunk capacity. A larger one would make uncompress fail
  // instead of writing past the buffer.
  std::vector<unsigned char> buffer(kPayloadChunkCapacity);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(files_[i].payloadPath);
    EXPECT_EQ(files_[i].payloadPath, tables.filePaths[i]);
    EXPECT_EQ(contents_[i].size(), tables.fileSizes[i]);
    ASSERT_EQ(expectedChunks[i], tables.chunkCounts[i]);
    std::string joined;
    for (int32_t k = 0; k < tables.chunkCounts[i]; ++k) {
      // produced goes in as the room available and comes back as the number of bytes uncompress
      // wrote.
      uLongf produced = kPayloadChunkCapacity;
      ASSERT_EQ(Z_OK, uncompress(buffer.data(), &produced, tables.chunkData[i][k],
                                 static_cast<uLong>(tables.chunkLengths[i][k])));
      joined.append(reinterpret_cast<const char*>(buffer.data()), produced);
    }
    EXPECT_TRUE(joined == contents_[i]);
  }
  // The texts and chunks are read where the section holds them, not copied.
  const auto* path = reinterpret_cast<const unsigned char*>(tables.filePaths[0]);
  // A path pointer that lies inside the section's bytes shows that the loader read it in place
  // rather than copying it into its block.
  EXPECT_TRUE(path >= section.data() && path < section.data() + section.size());
}

TEST_F(LoaderTest, WithoutMemoryNothingIsLoaded) {
  const std::vector<unsigned char> section = packPayloadSection(kProduct, files_);
  Allocations allocations;
  allocations.fail = true;
  LoadedPayload payload{};
  // A marker that is not null, so the test can tell whether a failed load wrote to out at all.
  payload.block = &allocations;  // must stay as it was
  const char* reason = nullptr;
  EXPECT_EQ(kPayloadNoMemory, load(section, &allocations, &payload, &reason));
  // One call and no retry: the loader gives up as soon as the allocator returns null.
  EXPECT_EQ(1, allocations.calls);
  EXPECT_EQ(payload.block, &allocations);
}

// Each case is a sound section but for one thing; none may load, and none
// may ask for memory first.
TEST_F(LoaderTest, RefusesWhatTheEngineMayNotInstall) {
  struct Case {
    const char* name;
    const char* path;                 // replaces the second file's path when not null
    void (*product)(ProductConfig*);  // changes the record when not null
    const char* reason;               // what the loader says
  };
  // With the "docs/" prefix this makes a 255-character payload path, for the case that sets
  // neither a path nor a product change.
  const std::string longName(250, 'n');
  // The product changers are lambdas without captures, so they convert to plain function pointers.
  // They can reach this string only because it is static. It is set on each run, before any case
  // uses it.
  static std::string longGroup;
  longGroup = std::string(300, 'g');
  const Case cases[] = {
      {"a parent folder", "../outside.txt", nullptr, "a file path leaves the installation folder"},
      {"a parent folder further in", "docs/../../outside.txt", nullptr,
       "a file path leaves the installation folder"},
      {"an absolute path", "/outside.txt", nullptr, "a file path leaves the installation folder"},
      {"a drive", "C:/outside.txt", nullptr, "a file path leaves the installation folder"},
      {"a backslash", "docs\\..\\..\\outside.txt", nullptr,
       "a file path leaves the installation folder"},
      {"an empty component", "docs//readme.txt", nullptr,
       "a file path has a name Windows does not create as written"},
      {"a device name", "docs/con.txt", nullptr,
       "a file path has a name Windows does not create as written"},
      {"a byte above 127", "docs/caf\xE9.txt", nullptr, "a file path is not plain ASCII"},
      {"the name of setup's journal", "~QxSetup.Jnl", nullptr,
       "a file path takes the name of setup's journal"},
      {"beneath a folder named like the journal", "~qxsetup.jnl/readme.txt", nullptr,
       "a file path takes the name of setup's journal"},
      {"a path longer than a payload path may be", nullptr, nullptr,
       "a file path is empty or too long"},
      {"a group name that breaks a command", nullptr,
       [](ProductConfig* p) { p->groupName = "Grp)][ExtractAll("; },
       "a product text would break a Program Manager command"},
      {"a display name with a quote", nullptr, [](ProductConfig* p) { p->displayName = "G \"1\""; },
       "a product text would break a Program Manager command"},
      {"arguments with a comma", nullptr, [](ProductConfig* p) { p->startupArguments = "-a,b"; },
       "the startup arguments hold ( ) or ,"},
      {"arguments with a bracket", nullptr, [](ProductConfig* p) { p->startupArguments = "]"; },
       "a product text would break a Program Manager command"},
      {"a settings file in a folder", nullptr,
       [](ProductConfig* p) { p->settingsFileName = "..\\win.ini"; },
       "the group or settings file name is no usable file name"},
      {"an empty question that is asked", nullptr,
       [](ProductConfig* p) { p->startupQuestion = ""; }, "the Startup question is empty"},
      {"a main program that is no file", nullptr,
       [](ProductConfig* p) { p->mainProgram = "bin/other.exe"; },
       "the main program is none of the payload's files"},
      {"a group name too long for its folder", nullptr,
       [](ProductConfig* p) { p->groupName = longGroup.c_str(); },
       "the group or settings file name is no usable file name"},
      {"a publisher with a line break", nullptr,
       [](ProductConfig* p) { p->publisher = "Grp\r\nLtd"; },
       "a text of the installed-programs entry is refused"},
      {"a version longer than the list shows", nullptr,
       [](ProductConfig* p) { p->displayVersion = longGroup.c_str(); },
       "a text of the installed-programs entry is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ListEntry> files = files_;
    if (c.path != nullptr) files[1].payloadPath = c.path;
    // A case with neither a path nor a product change is the too-long path case.
    if (c.path == nullptr && c.product == nullptr) files[1].payloadPath = "docs/" + longName;
    ProductConfig product = kProduct;
    if (c.product != nullptr) c.product(&product);
    const std::vector<unsigned char> section = packPayloadSection(product, files);
    // The packer has to accept each record, so the refusal checked below comes from the loader
    // itself.
    ASSERT_FALSE(section.empty());
    Allocations allocations;
    LoadedPayload payload{};
    const char* reason = nullptr;
    EXPECT_EQ(kPayloadDamaged, load(section, &allocations, &payload, &reason));
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
    // Zero calls and a null block show the refusal came before any memory was asked for.
    EXPECT_EQ(0, allocations.calls);
    EXPECT_EQ(payload.block, nullptr);
  }
}

// A hand-made record gets no further than mksetup would let it: the shell's
// Startup group, and names the shell trims into another group's.
TEST_F(LoaderTest, RefusesAGroupNameTheShellKeepsOrTrims) {
  const char* const kGroup = "group name";
  struct Case {
    const char* groupName;
    // says only has to be found somewhere in the reason, which is checked with strstr.
    const char* says;  // part of the reason; null: it loads
  } const cases[] = {
      {"Startup", kGroup},
      {"STARTUP", kGroup},
      {"Autostart", kGroup},
      {"D\xE9marrage", kGroup},
      {" Zelvan7", kGroup},
      // No folder name ends in a blank either.
      {"Zelvan7 ", "no usable file name"},
      {"Zelvan7", nullptr},
      {"Startup Tools", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupName);
    ProductConfig product = kProduct;
    product.groupName = c.groupName;
    const std::vector<unsigned char> section = packPayloadSection(product, files_);
    ASSERT_FALSE(section.empty());
    Allocations allocations;
    LoadedPayload payload{};
    const char* reason = nullptr;
    const int loaded = load(section, &allocations, &payload, &reason);
    // The names expected to load must come back unchanged. "Startup Tools" is among them, so a
    // name that merely begins with a Startup group's name is not refused.
    if (c.says == nullptr) {
      EXPECT_EQ(kPayloadLoaded, loaded) << reason;
      EXPECT_STREQ(c.groupName, payload.product.groupName);
      continue;
    }
    EXPECT_EQ(kPayloadDamaged, loaded);
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(std::strstr(reason, c.says), nullptr) << reason;
    // As in the cases above, a refused group name is caught before anything is allocated.
    EXPECT_EQ(0, allocations.calls);
  }
}

TEST_F(LoaderTest, RefusesDamagedTables) {
  const std::vector<unsigned char> sound = packPayloadSection(kProduct, files_);
  PayloadImageView view;
  // parsePayloadImage returns null on success. The view it fills gives the file table's offset and
  // the used size that the checksum covers.
  ASSERT_EQ(nullptr, parsePayloadImage(sound.data(), sound.size(), &view));
  const size_t firstSize = view.fileTableOffset + 16;  // u64 size of the first file

  struct Case {
    const char* name;
    void (*damage)(std::vector<unsigned char>* section, size_t firstSize);
    bool resealed;  // the checksum written again over the damage, as a crafted file would
    const char* reason;
  } cases[] = {
      {"no signature", [](std::vector<unsigned char>* s, size_t) { (*s)[0] ^= 0xFF; }, false,
       "no payload signature"},
      {"cut short", [](std::vector<unsigned char>* s, size_t) { s->pop_back(); }, false,
       "payload size outside the section"},
      {"a size damaged in transit", [](std::vector<unsigned char>* s, size_t at) { (*s)[at] ^= 1; },
       false, "its checksum does not match its contents"},
      // 70001 bytes in three chunks is fine; 3 * 32000 + 1 cannot be.
      {"a size beyond its chunks",
       [](std::vector<unsigned char>* s, size_t at) {
         // 3 * capacity + 1 needs a fourth chunk. The low four bytes are written least significant
         // first, and the upper four bytes are still zero from 70001.
         const uint32_t size = 3 * kPayloadChunkCapacity + 1;
         for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<unsigned char>(size >> (8 * i));
       },
       true, "a file's chunk count does not fit its size"},
      {"a size past 4 GB", [](std::vector<unsigned char>* s, size_t at) { (*s)[at + 4] = 1; }, true,
       "a file's chunk count does not fit its size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> section = sound;
    c.damage(&section, firstSize);
    if (c.resealed) {
      // The checksum is computed again over the used size and stored little-endian at offset 48.
      // The damaged value then passes the checksum, and the later size check is the one that
      // refuses it.
      const uint32_t checksum = payloadChecksum(section.data(), view.usedSize);
      for (int i = 0; i < 4; ++i) section[48 + i] = static_cast<unsigned char>(checksum >> (8 * i));
    }
    Allocations allocations;
    LoadedPayload payload{};
    const char* reason = nullptr;
    EXPECT_EQ(kPayloadDamaged, load(section, &allocations, &payload, &reason));
    EXPECT_STREQ(c.reason, reason);
    EXPECT_EQ(0, allocations.calls);
  }

  // An uninstaller's tables-only copy names files but holds no contents.
  std::vector<PayloadImageFile> files = {{"bin/main.exe", 70001, 0, 0}, {"empty.dat", 0, 0, 0}};
  std::vector<unsigned char> tables;
  unsigned char header[kPayloadHeaderSize];
  std::string error;
  // Encodes the tables after a header of kPayloadHeaderSize bytes. The header comes back
  // separately and is put in front of the tables, giving a whole section with no chunk data.
  ASSERT_EQ(1, encodePayloadTables(kProduct, files, {}, kPayloadHeaderSize, kPayloadTablesOnly, 0,
                                   &tables, header, &error));
  std::vector<unsigned char> tablesOnly(header, header + kPayloadHeaderSize);
  tablesOnly.insert(tablesOnly.end(), tables.begin(), tables.end());
  Allocations allocations;
  LoadedPayload payload{};
  const char* reason = nullptr;
  // Even a well-formed tables-only section is refused, before any allocation.
  EXPECT_EQ(kPayloadDamaged, load(tablesOnly, &allocations, &payload, &reason));
  EXPECT_EQ(0, allocations.calls);
}

// --- the section in a loaded image ---------------------------------------------

void storeLe32(std::vector<unsigned char>* bytes, size_t at, uint32_t value) {
  // Writes the value least significant byte first into at through at + 3. The caller must leave
  // that range inside the vector.
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// An image as the loader maps it: headers in the first 0x200 bytes, one
// section named name at 0x1000 of virtualSize bytes, SizeOfImage imageSize.
std::vector<unsigned char> mappedImage(const char* name, uint32_t virtualSize, uint32_t imageSize) {
  // The headers sit in the first 0x200 bytes. Only the fields set here are nonzero, and the
  // section's raw fields stay zero because a mapped image is found by virtual address.
  std::vector<unsigned char> image(0x2000, 0);
  image[0] = 'M';
  image[1] = 'Z';
  // The value at offset 60 points to the PE signature, placed at 0x80.
  storeLe32(&image, 60, 0x80);
  std::memcpy(image.data() + 0x80, "PE\0\0", 4);
  // The file header starts after the four signature bytes, at 0x84. NumberOfSections is its bytes
  // 2 and 3, and SizeOfOptionalHeader its bytes 16 and 17.
  image[0x84 + 2] = 1;      // one section
  image[0x84 + 16] = 0xE0;  // optional header size
  // The optional header follows the 20-byte file header at 0x98. The bytes 0x0B 0x01 are the PE32
  // magic 0x10B.
  image[0x98] = 0x0B;
  image[0x99] = 0x01;
  // SizeOfImage is at offset 56 of the optional header.
  storeLe32(&image, 0x98 + 56, imageSize);
  // The section table follows the optional header: 0x98 + 0xE0 = 0x178.
  const size_t entry = 0x98 + 0xE0;
  // A section name fills at most 8 bytes, with no terminator when it uses all 8.
  std::memcpy(image.data() + entry, name, std::strlen(name) < 8 ? std::strlen(name) : 8);
  // VirtualSize is at entry offset 8 and VirtualAddress at offset 12.
  storeLe32(&image, entry + 8, virtualSize);
  storeLe32(&image, entry + 12, 0x1000);
  return image;
}

TEST(ImagePayload, FoundWhereTheLoaderMappedIt) {
  // The section name is taken as exactly 8 bytes, which may include the NULs that pad it.
  const std::string payloadName(kPayloadSectionName, 8);
  std::vector<unsigned char> image = mappedImage(payloadName.c_str(), 0x300, 0x2000);
  const unsigned char* data = nullptr;
  size_t size = 0;
  const char* reason = nullptr;
  // Only the first 0x200 bytes count as mapped headers, and the section table ends within them at
  // 0x1A0.
  ASSERT_EQ(kPayloadLoaded, findImagePayload(image.data(), 0x200, &data, &size, &reason));
  EXPECT_EQ(image.data() + 0x1000, data);
  EXPECT_EQ(0x300u, size);

  struct Case {
    const char* name;
    std::vector<unsigned char> image;
    size_t mappedHeaders;
    int result;
  } cases[] = {
      {"no payload section", mappedImage(".text", 0x300, 0x2000), 0x200, kPayloadAbsent},
      {"headers cut before the section table", image, 0x100, kPayloadAbsent},
      {"a section past the image", mappedImage(payloadName.c_str(), 0x1001, 0x2000), 0x200,
       kPayloadDamaged},
      {"an empty section", mappedImage(payloadName.c_str(), 0, 0x2000), 0x200, kPayloadDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned char* found = nullptr;
    size_t foundSize = 0;
    reason = nullptr;
    EXPECT_EQ(c.result,
              findImagePayload(c.image.data(), c.mappedHeaders, &found, &foundSize, &reason));
    // found stays null on every outcome other than a load.
    EXPECT_EQ(found, nullptr);
    // Only a damaged section comes with a reason; an absent one gives none.
    EXPECT_EQ(c.result == kPayloadDamaged, reason != nullptr);
  }
}

}  // namespace
