// Identical pieces stored once: mksetup writes a chunk entry that repeats an
// earlier one for every 30000-byte piece (or last, shorter piece) that is
// byte for byte an earlier one, and everything that reads a setup.exe back
// (--list, --test, --extract and the engine's own extraction) restores every
// file. A set without identical pieces packs as it always did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/payload_image.h"
#include "common/pe_sections.h"
#include "payload/extract.h"
#include "payload/payload_loader.h"
#include "tests/file_contents.h"
#include "tests/host/captured_output.h"
#include "tests/host/setup_image_fixture.h"
#include "tools/mksetup.h"
#include "tools/pack_inspect.h"

namespace fs = std::filesystem;

namespace {

const char kDescription[] =
    "groupName = \"Grp\"\n"
    "displayName = \"Grp 1.0\"\n"
    "settingsFileName = \"grp.ini\"\n"
    "offerStartup = 0\n"
    "startupQuestion = \"\"\n"
    "mainProgram = \"bin/main.exe\"\n"
    "startupArguments = \"\"\n"
    "askUserToClose = 0\n"
    "startupMinimized = 0\n";

// Text that compresses well, and differs along its length.
std::string lines(size_t size, int seed) {
  std::string out;
  for (int i = 0; out.size() < size; ++i)
    out +=
        "row " + std::to_string((i * 7919 + seed) % 100003) + " of " + std::to_string(seed) + "\n";
  out.resize(size);
  return out;
}

struct Source {
  std::string payloadPath;
  std::string bytes;
};

void* allocate(size_t size, void*) { return std::malloc(size); }
void release(void* block, void*) { std::free(block); }

class SharedPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("shared-pieces-") + info->name());
    std::error_code error;
    fs::remove_all(dir_, error);
    fs::create_directories(dir_ / "src");
    const std::vector<unsigned char> engine = setup_image_fixture::fakeEngine();
    writeFile(dir_ / "engine.exe", std::string(engine.begin(), engine.end()));
    writeFile(dir_ / "product.desc", kDescription);
    home_ = fs::current_path();
  }
  void TearDown() override {
    std::error_code error;
    fs::current_path(home_, error);
    fs::remove_all(dir_, error);
  }

  // Writes the sources and their list; every source is a file of its own.
  void writeSources(const std::vector<Source>& sources) {
    std::string list;
    for (size_t i = 0; i < sources.size(); ++i) {
      const std::string name = "f" + std::to_string(i);
      writeFile(dir_ / "src" / name, sources[i].bytes);
      list += "\"" + sources[i].payloadPath + "\" \"src/" + name + "\"\n";
    }
    writeFile(dir_ / "files.list", list);
  }

  Outcome mksetup(std::vector<std::string> args) { return runMksetupCaught(std::move(args)); }

  // Packs the list into name with jobs workers; returns the file's bytes.
  std::string pack(const std::string& name, const char* jobs) {
    const std::string out = (dir_ / name).string();
    const Outcome run = mksetup({(dir_ / "product.desc").string(), (dir_ / "files.list").string(),
                                 "--engine", (dir_ / "engine.exe").string(), "--base",
                                 dir_.string(), "-q", "-j", jobs, "-o", out});
    EXPECT_EQ(0, run.code) << run.err;
    return readFile(out);
  }

  fs::path dir_, home_;
};

// The payload section of a packed file, as the engine sees it.
const unsigned char* sectionOf(const std::string& file, uint32_t* size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  PeSection section{};
  if (findPeSection(bytes, file.size(), kPayloadSectionName, &section) != 1) return nullptr;
  *size = section.virtualSize;
  return bytes + section.rawOffset;
}

// Awkward inputs: empty, one byte, exactly one piece, one piece and a byte,
// whole files again (the last short piece included), a file that is a piece
// of another (before and after it), one piece many times over, and a piece
// one byte short of an earlier one, which is no repeat.
std::vector<Source> awkwardSources() {
  const std::string exact = noise(30000, 1);
  const std::string over = noise(30001, 2);
  const std::string early = noise(30000, 3);
  const std::string big = early + lines(60000, 4) + noise(12345, 5);
  std::string zeros(7 * 30000 + 123, '\0');
  return {
      {"bin/main.exe", lines(5000, 6)},
      {"empty.dat", ""},
      {"one.bin", "A"},
      {"exact.bin", exact},
      {"over.bin", over},
      {"early.bin", early},
      {"big.bin", big},
      {"copy/exact.bin", exact},
      {"copy/over.bin", over},
      {"copy/empty.dat", ""},
      {"second-piece.bin", big.substr(30000, 30000)},
      {"zeros.bin", zeros},
      {"copy/one.bin", "A"},
      {"short.bin", exact.substr(0, 29999)},
      {"tail.bin", over.substr(30000)},
      {"qxuninst.exe", lines(5000, 6)},
  };
}

