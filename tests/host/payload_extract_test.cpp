// Extraction, folder creation and rollback over the C runtime's files. The
// same source runs natively and under Wine; the fixture payload (files of 0,
// 30000, 30001 and 100000 bytes) is packed by the real builder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "payload/extract.h"
#include "tests/file_contents.h"

namespace fs = std::filesystem;

namespace {

// A path of the build machine as this program must name it: Wine sees the
// build machine's root as drive Z:.
std::string buildMachinePath(const std::string& path) {
#if defined(_WIN32)
  if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
  return path;
}

// The builder's list of what it packed: payload path TAB source path.
std::map<std::string, std::string> readManifest() {
  std::map<std::string, std::string> sources;
  std::ifstream in(buildMachinePath(PAYLOAD_FIXTURE_MANIFEST));
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    sources[line.substr(0, tab)] = buildMachinePath(line.substr(tab + 1));
  }
  EXPECT_FALSE(sources.empty()) << PAYLOAD_FIXTURE_MANIFEST;
  return sources;
}

struct ProgressCall {
  std::string path;
  int percent;
};

std::vector<ProgressCall> progressCalls;
int recordProgress(void* window, const char* path, int percent) {
  EXPECT_EQ(window, &progressCalls);  // handed through unchanged
  progressCalls.push_back({path, percent});
  return 0;
}

// A fresh folder made the current directory for each test, removed after.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    home_ = fs::current_path();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = fs::temp_directory_path() / (std::string("payload-test-") + info->test_suite_name() + "-" + info->name());
    fs::remove_all(scratch_, error);
    ASSERT_TRUE(fs::create_directories(scratch_, error)) << scratch_.string();
    fs::current_path(scratch_);
    progressCalls.clear();
  }
  void TearDown() override {
    std::error_code error;
    fs::current_path(home_);
    fs::remove_all(scratch_, error);
  }
  fs::path home_, scratch_;
};

// --- fault injection through ExtractIo ---------------------------------------

struct Faults {
  std::string failingPath;  // the file whose writes or close go wrong
  size_t bytesAccepted = 0; // what its writes store in total before they fall short
  bool failClose = false;
  bool failAllocation = false;
  size_t written = 0;
  bool inFailingFile = false;
};

void* faultyAllocate(size_t size, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  return faults->failAllocation ? nullptr : defaultExtractIo().allocate(size, nullptr);
}
void faultyRelease(void* block, void*) { defaultExtractIo().release(block, nullptr); }
void* faultyOpen(const char* path, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  faults->inFailingFile = faults->failingPath == path;
  faults->written = 0;
  return defaultExtractIo().openForWrite(path, nullptr);
}
size_t faultyWrite(void* file, const void* data, size_t size, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  if (faults->inFailingFile && !faults->failClose && faults->written + size > faults->bytesAccepted)
    size = faults->bytesAccepted - faults->written;
  const size_t stored = defaultExtractIo().write(file, data, size, nullptr);
  faults->written += stored;
  return stored;
}
int faultyClose(void* file, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  const int result = defaultExtractIo().close(file, nullptr);
  return faults->inFailingFile && faults->failClose ? 1 : result;
}

ExtractIo faultyIo(Faults* faults) {
  return ExtractIo{faultyAllocate, faultyRelease, faultyOpen, faultyWrite, faultyClose, faults};
}

// --- hand-made tables for damaged payloads -----------------------------------

std::vector<unsigned char> deflated(const std::string& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::vector<unsigned char> out(size);
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()));
  out.resize(size);
  return out;
}

// One file of one chunk.
struct OneChunkPayload {
  std::vector<unsigned char> bytes;
  const unsigned char* chunks[1];
  int32_t lengths[1];
  const unsigned char* const* chunkData[1];
  const int32_t* chunkLengths[1];
  const char* paths[1] = {"damaged.bin"};
  int32_t counts[1] = {1};
  PayloadTables tables;

  void seal() {
    chunks[0] = bytes.data();
    chunkData[0] = chunks;
    chunkLengths[0] = lengths;
    tables = {1, chunkData, chunkLengths, paths, counts};
  }
};

}  // namespace

