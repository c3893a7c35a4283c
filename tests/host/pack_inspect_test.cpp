// Reading a packed setup.exe back: --list shows what the packer wrote, --test
// finds every kind of damaged chunk, --extract writes the files byte for byte
// and nothing outside its folder, and a foreign or cut file is refused with
// one line, never read out of bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/payload_image.h"
#include "tests/host/captured_output.h"
#include "tests/host/setup_image_fixture.h"
#include "tools/mksetup.h"
#include "tools/pack_inspect.h"
#include "tools/payload_builder.h"
#include "tools/setup_image_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace setup_image_fixture;

Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PackInspect : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "pack_inspect.XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    tmp_ = pattern;
  }
  void TearDown() override { fs::remove_all(tmp_); }

  std::string write(const Bytes& bytes, const std::string& name = "setup.exe") {
    const std::string path = (tmp_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  Outcome list(const std::string& exe) {
    return capture([&](FILE* out, FILE* err) { return runList(exe.c_str(), out, err); });
  }
  Outcome test(const std::string& exe) {
    return capture([&](FILE* out, FILE* err) { return runTest(exe.c_str(), out, err); });
  }
  Outcome extract(const std::string& exe, const fs::path& dir) {
    return capture(
        [&](FILE* out, FILE* err) { return runExtract(exe.c_str(), dir.c_str(), out, err); });
  }

  fs::path tmp_;
};

// Every entry below tmp_/name, as "path" or "path/" for folders.
std::vector<std::string> entriesUnder(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PackInspect, ListShowsTheRecordAsWrittenAndEveryFileInOrder) {
  const std::vector<PackedFile> packedFiles = {packed("bin/main.exe", filler(30001, 1)),
                                               packed("empty.dat", {}),
                                               packed("qxuninst.exe", bytesOf("uninstaller"))};
  const std::string exe = write(setupImage(packedFiles).bytes);
  const Outcome run = list(exe);
  ASSERT_EQ(0, run.code) << run.err;
  EXPECT_EQ("", run.err);
  const std::string record =
      "groupName = \"Grp\"\n"
      "displayName = \"Grp 1.0\"\n"
      "settingsFileName = \"grp.ini\"\n"
      "offerStartup = 1\n"
      "startupQuestion = \"Add \\\"it\\\"?\\r\\nC:\\\\x\"\n"
      "mainProgram = \"bin/main.exe\"\n"
      "startupArguments = \"-icon\"\n"
      "askUserToClose = 0\n"
      "startupMinimized = 1\n";
  ASSERT_EQ(record, run.out.substr(0, record.size()));
  // The record reads back through the description parser as it was packed.
  ProductDescription parsed;
  std::string error;
  ASSERT_EQ(1, parseDescription(record, "listed", &parsed, &error)) << error;
  EXPECT_EQ(kProduct.startupQuestion, parsed.startupQuestion);
  EXPECT_EQ(kProduct.groupName, parsed.groupName);

  // Each file with its size, the bytes its chunks take in the file and
  // their number, in table order.
  std::string expected = "\n          size         stored  chunks  path\n";
  uint64_t stored = 0;
  for (const PackedFile& file : packedFiles) {
    uint64_t streams = 0;
    for (const Bytes& chunk : file.chunks) streams += chunk.size();
    char line[128];
    std::snprintf(line, sizeof line, "%14llu %14llu %7zu  %s\n",
                  static_cast<unsigned long long>(file.size),
                  static_cast<unsigned long long>(streams), file.chunks.size(), file.path.c_str());
    expected += line;
    stored += streams;
  }
  expected +=
      "3 files, 30012 bytes in 3 chunks of " + std::to_string(stored) + " compressed bytes\n";
  EXPECT_EQ(expected, run.out.substr(record.size()));
}

TEST_F(PackInspect, TestPassesAGoodPayloadAndNamesTheFirstBadChunk) {
  const Bytes good = bytesOf("good file\n");
  const Bytes exact = filler(32000, 2);
  Bytes truncated = deflated(filler(500, 3));
  truncated.pop_back();
  Bytes trailing = deflated(filler(500, 4));
  trailing.push_back(0);
  Bytes flipped = deflated(filler(4000, 6));  // stored: the flip lands in the data
  flipped[flipped.size() / 2] ^= 0x55;
  Bytes dictionary = deflated(good);
  dictionary[1] = 0xBB;  // FDICT set, header check kept valid: 0x78BB % 31 == 0

  struct Case {
    const char* what;
    PackedFile bad;
    const char* expected;  // in the message, after the file's name; null: passes
  } cases[] = {
      {"exactly 32000 bytes in one chunk", packed("b/exact.bin", exact, 32000), nullptr},
      // The table may say no more than 32000 bytes a chunk (the parser holds
      // it to that); the chunk itself may still try to give more.
      {"32001 bytes in one chunk",
       {"b/big.bin", {deflated(filler(32001, 5))}, 32000},
       "\"b/big.bin\", chunk 1 of 1: it inflates to more than 32000 bytes"},
      {"cut stream",
       {"b/cut.bin", {deflated(good), truncated}, 510},
       "\"b/cut.bin\", chunk 2 of 2: the zlib stream ends early"},
      {"bytes after the stream",
       {"b/tail.bin", {trailing}, 500},
       "\"b/tail.bin\", chunk 1 of 1: data follows the end of the zlib stream"},
      {"flipped byte",
       {"b/flip.bin", {deflated(good), deflated(good), flipped}, 4020},
       "\"b/flip.bin\", chunk 3 of 3: the zlib stream is damaged"},
      {"preset dictionary",
       {"b/dict.bin", {dictionary}, 10},
       "\"b/dict.bin\", chunk 1 of 1: the zlib stream asks for a preset dictionary"},
      {"not zlib at all",
       {"b/raw.bin", {good}, 10},
       "\"b/raw.bin\", chunk 1 of 1: the zlib stream is damaged (incorrect header check)"},
      // A chunk always holds something: a whole stream of nothing is refused
      // even where the sizes add up.
      {"a chunk of nothing",
       {"b/none.bin", {deflated(good), deflated(Bytes())}, 10},
       "\"b/none.bin\", chunk 2 of 2: it inflates to no bytes at all"},
      {"size one more than the chunks",
       {"b/more.bin", {deflated(good)}, 11},
       "\"b/more.bin\": its chunks inflate to 10 bytes, the file table says 11"},
      {"size one less",
       {"b/less.bin", {deflated(good)}, 9},
       "\"b/less.bin\": its chunks inflate to 10 bytes, the file table says 9"},
      {"path that climbs out", packed("../evil.txt", good),
       "\"../evil.txt\": a file path leaves the installation folder: the payload path"},
      {"bytes that are not the ones packed",
       {"b/crc.bin", {deflated(good)}, 10, crc32Update(0, good.data(), good.size()) ^ 0x10},
       "\"b/crc.bin\": its bytes do not match the file table's checksum (CRC-32 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string exe =
        write(setupImage({packed("first.txt", good), c.bad, packed("last.txt", good)}).bytes);
    const Outcome run = test(exe);
    if (c.expected == nullptr) {
      EXPECT_EQ(0, run.code) << run.err;
      EXPECT_EQ("OK: 3 files, 32020 bytes\n", run.out);
      EXPECT_EQ("", run.err);
      continue;
    }
    EXPECT_EQ(1, run.code);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(0u, run.err.rfind("mksetup: " + exe + ": file 2 ", 0)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.expected)) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
  }
}

// A file that is not a packed setup.exe, in every way the reader can tell.
TEST_F(PackInspect, ForeignCutAndDamagedFilesAreRefusedWithOneLine) {
  const Image good = setupImage({packed("a.txt", bytesOf("contents of a"))});
  const size_t entry = kPayloadEntry;
  auto with = [&](size_t at, uint32_t value) {
    Bytes bytes = good.bytes;
    storeLe32(&bytes, at, value);
    return bytes;
  };
  Bytes pe64 = good.bytes;
  pe64[0x99] = 0x02;
  Bytes noPayload = good.bytes;
  noPayload[entry + 1] = 'q';
  Bytes twoPayloads = good.bytes;
  std::memcpy(twoPayloads.data() + kSectionTable, kPayloadSectionName, 8);
  Bytes badMagic = good.bytes;
  badMagic[kSectionOffset] = 'X';
  Bytes badTables = good.bytes;
  storeLe32(&badTables, kSectionOffset + 16, 1000);  // file count
  reseal(&badTables);                                // as a crafted file would be
  Bytes flipped = good.bytes;
  flipped[kSectionOffset + 16] ^= 0x02;  // the same field, damaged in transit

  struct Case {
    const char* what;
    Bytes bytes;
    const char* expected;
  } cases[] = {
      {"empty", {}, "the file is empty"},
      {"text", bytesOf("just some text, long enough to pass the header size check........"),
       "not a Windows executable"},
      {"MZ only", Bytes(good.bytes.begin(), good.bytes.begin() + 64), "not a PE executable"},
      {"PE header far away", with(60, 0xFFFFFFF0), "not a PE executable"},
      {"64-bit", pe64, "not a 32-bit (PE32) executable"},
      {"section table cut", Bytes(good.bytes.begin(), good.bytes.begin() + entry + 20),
       "section table runs past the end"},
      {"no payload section", noPayload, "no .payload section"},
      {"two payload sections", twoPayloads, "no .payload section"},
      {"cut inside the section", Bytes(good.bytes.begin(), good.bytes.end() - 1),
       "lies outside the file"},
      {"raw offset past the end", with(entry + 20, 0xFFFFFF00), "lies outside the file"},
      {"larger in memory", with(entry + 8, 0x201), "larger in memory than in the file"},
      {"no payload signature", badMagic, "the payload is damaged: no payload signature"},
      {"tables crafted", badTables, "the payload is damaged: file table outside the payload"},
      {"tables damaged", flipped,
       "the payload is damaged: its checksum does not match its contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string exe = write(c.bytes);
    const fs::path dir = tmp_ / "out";
    const Outcome runs[] = {list(exe), test(exe), extract(exe, dir)};
    for (const Outcome& run : runs) {
      EXPECT_EQ(1, run.code);
      EXPECT_EQ("", run.out);
      EXPECT_EQ(0u, run.err.rfind("mksetup: " + exe + ": ", 0)) << run.err;
      EXPECT_NE(std::string::npos, run.err.find(c.expected)) << run.err;
      EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    }
    EXPECT_FALSE(fs::exists(dir));
  }
  const Outcome missing = list((tmp_ / "missing.exe").string());
  EXPECT_EQ(1, missing.code);
  EXPECT_NE(std::string::npos, missing.err.find("cannot open: No such file")) << missing.err;

  // An uninstaller's copy lists its paths but has nothing to test or extract.
  const std::string tablesOnly = write(setupImage({{"a.txt", {}, 13}}, kPayloadTablesOnly).bytes);
  EXPECT_EQ(0, list(tablesOnly).code);
  for (const Outcome& run : {test(tablesOnly), extract(tablesOnly, tmp_ / "out")}) {
    EXPECT_EQ(1, run.code);
    EXPECT_NE(std::string::npos, run.err.find("paths only")) << run.err;
  }
}

TEST_F(PackInspect, ExtractWritesIdenticalFilesAndNeverOverwrites) {
  const std::vector<std::pair<std::string, Bytes>> contents = {
      {"zelvan.exe", filler(95000, 7)},
      {"macros/a.rmc", bytesOf("macro a")},
      {"macros/deep/b.rmc", filler(30000, 8)},
      {"empty.dat", {}},
  };
  std::vector<PackedFile> files;
  for (const auto& [path, bytes] : contents) files.push_back(packed(path, bytes));
  const std::string exe = write(setupImage(files).bytes);
  const fs::path dir = tmp_ / "new" / "dest";  // neither exists yet

  const Outcome run = extract(exe, dir);
  ASSERT_EQ(0, run.code) << run.err;
  EXPECT_EQ("Extracted 4 files, 125007 bytes into " + dir.string() + "\n", run.out);
  for (const auto& [path, bytes] : contents) EXPECT_EQ(bytes, fileBytes(dir / path)) << path;
  const std::vector<std::string> expected = {"empty.dat",    "macros/",           "macros/a.rmc",
                                             "macros/deep/", "macros/deep/b.rmc", "zelvan.exe"};
  EXPECT_EQ(expected, entriesUnder(dir));

  // Again into the same folder: the first file that is there is named and
  // nothing is touched, not even the files that come before it.
  fs::remove(dir / "zelvan.exe");
  std::ofstream(dir / "macros" / "a.rmc") << "changed by the user";
  const Outcome again = extract(exe, dir);
  EXPECT_EQ(1, again.code);
  EXPECT_NE(std::string::npos, again.err.find(dir.string() + "/macros/a.rmc already exists"))
      << again.err;
  EXPECT_FALSE(fs::exists(dir / "zelvan.exe"));
  EXPECT_EQ(bytesOf("changed by the user"), fileBytes(dir / "macros" / "a.rmc"));
}

TEST_F(PackInspect, ExtractWritesNothingForAPathOutsideItsFolder) {
  const char* const crafted[] = {
      "../escaped.txt",
      "macros/../../escaped.txt",
      "/tmp/escaped.txt",
      "C:/escaped.txt",
      "macros\\..\\..\\escaped.txt",
      "./a.txt",
      "macros//a.txt",
      "con.txt",
      "macros/nul/a.txt",
      "a.txt ",
      "",
  };
  for (const char* path : crafted) {
    SCOPED_TRACE(path);
    const fs::path dir = tmp_ / "root" / "dest";
    const std::string exe =
        write(setupImage({packed("first.txt", bytesOf("1")), packed(path, bytesOf("x"))}).bytes);
    const Outcome run = extract(exe, dir);
    EXPECT_EQ(1, run.code);
    EXPECT_NE(std::string::npos, run.err.find(": file 2 \"")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("is not extracted")) << run.err;
    EXPECT_EQ(std::vector<std::string>{}, entriesUnder(tmp_ / "root"));
    EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
    fs::remove_all(tmp_ / "root");
  }
  // Two names that are one file on Windows.
  const std::string twice =
      write(setupImage({packed("Macros/A.rmc", bytesOf("1")), packed("macros/a.RMC", bytesOf("2"))})
                .bytes);
  const Outcome run = extract(twice, tmp_ / "twice");
  EXPECT_EQ(1, run.code);
  EXPECT_NE(std::string::npos, run.err.find("names the same file on Windows as file 1")) << run.err;
  EXPECT_FALSE(fs::exists(tmp_ / "twice"));
}

// Paths that pass one by one but that mksetup refuses as a file list: --test
// names the file, and --extract writes nothing at all rather than failing
// half-way.
TEST_F(PackInspect, PathsMksetupRefusesAsASetAreRefusedBeforeAnything) {
  const struct Case {
    std::vector<std::string> paths;
    const char* expected;  // after "file N \"path\""; null: the set is sound
  } cases[] = {
      {{"x.exe", "a", "a/b"}, "file 3 \"a/b\": it needs a folder where file 2 puts a file"},
      {{"a/b", "x.exe", "A"}, "file 3 \"A\": it names a folder that the path of file 1 needs"},
      {{"readme.txt", "x.exe", "README.TXT"},
       "file 3 \"README.TXT\": it names the same file on Windows as file 1"},
      {{"Macros/A.rmc", "macros/a.RMC"},
       "file 2 \"macros/a.RMC\": it names the same file on Windows as file 1"},
      // Between "a" and "a/b" in byte order: still found.
      {{"a", "a-b", "a.b", "a/b"}, "file 4 \"a/b\": it needs a folder where file 1 puts a file"},
      {{"x.exe", "a", "a-b/c", "a.b"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths.back());
    std::vector<PackedFile> files;
    for (const std::string& path : c.paths) files.push_back(packed(path, bytesOf(path)));
    const std::string exe = write(setupImage(files).bytes);
    const fs::path dir = tmp_ / "dest";
    const Outcome tested = test(exe);
    const Outcome extracted = extract(exe, dir);
    if (c.expected == nullptr) {
      EXPECT_EQ(0, tested.code) << tested.err;
      EXPECT_EQ(0, extracted.code) << extracted.err;
      for (const std::string& path : c.paths) EXPECT_EQ(bytesOf(path), fileBytes(dir / path));
      fs::remove_all(dir);
      continue;
    }
    EXPECT_EQ(1, tested.code);
    EXPECT_EQ("mksetup: " + exe + ": " + c.expected + "\n", tested.err);
    EXPECT_EQ(1, extracted.code);
    const std::string expected = c.expected;
    const size_t colon = expected.find(':');
    EXPECT_EQ("mksetup: " + exe + ": " + expected.substr(0, colon) + " is not extracted" +
                  expected.substr(colon) + "\n",
              extracted.err);
    EXPECT_FALSE(fs::exists(dir));
  }
}

// Tables crafted so that little data asks for much work. Entries that all
// point at one long stream of empty stored blocks (each would inflate the
// whole stream again), and entries that all repeat the longest stream a
// piece may have, empty blocks around one byte (32 KB inflated for every
// byte of the file). Both carry a sound checksum; the parser refuses them
// for what they are, before any chunk is inflated, so the inflating stays
// linear in the files' sizes.
TEST_F(PackInspect, TablesThatAskForMoreWorkThanTheirSizeAreRefusedWhenRead) {
  // A zlib stream of 200000 empty stored blocks: one megabyte that inflates
  // to nothing.
  Bytes emptyBlocks = {0x78, 0x01};
  for (int i = 0; i < 200000; ++i) emptyBlocks.insert(emptyBlocks.end(), {0, 0, 0, 0xFF, 0xFF});
  emptyBlocks.insert(emptyBlocks.end(), {1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1});
  std::vector<PayloadImageChunk> sameStream(
      1000, {kPayloadHeaderSize, static_cast<uint32_t>(emptyBlocks.size())});

  // As long as a stored piece may be, and it gives one byte, "x".
  Bytes oneByte = {0x78, 0x01};
  while (oneByte.size() + 5 + 10 <= kPayloadLongestChunk)
    oneByte.insert(oneByte.end(), {0, 0, 0, 0xFF, 0xFF});
  oneByte.insert(oneByte.end(), {1, 1, 0, 0xFE, 0xFF, 'x', 0x00, 0x79, 0x00, 0x79});
  const std::vector<PayloadImageChunk> sameByte(
      1000, {kPayloadHeaderSize, static_cast<uint32_t>(oneByte.size())});

  const struct Case {
    const char* what;
    Bytes exe;
    const char* reason;
  } cases[] = {
      {"one long stream of empty blocks, shared",
       sectionImage(emptyBlocks, {{"bin/main.exe", 1000, 0, 1000, 0}}, sameStream),
       "a chunk is longer than any piece compresses to"},
      {"the longest stream for one byte, repeated",
       sectionImage(oneByte, {{"bin/main.exe", 1000, 0, 1000, 0}}, sameByte),
       "a file's chunks are longer than its bytes could compress to"},
  };
  // The one-byte stream is sound zlib: it is refused for the work it asks
  // for, not as damage.
  {
    unsigned char inflated[2] = {};
    uLongf produced = sizeof inflated;
    EXPECT_EQ(Z_OK, uncompress(inflated, &produced, oneByte.data(), oneByte.size()));
    EXPECT_EQ(1u, produced);
    EXPECT_EQ('x', inflated[0]);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PayloadImageView view;
    std::vector<unsigned char> tables;
    EXPECT_EQ(std::string("the payload is damaged: ") + c.reason,
              readSetupImage(c.exe.data(), c.exe.size(), &view, &tables));
    const std::string exe = write(c.exe);
    const fs::path dir = tmp_ / "dest";
    for (const Outcome& run : {list(exe), test(exe), extract(exe, dir)}) {
      EXPECT_EQ(1, run.code);
      EXPECT_EQ("mksetup: " + exe + ": the payload is damaged: " + c.reason + "\n", run.err);
    }
    EXPECT_FALSE(fs::exists(dir));
  }
}

// Entries that all repeat one chunk of 32000 zeros are what mksetup writes
// for a file of zeros: a table of 10 KB that stands for 40 MB. What bounds
// the work is the file's size (at most 32000 bytes a chunk), which --extract
// compares with the free space before anything is written, and the file's
// CRC-32, which --test checks.
TEST_F(PackInspect, OneChunkRepeatedIsBoundByTheFilesSize) {
  const Bytes zeros = deflated(Bytes(kPayloadChunkCapacity, 0));
  constexpr uint32_t kRepeats = 1250;
  const uint64_t size = uint64_t{kRepeats} * kPayloadChunkCapacity;
  const Bytes block(kPayloadChunkCapacity, 0);
  uint32_t crc = 0;
  for (uint32_t i = 0; i < kRepeats; ++i) crc = crc32Update(crc, block.data(), block.size());
  const std::vector<PayloadImageChunk> same(
      kRepeats, {kPayloadHeaderSize, static_cast<uint32_t>(zeros.size())});
  const std::string exe =
      write(sectionImage(zeros, {{"bin/main.exe", size, 0, kRepeats, crc}}, same));
  const std::string wrong =
      write(sectionImage(zeros, {{"bin/main.exe", size, 0, kRepeats, crc ^ 1}}, same), "wrong.exe");

  const Outcome listed = list(exe);
  ASSERT_EQ(0, listed.code) << listed.err;
  EXPECT_NE(std::string::npos, listed.out.find("1 files, 40000000 bytes in 1250 chunks of " +
                                               std::to_string(zeros.size()) + " compressed bytes"))
      << listed.out;
  const Outcome tested = test(exe);
  EXPECT_EQ(0, tested.code) << tested.err;
  EXPECT_EQ("OK: 1 files, 40000000 bytes\n", tested.out);
  const Outcome refused = test(wrong);
  EXPECT_EQ(1, refused.code);
  EXPECT_NE(std::string::npos, refused.err.find("its bytes do not match")) << refused.err;

  static uint64_t room;
  const FreeSpaceProbe probe = [](const char*, uint64_t* bytes) {
    *bytes = room;
    return true;
  };
  room = size - 1;
  const fs::path dir = tmp_ / "dest";
  const Outcome full = capture(
      [&](FILE* out, FILE* err) { return runExtract(exe.c_str(), dir.c_str(), out, err, probe); });
  EXPECT_EQ(1, full.code);
  EXPECT_NE(std::string::npos, full.err.find("the files need 40000000 bytes, but ")) << full.err;
  EXPECT_FALSE(fs::exists(dir));
}

// The room the file table asks for is compared with the free space before
// anything is written, and the message names both figures.
TEST_F(PackInspect, ExtractRefusesWhatTheDiskCannotHold) {
  const std::string exe = write(
      setupImage({packed("a.txt", filler(5000, 3)), packed("sub/b.txt", filler(70000, 4))}).bytes);
  static std::string asked;
  static uint64_t room;
  const FreeSpaceProbe probe = [](const char* folder, uint64_t* bytes) {
    asked = folder;
    *bytes = room;
    return true;
  };
  const fs::path dir = tmp_ / "new" / "dest";  // the probe is asked about tmp_
  room = 74999;
  const Outcome refused = capture(
      [&](FILE* out, FILE* err) { return runExtract(exe.c_str(), dir.c_str(), out, err, probe); });
  EXPECT_EQ(1, refused.code);
  EXPECT_EQ(tmp_.string(), asked);
  EXPECT_EQ("mksetup: " + exe + ": the files need 75000 bytes, but " + tmp_.string() +
                " has only 74999 bytes free; nothing was extracted\n",
            refused.err);
  EXPECT_FALSE(fs::exists(tmp_ / "new"));

  room = 75000;
  const Outcome fits = capture(
      [&](FILE* out, FILE* err) { return runExtract(exe.c_str(), dir.c_str(), out, err, probe); });
  EXPECT_EQ(0, fits.code) << fits.err;
  EXPECT_EQ(filler(70000, 4), fileBytes(dir / "sub" / "b.txt"));

  // The system's own figure, for a folder that exists.
  uint64_t real = 0;
  ASSERT_TRUE(statvfsFreeSpace(tmp_.c_str(), &real));
  EXPECT_EQ(fs::space(tmp_).available, real);
}

TEST_F(PackInspect, ExtractDoesNotFollowALinkOutOfItsFolder) {
  const fs::path dir = tmp_ / "dest";
  const fs::path outside = tmp_ / "outside";
  fs::create_directories(dir);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, dir / "macros");
  const std::string exe = write(setupImage({packed("macros/a.rmc", bytesOf("a"))}).bytes);
  const Outcome run = extract(exe, dir);
  EXPECT_EQ(1, run.code);
  EXPECT_NE(std::string::npos, run.err.find("\"macros\" is not a folder")) << run.err;
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(PackInspect, ExtractRemovesTheDamagedFileItWasWriting) {
  Image image =
      setupImage({packed("one.txt", bytesOf("first file")), packed("two.bin", filler(70000, 9)),
                  packed("three.txt", bytesOf("3"))});
  // Damage the middle of the third chunk, the last of "two.bin", after two
  // chunks of it have been written.
  image.bytes[image.chunkAt[3] + 100] ^= 0xFF;
  const fs::path dir = tmp_ / "dest";
  // As it arrives damaged, the checksum refuses it before anything is made.
  const Outcome refused = extract(write(image.bytes, "damaged.exe"), dir);
  EXPECT_EQ(1, refused.code);
  EXPECT_NE(std::string::npos,
            refused.err.find(": the payload is damaged: its checksum does not match its contents"))
      << refused.err;
  EXPECT_FALSE(fs::exists(dir));
  // Resealed, as a hand-made section would be, the chunk's own check finds it.
  reseal(&image.bytes);
  const std::string exe = write(image.bytes);
  const Outcome run = extract(exe, dir);
  EXPECT_EQ(1, run.code);
  EXPECT_EQ("", run.out);
  EXPECT_NE(std::string::npos, run.err.find("file 2 \"two.bin\" (" + dir.string() +
                                            "/two.bin): chunk 3 of 3: the zlib stream"))
      << run.err;
  EXPECT_EQ(bytesOf("first file"), fileBytes(dir / "one.txt"));
  EXPECT_EQ(std::vector<std::string>{"one.txt"}, entriesUnder(dir));

  // --test finds the same chunk without writing anything.
  const Outcome checked = test(exe);
  EXPECT_EQ(1, checked.code);
  EXPECT_NE(std::string::npos, checked.err.find("file 2 \"two.bin\", chunk 3 of 3")) << checked.err;
}

// The sample product packed by mksetup into an engine, then read back through
// the same command: every path in list order with its size, a passing test,
// byte-identical files; and the command's refusals of a damaged chunk and of
// an executable that is not a packed setup.
class PackedSample : public PackInspect {
 protected:
  void SetUp() override {
    PackInspect::SetUp();
    const fs::path built = tmp_ / "built";
    fs::create_directories(built);
    // Stand-ins for the programs the target build makes, of several chunks.
    const struct {
      const char* name;
      size_t size;
    } programs[] = {{"zelvan.exe", 100000},
                    {"zelvang.exe", 95000},
                    {"zvsched.exe", 61000},
                    {"qxuninst.exe", 40000}};
    unsigned seed = 10;
    for (const auto& program : programs)
      writeAt(built / program.name, filler(program.size, ++seed));
    writeAt(tmp_ / "engine.exe", fakeEngine());

    std::ifstream in(fs::path(SAMPLE_PRODUCT_DIR) / "files.list");
    std::string list, line;
    while (std::getline(in, line)) {
      const size_t marker = line.find("@PRODUCT_BUILT@");
      if (marker != std::string::npos) line.replace(marker, 15, built.string());
      // A stand-in file, too, for the uninstaller the packer builds.
      const size_t uninstaller = line.find("<uninstaller>");
      if (uninstaller != std::string::npos) {
        line.replace(uninstaller, 13, (built / "qxuninst.exe").string());
      }
      list += line + "\n";
      std::istringstream words(line);
      std::string payload, source;
      if (line.empty() || line[0] == '#' || !(words >> payload >> source)) continue;
      files_.push_back({payload, fs::path(source).is_absolute()
                                     ? fs::path(source)
                                     : fs::path(SAMPLE_PRODUCT_DIR) / source});
    }
    std::ofstream(tmp_ / "files.list") << list;
    exe_ = (tmp_ / "setup.exe").string();
    const Outcome packed =
        mksetup({"--engine", (tmp_ / "engine.exe").string(), "--base", SAMPLE_PRODUCT_DIR, "-q",
                 std::string(SAMPLE_PRODUCT_DIR) + "/zelvan.desc", (tmp_ / "files.list").string(),
                 "-o", exe_});
    ASSERT_EQ(0, packed.code) << packed.err;
  }

  void writeAt(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  Outcome mksetup(std::vector<std::string> args) { return runMksetupCaught(std::move(args)); }

  struct Source {
    std::string payload;
    fs::path source;
  };
  std::vector<Source> files_;
  std::string exe_;
};

TEST_F(PackedSample, ListsTestsAndExtractsWhatWasPacked) {
  ASSERT_EQ(68u, files_.size());
  const Outcome listed = mksetup({"--list", exe_});
  ASSERT_EQ(0, listed.code) << listed.err;
  EXPECT_EQ(0u, listed.out.find("groupName = \"Zelvan7\"\ndisplayName = \"Zelvan 7.0\"\n"))
      << listed.out;
  EXPECT_NE(std::string::npos, listed.out.find("\nstartupQuestion = \"This application is much "
                                               "more useful"))
      << listed.out;
  // The stored bytes of a file are those of its chunks that no earlier
  // chunk entry names.
  const Bytes image = fileBytes(exe_);
  PayloadImageView view;
  std::vector<unsigned char> tables;
  ASSERT_EQ("", readSetupImage(image.data(), image.size(), &view, &tables));
  std::vector<const unsigned char*> seen;
  std::string expected = "\n          size         stored  chunks  path\n";
  uint64_t total = 0;
  for (uint32_t i = 0; i < files_.size(); ++i) {
    const Source& file = files_[i];
    const uint64_t size = fs::file_size(file.source);
    const PayloadFileView entry = payloadFile(view, i);
    uint64_t stored = 0;
    for (uint32_t k = 0; k < entry.chunkCount; ++k) {
      const PayloadChunkView chunk = payloadChunk(view, entry.firstChunk + k);
      if (std::find(seen.begin(), seen.end(), chunk.data) != seen.end()) continue;
      seen.push_back(chunk.data);
      stored += chunk.length;
    }
    char line[512];
    std::snprintf(line, sizeof line, "%14llu %14llu %7llu  %s\n",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(stored),
                  static_cast<unsigned long long>((size + 29999) / 30000), file.payload.c_str());
    expected += line;
    total += size;
  }
  const size_t table = listed.out.find("\n          size");
  ASSERT_NE(std::string::npos, table) << listed.out;
  EXPECT_EQ(expected, listed.out.substr(table, expected.size()));
  const std::string totals = "68 files, " + std::to_string(total) + " bytes in ";
  EXPECT_EQ(totals, listed.out.substr(table + expected.size(), totals.size()));

  const Outcome tested = mksetup({"--test", exe_});
  EXPECT_EQ(0, tested.code) << tested.err;
  EXPECT_EQ("OK: 68 files, " + std::to_string(total) + " bytes\n", tested.out);

  const fs::path dir = tmp_ / "extracted";
  const Outcome extracted = mksetup({"--extract", exe_, dir.string()});
  ASSERT_EQ(0, extracted.code) << extracted.err;
  for (const Source& file : files_)
    EXPECT_EQ(fileBytes(file.source), fileBytes(dir / file.payload)) << file.payload;
  EXPECT_EQ(69u, entriesUnder(dir).size());  // the 68 files and "macros/"
}

// One bit flipped anywhere in the section's tables or texts, as a download
// or a disk can do it: a path ("readme.txt" becomes "readmd.txt"), the
// display name, a file's size, a chunk's place. Each of the three commands
// refuses the file for its checksum, and nothing is extracted.
TEST_F(PackedSample, OneFlippedBitInTheTablesFailsEveryCommand) {
  const Bytes sound = fileBytes(exe_);
  PayloadImageView view;
  std::vector<unsigned char> tables;
  ASSERT_EQ("", readSetupImage(sound.data(), sound.size(), &view, &tables));
  const size_t section = static_cast<size_t>(view.base - sound.data());
  const std::string area(reinterpret_cast<const char*>(view.base + view.stringsOffset),
                         view.stringsSize);
  const size_t readme = area.find(std::string("readme.txt", 11));
  const size_t display = area.find(std::string("Zelvan 7.0", 11));
  ASSERT_NE(std::string::npos, readme);
  ASSERT_NE(std::string::npos, display);
  const struct Flip {
    const char* what;
    size_t at;  // in the file
    unsigned char bit;
  } flips[] = {
      {"readme.txt becomes readmd.txt", section + view.stringsOffset + readme + 5, 0x01},
      {"Zelvan 7.0 becomes Zelvan 7.1", section + view.stringsOffset + display + 9, 0x01},
      {"a file's size", section + view.fileTableOffset + kPayloadFileEntrySize + 16, 0x01},
      {"a file's CRC-32", section + view.fileTableOffset + 12, 0x80},
      {"a chunk's offset", section + view.chunkTableOffset + 8, 0x04},
      {"the record's flag", section + view.recordOffset + 24, 0x01},
  };
  for (const Flip& flip : flips) {
    SCOPED_TRACE(flip.what);
    Bytes bytes = sound;
    bytes[flip.at] ^= flip.bit;
    const fs::path damaged = tmp_ / "flipped.exe";
    writeAt(damaged, bytes);
    const fs::path dir = tmp_ / "extracted";
    for (const Outcome& run :
         {mksetup({"--list", damaged.string()}), mksetup({"--test", damaged.string()}),
          mksetup({"--extract", damaged.string(), dir.string()})}) {
      EXPECT_EQ(1, run.code);
      EXPECT_EQ("", run.out);
      EXPECT_EQ("mksetup: " + damaged.string() +
                    ": the payload is damaged: its checksum does not match its contents\n",
                run.err);
    }
    EXPECT_FALSE(fs::exists(dir));
  }
}

TEST_F(PackedSample, ADamagedChunkOrAForeignExecutableFailsTheCommand) {
  Bytes bytes = fileBytes(exe_);
  PayloadImageView view;
  std::vector<unsigned char> tables;
  ASSERT_EQ("", readSetupImage(bytes.data(), bytes.size(), &view, &tables));
  const PayloadFileView program = payloadFile(view, 1);
  ASSERT_STREQ("zelvang.exe", program.path);
  const PayloadChunkView chunk = payloadChunk(view, program.firstChunk + 2);
  bytes[static_cast<size_t>(chunk.data - bytes.data()) + chunk.length / 2] ^= 0x10;
  // Resealed, so that the chunk's own check is reached; the checksum's
  // refusal of the same bytes unsealed is the next test's.
  reseal(&bytes);
  writeAt(tmp_ / "damaged.exe", bytes);

  const Outcome damaged = mksetup({"--test", (tmp_ / "damaged.exe").string()});
  EXPECT_EQ(1, damaged.code);
  EXPECT_EQ("", damaged.out);
  EXPECT_NE(std::string::npos,
            damaged.err.find(": file 2 \"zelvang.exe\", chunk 3 of 4: the zlib stream is damaged"))
      << damaged.err;

  const struct {
    fs::path file;
    const char* expected;
  } foreign[] = {
      {tmp_ / "engine.exe", "no .payload section"},
      {fs::path(SAMPLE_PRODUCT_DIR) / "readme.txt", "not a Windows executable"},
  };
  for (const auto& f : foreign) {
    for (const char* command : {"--list", "--test"}) {
      const Outcome run = mksetup({command, f.file.string()});
      EXPECT_EQ(1, run.code) << command;
      EXPECT_EQ("", run.out);
      EXPECT_EQ("mksetup: " + f.file.string() + ": ",
                run.err.substr(0, f.file.string().size() + 11));
      EXPECT_NE(std::string::npos, run.err.find(f.expected)) << run.err;
    }
  }
}

}  // namespace