TEST_F(SharedPieces, IdenticalPiecesAreStoredOnceAndEveryReaderRestoresThem) {
  const std::vector<Source> sources = awkwardSources();
  writeSources(sources);
  const std::string packed = pack("setup.exe", "1");
  ASSERT_FALSE(packed.empty());
  // The same bytes whatever the number of workers.
  EXPECT_TRUE(packed == pack("four.exe", "4"));
  // The summary counts the repeats and no bytes for them.
  const Outcome loud = mksetup({(dir_ / "product.desc").string(), (dir_ / "files.list").string(),
                                "--engine", (dir_ / "engine.exe").string(), "--base", dir_.string(),
                                "-o", (dir_ / "loud.exe").string()});
  ASSERT_EQ(0, loud.code) << loud.err;
  EXPECT_NE(std::string::npos, loud.out.find(", 14 pieces repeat earlier ones, stored once\n"))
      << loud.out;

  uint32_t sectionSize = 0;
  const unsigned char* section = sectionOf(packed, &sectionSize);
  ASSERT_NE(nullptr, section);
  PayloadImageView view;
  ASSERT_EQ(nullptr, parsePayloadImage(section, sectionSize, &view));
  ASSERT_EQ(sources.size(), view.fileCount);

  // Every piece, cut as mksetup cuts: the first of each distinct one gets a
  // stream of its own, every later one the same entry as that first.
  std::map<std::string, PayloadChunkView> firstOf;
  uint32_t entries = 0;
  uint64_t storedBytes = 0;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    const std::string& bytes = sources[i].bytes;
    ASSERT_EQ((bytes.size() + 29999) / 30000, file.chunkCount) << file.path;
    for (uint32_t k = 0; k < file.chunkCount; ++k) {
      const std::string piece = bytes.substr(k * size_t{30000}, 30000);
      const PayloadChunkView chunk = payloadChunk(view, file.firstChunk + k);
      const auto found = firstOf.find(piece);
      if (found == firstOf.end()) {
        firstOf.emplace(piece, chunk);
        storedBytes += chunk.length;
        for (const auto& [other, earlier] : firstOf)
          EXPECT_TRUE(other == piece || earlier.data != chunk.data) << file.path << " " << k;
      } else {
        EXPECT_EQ(found->second.data, chunk.data) << file.path << " piece " << k;
        EXPECT_EQ(found->second.length, chunk.length) << file.path << " piece " << k;
      }
      ++entries;
    }
  }
  EXPECT_EQ(entries, view.chunkCount);
  // 26 pieces in all, 12 of them distinct.
  EXPECT_EQ(26u, entries);
  EXPECT_EQ(12u, firstOf.size());

  const std::string exe = (dir_ / "setup.exe").string();
  const Outcome listed =
      capture([&](FILE* out, FILE* err) { return runList(exe.c_str(), out, err); });
  ASSERT_EQ(0, listed.code) << listed.err;
  EXPECT_NE(std::string::npos, listed.out.find("          size         stored  chunks  path\n"))
      << listed.out;
  // The stored column, the second, is 0 for a file made of repeats only.
  for (const char* repeated : {"copy/exact.bin", "copy/over.bin", "second-piece.bin",
                               "copy/one.bin", "tail.bin", "qxuninst.exe"}) {
    const size_t at = listed.out.find(std::string("  ") + repeated + "\n");
    ASSERT_NE(std::string::npos, at) << repeated;
    const size_t start = listed.out.rfind('\n', at) + 1;
    unsigned long long size = 0, stored = 1, chunks = 0;
    ASSERT_EQ(3, std::sscanf(listed.out.c_str() + start, "%llu %llu %llu", &size, &stored, &chunks))
        << repeated;
    EXPECT_NE(0u, size) << repeated;
    EXPECT_EQ(0u, stored) << repeated;
  }
  uint64_t total = 0;
  for (const Source& source : sources) total += source.bytes.size();
  EXPECT_NE(std::string::npos,
            listed.out.find("16 files, " + std::to_string(total) + " bytes in 26 chunks of " +
                            std::to_string(storedBytes) +
                            " compressed bytes; 14 chunks repeat an earlier one\n"))
      << listed.out;

  const Outcome tested =
      capture([&](FILE* out, FILE* err) { return runTest(exe.c_str(), out, err); });
  EXPECT_EQ(0, tested.code) << tested.err;
  const fs::path extracted = dir_ / "extracted";
  const Outcome written = capture(
      [&](FILE* out, FILE* err) { return runExtract(exe.c_str(), extracted.c_str(), out, err); });
  ASSERT_EQ(0, written.code) << written.err;
  for (const Source& source : sources)
    EXPECT_TRUE(readFile(extracted / source.payloadPath) == source.bytes) << source.payloadPath;

  // The engine's own loader and extraction, natively, into a fresh folder.
  LoadedPayload loaded{};
  const char* reason = "";
  ASSERT_EQ(kPayloadLoaded,
            loadPayloadSection(section, sectionSize, allocate, nullptr, &loaded, &reason, release))
      << reason;
  const fs::path installed = dir_ / "installed";
  fs::create_directories(installed);
  fs::current_path(installed);
  ExtractJournal journal{};
  EXPECT_EQ(kExtractSuccess,
            extractPayloadFrom(loaded.tables, defaultExtractIo(), &journal, nullptr, nullptr));
  fs::current_path(home_);
  if (journal.records != nullptr) {
    fs::current_path(installed);
    removePayloadFrom(&journal, defaultExtractIo(), nullptr, nullptr);
    fs::current_path(home_);
  }
  std::free(loaded.block);
  for (const Source& source : sources)
    EXPECT_TRUE(readFile(installed / source.payloadPath) == source.bytes) << source.payloadPath;
}

// A set without identical pieces packs to the very bytes it packed to
// before pieces could be shared: the CRC-32 and size below are those of the
// file that mksetup made of this set (with this zlib) before that change.
TEST_F(SharedPieces, ASetWithoutIdenticalPiecesPacksAsBefore) {
  writeSources({
      {"bin/main.exe", noise(70000, 11)},
      {"empty.dat", ""},
      {"text/a.txt", lines(95000, 12)},
      {"text/b.txt", lines(30000, 13)},
      {"exact.bin", noise(30000, 14)},
      {"qxuninst.exe", noise(5000, 15)},
  });
  const std::string packed = pack("setup.exe", "2");
  const auto* bytes = reinterpret_cast<const unsigned char*>(packed.data());
  EXPECT_EQ(133120u, packed.size());
  EXPECT_EQ(0x38EACC4Bu, crc32Update(0, bytes, packed.size()));
}

}  // namespace