// --- the fixture payload --------------------------------------------------------

TEST(PayloadTablesTest, EveryChunkInflatesAndTheChunksMakeTheSourceFile) {
  const std::map<std::string, std::string> sources = readManifest();
  ASSERT_EQ(sources.size(), static_cast<size_t>(payloadTables.fileCount));
  const std::map<std::string, int32_t> expectedChunks = {
      {"empty.bin", 0}, {"exact.bin", 1}, {"over.bin", 2}, {"sub/dir/nested.bin", 4}};
  std::vector<unsigned char> buffer(kChunkCapacity);
  for (int32_t i = 0; i < payloadTables.fileCount; ++i) {
    const std::string path = payloadTables.filePaths[i];
    SCOPED_TRACE(path);
    EXPECT_EQ(payloadTables.chunkCounts[i], expectedChunks.at(path));
    std::string joined;
    for (int32_t k = 0; k < payloadTables.chunkCounts[i]; ++k) {
      const unsigned char* chunk = payloadTables.chunkData[i][k];
      EXPECT_EQ(chunk[0], 0x78);  // zlib stream, 32 KB window,
      EXPECT_EQ(chunk[1], 0x9C);  // default level
      uLongf produced = kChunkCapacity;
      ASSERT_EQ(uncompress(buffer.data(), &produced, chunk, static_cast<uLong>(payloadTables.chunkLengths[i][k])),
                Z_OK);
      EXPECT_EQ(produced, k + 1 < payloadTables.chunkCounts[i] ? 30000u : produced);
      joined.append(reinterpret_cast<const char*>(buffer.data()), produced);
    }
    EXPECT_TRUE(joined == readFile(sources.at(path)));
  }
}

class ExtractTest : public ScratchFolder {};

TEST_F(ExtractTest, WritesEveryFileAsTheSourceAndReportsProgressBeforeEach) {
  const std::map<std::string, std::string> sources = readManifest();
  ASSERT_EQ(extractPayload(&progressCalls, recordProgress), kExtractSuccess);
  for (const auto& [path, source] : sources) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), fs::file_size(source));
    EXPECT_TRUE(readFile(path) == readFile(source));
  }
  ASSERT_EQ(progressCalls.size(), 5u);
  const char* const order[] = {"empty.bin", "exact.bin", "over.bin", "sub/dir/nested.bin", ""};
  const int percents[] = {0, 25, 50, 75, 100};
  for (size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(progressCalls[c].path, order[c]);
    EXPECT_EQ(progressCalls[c].percent, percents[c]);
  }
}

TEST_F(ExtractTest, ReplacesAnExistingFileWholly) {
  writeFile("exact.bin", std::string(70000, 'x'));
  ASSERT_EQ(extractPayload(nullptr, nullptr), kExtractSuccess);
  EXPECT_TRUE(readFile("exact.bin") == readFile(readManifest().at("exact.bin")));
}

TEST_F(ExtractTest, ReportsSixtyEightFilesInTruncatedPercents) {
  std::vector<std::string> names(68);
  std::vector<const char*> paths(68);
  std::vector<int32_t> counts(68, 0);  // empty files: only the order and the percents matter
  std::vector<const unsigned char* const*> data(68, nullptr);
  std::vector<const int32_t*> lengths(68, nullptr);
  for (int i = 0; i < 68; ++i) {
    names[i] = "f" + std::to_string(i);
    paths[i] = names[i].c_str();
  }
  const PayloadTables tables = {68, data.data(), lengths.data(), paths.data(), counts.data()};
  ASSERT_EQ(extractPayloadFrom(tables, defaultExtractIo(), &progressCalls, recordProgress), kExtractSuccess);
  ASSERT_EQ(progressCalls.size(), 69u);
  const int start[] = {0, 1, 2, 4, 5, 7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(progressCalls[i].percent, start[i]);
  EXPECT_EQ(progressCalls[67].percent, 98);
  EXPECT_EQ(progressCalls[67].path, "f67");
  EXPECT_EQ(progressCalls[68].path, "");
  EXPECT_EQ(progressCalls[68].percent, 100);
  for (int i = 1; i < 68; ++i) EXPECT_LE(progressCalls[i - 1].percent, progressCalls[i].percent);
  for (int i = 0; i < 68; ++i) EXPECT_EQ(fs::file_size(names[i]), 0u);
}

TEST_F(ExtractTest, EmptyPayloadReportsOnlyTheEnd) {
  const PayloadTables none = {0, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(extractPayloadFrom(none, defaultExtractIo(), &progressCalls, recordProgress), kExtractSuccess);
  EXPECT_EQ(removePayloadFrom(none, &progressCalls, recordProgress), kExtractSuccess);
  ASSERT_EQ(progressCalls.size(), 2u);
  for (const ProgressCall& call : progressCalls) {
    EXPECT_EQ(call.path, "");
    EXPECT_EQ(call.percent, 100);
  }
}

// --- failures -------------------------------------------------------------------

TEST_F(ExtractTest, NoWorkBufferTouchesNothing) {
  Faults faults;
  faults.failAllocation = true;
  EXPECT_EQ(extractPayloadFrom(payloadTables, faultyIo(&faults), &progressCalls, recordProgress),
            kExtractOutOfMemory);
  EXPECT_TRUE(progressCalls.empty());
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST_F(ExtractTest, CannotCreateWhenAFolderHoldsTheFilesName) {
  fs::create_directory("over.bin");
  EXPECT_EQ(extractPayload(&progressCalls, recordProgress), kExtractCannotCreate);
  EXPECT_TRUE(readFile("exact.bin") == readFile(readManifest().at("exact.bin")));  // earlier files complete
  EXPECT_FALSE(fs::exists("sub"));                                                  // later ones untouched
  EXPECT_EQ(progressCalls.back().path, "over.bin");                                 // no final report
}

TEST_F(ExtractTest, CannotCreateWhenAFileHoldsAFoldersName) {
  writeFile("sub", "a plain file");
  EXPECT_EQ(extractPayload(nullptr, nullptr), kExtractCannotCreate);
  EXPECT_EQ(readFile("sub"), "a plain file");
}

TEST_F(ExtractTest, ShortOrLostWritesEndInCodeTwo) {
  struct Case {
    const char* name;
    size_t bytesAccepted;
    bool failClose;
  } cases[] = {
      {"first write short", 100, false},
      {"second chunk short", 30000, false},  // the first chunk fits, the second does not
      {"everything written, close fails", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Faults faults;
    faults.failingPath = "over.bin";
    faults.bytesAccepted = c.bytesAccepted;
    faults.failClose = c.failClose;
    progressCalls.clear();
    EXPECT_EQ(extractPayloadFrom(payloadTables, faultyIo(&faults), &progressCalls, recordProgress),
              kExtractWriteIncomplete);
    EXPECT_EQ(progressCalls.back().path, "over.bin");
    EXPECT_FALSE(fs::exists("sub"));
    if (!c.failClose) {
      EXPECT_EQ(fs::file_size("over.bin"), c.bytesAccepted);  // holds what was written
    }
  }
}

#if !defined(_WIN32)
// A real full device: the file is created, the data cannot be stored.
TEST_F(ExtractTest, FullDeviceEndsInCodeTwo) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", "exact.bin");
  EXPECT_EQ(extractPayload(nullptr, nullptr), kExtractWriteIncomplete);
  EXPECT_FALSE(fs::exists("over.bin"));
}
#endif

TEST_F(ExtractTest, DamagedPayloadEndsInCodeFive) {
  const std::string content(1000, 'z');
  struct Case {
    const char* name;
    void (*damage)(OneChunkPayload* p);
  } cases[] = {
      {"a byte flipped", [](OneChunkPayload* p) { p->bytes[p->bytes.size() / 2] ^= 0xFF; }},
      {"truncated", [](OneChunkPayload* p) { p->lengths[0] -= 5; }},
      {"not zlib at all", [](OneChunkPayload* p) { std::memset(p->bytes.data(), 'A', p->bytes.size()); }},
      {"zero length", [](OneChunkPayload* p) { p->lengths[0] = 0; }},
      {"negative length", [](OneChunkPayload* p) { p->lengths[0] = -1; }},
      {"inflates past the buffer",
       [](OneChunkPayload* p) {
         p->bytes = deflated(std::string(kChunkCapacity + 1, 'q'));
         p->lengths[0] = static_cast<int32_t>(p->bytes.size());
       }},
      {"negative chunk count", [](OneChunkPayload* p) { p->counts[0] = -3; }},
      {"no chunk table", [](OneChunkPayload* p) { p->chunkData[0] = nullptr; }},
      {"no path", [](OneChunkPayload* p) { p->paths[0] = nullptr; }},
      {"negative file count", [](OneChunkPayload* p) { p->tables.fileCount = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneChunkPayload payload;
    payload.bytes = deflated(content);
    payload.lengths[0] = static_cast<int32_t>(payload.bytes.size());
    payload.seal();
    c.damage(&payload);
    payload.chunks[0] = payload.bytes.data();
    EXPECT_EQ(extractPayloadFrom(payload.tables, defaultExtractIo(), nullptr, nullptr), kExtractPayloadDamaged);
  }
  // The sound version of the same payload goes through.
  OneChunkPayload sound;
  sound.bytes = deflated(content);
  sound.lengths[0] = static_cast<int32_t>(sound.bytes.size());
  sound.seal();
  EXPECT_EQ(extractPayloadFrom(sound.tables, defaultExtractIo(), nullptr, nullptr), kExtractSuccess);
  EXPECT_EQ(readFile("damaged.bin"), content);
}

// --- rollback -------------------------------------------------------------------

TEST_F(ExtractTest, RollbackDeletesOnlyWhatThisRunWrote) {
  // Same-named files further down the list were there before: they stay.
  writeFile("over.bin", "kept");
  fs::create_directories("sub/dir");
  writeFile("sub/dir/nested.bin", "kept too");
  Faults faults;
  faults.failingPath = "exact.bin";
  faults.bytesAccepted = 10;
  ASSERT_EQ(extractPayloadFrom(payloadTables, faultyIo(&faults), nullptr, nullptr), kExtractWriteIncomplete);
  ASSERT_TRUE(fs::exists("exact.bin"));
  EXPECT_EQ(removePayloadFrom(payloadTables, &progressCalls, recordProgress), kExtractSuccess);
  EXPECT_FALSE(fs::exists("empty.bin"));
  EXPECT_FALSE(fs::exists("exact.bin"));  // the failing file goes too
  EXPECT_EQ(readFile("over.bin"), "kept");
  EXPECT_EQ(readFile("sub/dir/nested.bin"), "kept too");
  ASSERT_EQ(progressCalls.size(), 3u);
  EXPECT_EQ(progressCalls[1].path, "exact.bin");
  EXPECT_EQ(progressCalls[2].percent, 100);
}

TEST_F(ExtractTest, RollbackLeavesAFileThatCouldNotBeOpened) {
  fs::create_directory("over.bin");
  ASSERT_EQ(extractPayload(nullptr, nullptr), kExtractCannotCreate);
  EXPECT_EQ(removePayload(nullptr, nullptr), kExtractSuccess);
  EXPECT_FALSE(fs::exists("empty.bin"));
  EXPECT_FALSE(fs::exists("exact.bin"));
  EXPECT_TRUE(fs::is_directory("over.bin"));
}

TEST_F(ExtractTest, RollbackAfterSuccessDeletesEveryFileButNoFolder) {
  ASSERT_EQ(extractPayload(nullptr, nullptr), kExtractSuccess);
  fs::remove("exact.bin");  // gone already: rollback goes on past it
  EXPECT_EQ(removePayload(nullptr, nullptr), kExtractSuccess);
  for (const char* path : {"empty.bin", "exact.bin", "over.bin", "sub/dir/nested.bin"}) EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_directory("sub/dir"));
}

TEST_F(ExtractTest, RollbackOfTablesNeverExtractedDeletesNothing) {
  ASSERT_EQ(extractPayload(nullptr, nullptr), kExtractSuccess);
  const PayloadTables none = {0, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(extractPayloadFrom(none, defaultExtractIo(), nullptr, nullptr), kExtractSuccess);
  EXPECT_EQ(removePayload(nullptr, nullptr), kExtractSuccess);
  EXPECT_TRUE(fs::exists("exact.bin"));
}

// --- makeFolders -----------------------------------------------------------------

class MakeFoldersTest : public ScratchFolder {};

// Where "\" is no separator to the system, the folder it names keeps it in
// its name; makeFolders still splits there.
#if defined(_WIN32)
const char kBackslashFolder[] = "c/d";
const char kMixedFolder[] = "e/f/g";
#else
const char kBackslashFolder[] = "c\\d";
const char kMixedFolder[] = "e/f\\g";
#endif

TEST_F(MakeFoldersTest, CreatesTheFoldersOfAPath) {
  const std::string tooLong = std::string(1100, 'd') + "/file";
  struct Case {
    const char* name;
    const char* plainFile;  // made before the call, when not null
    const char* path;
    int result;
    std::vector<const char*> foldersAfter;
    std::vector<const char*> absentAfter;
  } cases[] = {
      {"empty path", nullptr, "", 1, {}, {}},
      {"bare file name", nullptr, "file.txt", 1, {}, {"file.txt"}},
      {"two levels", nullptr, "a/b/file.txt", 1, {"a", "a/b"}, {"a/b/file.txt"}},
      {"backslashes", nullptr, "c\\d\\file.txt", 1, {"c", kBackslashFolder}, {"c/d/file.txt"}},
      {"mixed separators", nullptr, "e/f\\g/file.txt", 1, {"e", kMixedFolder}, {}},
      {"trailing separator", nullptr, "h/i/", 1, {"h/i"}, {}},
      {"existing folder", nullptr, "a/b/again.txt", 1, {"a/b"}, {}},
      {"plain file where the last folder goes", "m", "m/file.txt", 1, {}, {}},
      {"plain file where a middle folder goes", "n", "n/o/file.txt", 0, {}, {"n/o"}},
      {"drive prefix", nullptr, "Q:/payload-test-drive/file.txt", 1, {}, {"Q:", "Q:/payload-test-drive"}},
      {"prefix longer than the work text", nullptr, tooLong.c_str(), 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.plainFile != nullptr) writeFile(c.plainFile, "file");
    EXPECT_EQ(makeFolders(c.path), c.result);
    for (const char* folder : c.foldersAfter) EXPECT_TRUE(fs::is_directory(folder)) << folder;
    for (const char* absent : c.absentAfter) EXPECT_FALSE(fs::exists(absent)) << absent;
    if (c.plainFile != nullptr) {
      EXPECT_TRUE(fs::is_regular_file(c.plainFile));
    }
  }
}

// A real full disk, when the harness provides one (a small file system that
// PAYLOAD_FULL_DISK names as a folder); elsewhere the test is skipped.
TEST_F(ExtractTest, FullDiskEndsInCodeTwoAndRollsBack) {
  const char* fullDisk = std::getenv("PAYLOAD_FULL_DISK");
  if (fullDisk == nullptr || fullDisk[0] == '\0') GTEST_SKIP() << "PAYLOAD_FULL_DISK is not set";
  fs::current_path(fullDisk);
  const int result = extractPayload(nullptr, nullptr);
  const int removed = removePayload(nullptr, nullptr);
  std::error_code error;
  const bool emptyAfter = fs::is_empty(fs::current_path(), error);
  fs::remove_all("sub", error);
  fs::current_path(scratch_);
  EXPECT_EQ(result, kExtractWriteIncomplete);
  EXPECT_EQ(removed, kExtractSuccess);
  EXPECT_FALSE(emptyAfter);  // the folders stay; the files went
}
