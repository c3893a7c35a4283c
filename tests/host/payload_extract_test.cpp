// Extraction, folder creation and rollback over the C runtime's files. The
// same source runs natively and under Wine; the fixture payload (files of 0,
// 30000, 30001, 100000 and 45000 bytes) is packed by the real packer and read by the
// engine's loader.
#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/chunk_inflate.h"
#include "common/fixed_names.h"
#include "payload/extract.h"
#include "tests/file_contents.h"
#include "tests/journal_lines.h"
#include "tests/payload_fixture.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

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

// The list of what the fixture packs: payload path TAB source path.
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
    scratch_ = fs::temp_directory_path() /
               (std::string("payload-test-") + info->test_suite_name() + "-" + info->name());
    fs::remove_all(scratch_, error);
    ASSERT_TRUE(fs::create_directories(scratch_, error)) << scratch_.string();
    fs::current_path(scratch_);
    progressCalls.clear();
  }
  void TearDown() override {
    // What a failed run left to undo; its records must not leak.
    if (journal_.records != nullptr)
      removePayloadFrom(&journal_, defaultExtractIo(), nullptr, nullptr);
    std::error_code error;
    fs::current_path(home_);
    fs::remove_all(scratch_, error);
  }
  fs::path home_, scratch_;
  ExtractJournal journal_{};
};

// --- fault injection through ExtractIo ---------------------------------------

struct Faults {
  std::string failingPath;   // the file whose writes or close go wrong
  size_t bytesAccepted = 0;  // what its writes store in total before they fall short
  bool failClose = false;
  bool failAllocation = false;
  size_t allocationsGranted = SIZE_MAX;  // allocations that succeed before the rest fail
  std::string openFails;                 // opening this path for writing fails
  std::string renameFails;               // renaming this path (away or back) fails
  std::string removeFails;               // deleting this file fails
  std::string link;                      // pathKind reports this path, and all below it, a link
  std::vector<std::string> changed;      // every path opened, renamed, deleted or made
  size_t written = 0;
  bool inFailingFile = false;
};

// Whether path is faults->link or lies beneath it.
bool atOrBelowLink(const Faults* faults, const std::string& path) {
  const std::string& link = faults->link;
  return !link.empty() && path.compare(0, link.size(), link) == 0 &&
         (path.size() == link.size() || path[link.size()] == '/');
}

Faults shortWrite(const char* path, size_t bytesAccepted) {
  Faults faults;
  faults.failingPath = path;
  faults.bytesAccepted = bytesAccepted;
  return faults;
}
Faults closeFails(const char* path) {
  Faults faults;
  faults.failingPath = path;
  faults.failClose = true;
  return faults;
}
Faults openFails(const char* path) {
  Faults faults;
  faults.openFails = path;
  return faults;
}
Faults renameFails(const char* path) {
  Faults faults;
  faults.renameFails = path;
  return faults;
}

const ExtractIo& real() { return defaultExtractIo(); }

void* faultyAllocate(size_t size, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  if (faults->failAllocation || faults->allocationsGranted == 0) return nullptr;
  --faults->allocationsGranted;
  return real().allocate(size, nullptr);
}
void faultyRelease(void* block, void*) { real().release(block, nullptr); }
void* faultyOpen(const char* path, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  faults->changed.push_back(path);
  if (faults->openFails == path) return nullptr;
  faults->inFailingFile = faults->failingPath == path;
  faults->written = 0;
  return real().openForWrite(path, nullptr);
}
size_t faultyWrite(void* file, const void* data, size_t size, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  if (faults->inFailingFile && !faults->failClose && faults->written + size > faults->bytesAccepted)
    size = faults->bytesAccepted - faults->written;
  const size_t stored = real().write(file, data, size, nullptr);
  faults->written += stored;
  return stored;
}
int faultyClose(void* file, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  const int result = real().close(file, nullptr);
  return faults->inFailingFile && faults->failClose ? 1 : result;
}
int faultyPathKind(const char* path, void* context) {
  if (atOrBelowLink(static_cast<Faults*>(context), path)) return kPathLink;
  return real().pathKind(path, nullptr);
}
int faultyRename(const char* from, const char* to, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  faults->changed.push_back(from);
  const std::string target = faults->renameFails;
  if (!target.empty() && (target == from || target == to)) return 1;
  return real().rename(from, to, nullptr);
}
int faultyRemoveFile(const char* path, void* context) {
  Faults* faults = static_cast<Faults*>(context);
  faults->changed.push_back(path);
  return faults->removeFails == path ? 1 : real().removeFile(path, nullptr);
}
int faultyMakeFolder(const char* path, void* context) {
  static_cast<Faults*>(context)->changed.push_back(path);
  return real().makeFolder(path, nullptr);
}
int faultyRemoveFolder(const char* path, void*) { return real().removeFolder(path, nullptr); }

ExtractIo faultyIo(Faults* faults) {
  ExtractIo io = real();
  io.allocate = faultyAllocate;
  io.release = faultyRelease;
  io.openForWrite = faultyOpen;
  io.write = faultyWrite;
  io.close = faultyClose;
  io.pathKind = faultyPathKind;
  io.rename = faultyRename;
  io.removeFile = faultyRemoveFile;
  io.makeFolder = faultyMakeFolder;
  io.removeFolder = faultyRemoveFolder;
  io.context = faults;
  return io;
}

// Everything below the current folder: relative path -> bytes, "<folder>",
// or "<link to TARGET>" (not followed).
std::map<std::string, std::string> folderContents() {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(fs::current_path())) {
    const std::string relative = fs::relative(entry.path(), fs::current_path()).generic_string();
    if (entry.is_symlink()) {
      contents[relative] = "<link to " + fs::read_symlink(entry.path()).generic_string() + ">";
    } else {
      contents[relative] = entry.is_directory() ? "<folder>" : readFile(entry.path());
    }
  }
  return contents;
}

std::string describe(const std::map<std::string, std::string>& contents) {
  std::string text;
  for (const auto& [path, bytes] : contents)
    text +=
        path + (bytes == "<folder>" ? "/" : " (" + std::to_string(bytes.size()) + " bytes)") + "\n";
  return text;
}

// Files and folders made before a run, as a user or an earlier installation left them.
struct Earlier {
  std::vector<const char*> folders;
  std::vector<std::pair<const char*, const char*>> files;  // path, content

  void make() const {
    for (const char* folder : folders) fs::create_directories(folder);
    for (const auto& [path, content] : files) writeFile(path, content);
  }
};

// The fixture's files as an earlier version of the product left them, the
// user's own file beside them.
const Earlier kEarlierInstallation = {{"sub/dir"},
                                      {{"empty.bin", "earlier empty.bin"},
                                       {"exact.bin", "earlier exact.bin"},
                                       {"over.bin", "earlier over.bin"},
                                       {"sub/dir/nested.bin", "earlier nested.bin"},
                                       {"qxuninst.exe", "earlier qxuninst.exe"},
                                       {"sub/notes.txt", "the user's own file"}}};

// --- hand-made tables for damaged payloads -----------------------------------

std::vector<unsigned char> deflated(const std::string& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::vector<unsigned char> out(size);
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(content.data()),
           static_cast<uLong>(content.size()));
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
  uint64_t sizes[1] = {0};
  PayloadTables tables;

  void seal() {
    chunks[0] = bytes.data();
    chunkData[0] = chunks;
    chunkLengths[0] = lengths;
    tables = {1, chunkData, chunkLengths, paths, counts, sizes};
  }
};

}  // namespace

// --- the fixture payload --------------------------------------------------------

TEST(PayloadTablesTest, EveryChunkInflatesAndTheChunksMakeTheSourceFile) {
  const std::map<std::string, std::string> sources = readManifest();
  ASSERT_EQ(sources.size(), static_cast<size_t>(fixturePayload().fileCount));
  const std::map<std::string, int32_t> expectedChunks = {{"empty.bin", 0},
                                                         {"exact.bin", 1},
                                                         {"over.bin", 2},
                                                         {"sub/dir/nested.bin", 4},
                                                         {"qxuninst.exe", 2}};
  std::vector<unsigned char> buffer(kPayloadChunkCapacity);
  for (int32_t i = 0; i < fixturePayload().fileCount; ++i) {
    const std::string path = fixturePayload().filePaths[i];
    SCOPED_TRACE(path);
    EXPECT_EQ(fixturePayload().chunkCounts[i], expectedChunks.at(path));
    std::string joined;
    for (int32_t k = 0; k < fixturePayload().chunkCounts[i]; ++k) {
      const unsigned char* chunk = fixturePayload().chunkData[i][k];
      EXPECT_EQ(chunk[0], 0x78);  // zlib stream, 32 KB window,
      EXPECT_EQ(chunk[1], 0x9C);  // default level
      uLongf produced = kPayloadChunkCapacity;
      ASSERT_EQ(uncompress(buffer.data(), &produced, chunk,
                           static_cast<uLong>(fixturePayload().chunkLengths[i][k])),
                Z_OK);
      EXPECT_EQ(produced, k + 1 < fixturePayload().chunkCounts[i] ? 30000u : produced);
      joined.append(reinterpret_cast<const char*>(buffer.data()), produced);
    }
    EXPECT_TRUE(joined == readFile(sources.at(path)));
    EXPECT_EQ(fixturePayload().fileSizes[i], joined.size());
  }
}

class ExtractTest : public ScratchFolder {};

TEST_F(ExtractTest, WritesEveryFileAsTheSourceAndReportsProgressBeforeEach) {
  const std::map<std::string, std::string> sources = readManifest();
  ASSERT_EQ(extractPayload(fixturePayload(), &journal_, &progressCalls, recordProgress),
            kExtractSuccess);
  for (const auto& [path, source] : sources) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), fs::file_size(source));
    EXPECT_TRUE(readFile(path) == readFile(source));
  }
  ASSERT_EQ(progressCalls.size(), 6u);
  const char* const order[] = {"empty.bin",          "exact.bin",    "over.bin",
                               "sub/dir/nested.bin", "qxuninst.exe", ""};
  const int percents[] = {0, 20, 40, 60, 80, 100};
  for (size_t c = 0; c < 6; ++c) {
    EXPECT_EQ(progressCalls[c].path, order[c]);
    EXPECT_EQ(progressCalls[c].percent, percents[c]);
  }
}

TEST_F(ExtractTest, ReplacesAnExistingFileWholly) {
  writeFile("exact.bin", std::string(70000, 'x'));
  ASSERT_EQ(extractPayload(fixturePayload(), &journal_, nullptr, nullptr), kExtractSuccess);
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
  std::vector<uint64_t> sizes(68, 0);
  const PayloadTables tables = {68,           data.data(),   lengths.data(),
                                paths.data(), counts.data(), sizes.data()};
  ASSERT_EQ(
      extractPayloadFrom(tables, defaultExtractIo(), &journal_, &progressCalls, recordProgress),
      kExtractSuccess);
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
  const PayloadTables none = {0, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(extractPayloadFrom(none, defaultExtractIo(), &journal_, &progressCalls, recordProgress),
            kExtractSuccess);
  EXPECT_EQ(removePayloadFrom(&journal_, defaultExtractIo(), &progressCalls, recordProgress),
            kExtractSuccess);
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
  EXPECT_EQ(extractPayloadFrom(fixturePayload(), faultyIo(&faults), &journal_, &progressCalls,
                               recordProgress),
            kExtractOutOfMemory);
  EXPECT_TRUE(progressCalls.empty());
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST_F(ExtractTest, NoMemoryForInflatingOrTheRecordsTouchesNothing) {
  // The work buffer comes first, then zlib's state, then the records of
  // the run: each failing alone ends the extraction before any file.
  for (size_t granted : {size_t{1}, size_t{2}}) {
    Faults faults;
    faults.allocationsGranted = granted;
    EXPECT_EQ(extractPayloadFrom(fixturePayload(), faultyIo(&faults), &journal_, &progressCalls,
                                 recordProgress),
              kExtractOutOfMemory)
        << granted;
    EXPECT_TRUE(progressCalls.empty()) << granted;
    EXPECT_TRUE(fs::is_empty(fs::current_path())) << granted;
  }
}

TEST_F(ExtractTest, CannotCreateWhenAFolderHoldsTheFilesName) {
  fs::create_directory("over.bin");
  EXPECT_EQ(extractPayload(fixturePayload(), &journal_, &progressCalls, recordProgress),
            kExtractCannotCreate);
  EXPECT_TRUE(readFile("exact.bin") ==
              readFile(readManifest().at("exact.bin")));  // earlier files complete
  EXPECT_FALSE(fs::exists("sub"));                        // later ones untouched
  EXPECT_EQ(progressCalls.back().path, "over.bin");       // no final report
}

TEST_F(ExtractTest, CannotCreateWhenAFileHoldsAFoldersName) {
  writeFile("sub", "a plain file");
  EXPECT_EQ(extractPayload(fixturePayload(), &journal_, nullptr, nullptr), kExtractCannotCreate);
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
    EXPECT_EQ(extractPayloadFrom(fixturePayload(), faultyIo(&faults), &journal_, &progressCalls,
                                 recordProgress),
              kExtractWriteIncomplete);
    EXPECT_EQ(progressCalls.back().path, "over.bin");
    EXPECT_FALSE(fs::exists("sub"));
    if (!c.failClose) {
      EXPECT_EQ(fs::file_size("over.bin"), c.bytesAccepted);  // holds what was written
    }
    removePayloadFrom(&journal_, defaultExtractIo(), nullptr, nullptr);
  }
}

#if !defined(_WIN32)
// The system itself refuses the data once the file is created. A file size
// limit stands in for a full disk here (a link to /dev/full is refused as a
// link before anything is written).
TEST_F(ExtractTest, RefusedWriteEndsInCodeTwo) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 1000;
  // Past the limit a write stores what fits and then fails, instead of the
  // signal ending the test.
  void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int result = extractPayload(fixturePayload(), &journal_, nullptr, nullptr);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  EXPECT_EQ(result, kExtractWriteIncomplete);
  EXPECT_EQ(fs::file_size("exact.bin"), 1000u);
  EXPECT_FALSE(fs::exists("over.bin"));
}
#endif

// Each case also names why: the chunk inflater's refusal, or none (0) when
// the damage lies in the tables or the sizes, so that a case cannot pass
// for a reason other than its own.
TEST_F(ExtractTest, DamagedPayloadEndsInCodeFive) {
  const std::string content(1000, 'z');
  const int32_t kInTheTables = 0;
  struct Case {
    const char* name;
    void (*damage)(OneChunkPayload* p);
    int32_t refusal;
  } cases[] = {
      {"a byte flipped", [](OneChunkPayload* p) { p->bytes[p->bytes.size() / 2] ^= 0xFF; },
       kChunkDamaged},
      {"check value flipped", [](OneChunkPayload* p) { p->bytes.back() ^= 0xFF; }, kChunkDamaged},
      {"truncated", [](OneChunkPayload* p) { p->lengths[0] -= 5; }, kChunkEndsEarly},
      // A chunk is one zlib stream and nothing else, as mksetup --test says.
      {"bytes after the stream",
       [](OneChunkPayload* p) {
         p->bytes.push_back(0);
         p->lengths[0] += 1;
       },
       kChunkTrailingData},
      {"not zlib at all",
       [](OneChunkPayload* p) { std::memset(p->bytes.data(), 'A', p->bytes.size()); },
       kChunkDamaged},
      {"preset dictionary", [](OneChunkPayload* p) { p->bytes[1] = 0xBB; }, kChunkNeedsDictionary},
      // An empty file has no chunks; a chunk always holds something.
      {"a stream of nothing for an empty file",
       [](OneChunkPayload* p) {
         p->bytes = deflated("");
         p->lengths[0] = static_cast<int32_t>(p->bytes.size());
         p->sizes[0] = 0;
       },
       kChunkEmpty},
      {"zero length", [](OneChunkPayload* p) { p->lengths[0] = 0; }, kInTheTables},
      {"negative length", [](OneChunkPayload* p) { p->lengths[0] = -1; }, kInTheTables},
      {"inflates past the buffer",
       [](OneChunkPayload* p) {
         p->bytes = deflated(std::string(kPayloadChunkCapacity + 1, 'q'));
         p->lengths[0] = static_cast<int32_t>(p->bytes.size());
         p->sizes[0] = kPayloadChunkCapacity + 1;
       },
       kChunkTooLarge},
      {"chunks give less than the file's size", [](OneChunkPayload* p) { p->sizes[0] += 1; },
       kInTheTables},
      {"chunks give more than the file's size", [](OneChunkPayload* p) { p->sizes[0] -= 1; },
       kInTheTables},
      {"no size table", [](OneChunkPayload* p) { p->tables.fileSizes = nullptr; }, kInTheTables},
      {"negative chunk count", [](OneChunkPayload* p) { p->counts[0] = -3; }, kInTheTables},
      {"no chunk table", [](OneChunkPayload* p) { p->chunkData[0] = nullptr; }, kInTheTables},
      {"no path", [](OneChunkPayload* p) { p->paths[0] = nullptr; }, kInTheTables},
      {"negative file count", [](OneChunkPayload* p) { p->tables.fileCount = -1; }, kInTheTables},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneChunkPayload payload;
    payload.bytes = deflated(content);
    payload.lengths[0] = static_cast<int32_t>(payload.bytes.size());
    payload.sizes[0] = content.size();
    payload.seal();
    c.damage(&payload);
    payload.chunks[0] = payload.bytes.data();
    EXPECT_EQ(extractPayloadFrom(payload.tables, defaultExtractIo(), &journal_, nullptr, nullptr),
              kExtractPayloadDamaged);
    EXPECT_EQ(journal_.chunkRefusal, c.refusal);
    removePayloadFrom(&journal_, defaultExtractIo(), nullptr, nullptr);  // before its tables go
  }
  // The sound version of the same payload goes through.
  OneChunkPayload sound;
  sound.bytes = deflated(content);
  sound.lengths[0] = static_cast<int32_t>(sound.bytes.size());
  sound.sizes[0] = content.size();
  sound.seal();
  EXPECT_EQ(extractPayloadFrom(sound.tables, defaultExtractIo(), &journal_, nullptr, nullptr),
            kExtractSuccess);
  EXPECT_EQ(readFile("damaged.bin"), content);
}

// --- rollback -------------------------------------------------------------------

// Whatever stood in the folder before, a failed run followed by rollback
// leaves it exactly so: earlier files hold their bytes again, the user's file
// is untouched, what the run created (files and folders) is gone, and no side
// file remains.
TEST_F(ExtractTest, RollbackLeavesTheFolderAsItFoundIt) {
  const Earlier nothing;
  const Earlier someOfThem = {{"sub"},
                              {{"exact.bin", "earlier exact.bin"}, {"sub/mine.txt", "user"}}};
  struct Case {
    const char* name;
    const Earlier& earlier;
    Faults faults;
    int result;
  } cases[] = {
      {"fresh folder, last file short", nothing, shortWrite("qxuninst.exe", 40000),
       kExtractWriteIncomplete},
      {"over an installation, last file short", kEarlierInstallation,
       shortWrite("qxuninst.exe", 40000), kExtractWriteIncomplete},
      {"over an installation, close of a middle file fails", kEarlierInstallation,
       closeFails("over.bin"), kExtractWriteIncomplete},
      {"over an installation, last file cannot be opened", kEarlierInstallation,
       openFails("qxuninst.exe"), kExtractCannotCreate},
      {"a locked earlier file cannot be set aside", kEarlierInstallation, renameFails("over.bin"),
       kExtractCannotCreate},
      {"some earlier files, folders partly there", someOfThem, closeFails("sub/dir/nested.bin"),
       kExtractWriteIncomplete},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(scratch_);
    const fs::path folder = scratch_ / (std::string("case") + std::to_string(&c - cases));
    fs::create_directory(folder);
    fs::current_path(folder);
    c.earlier.make();
    const std::map<std::string, std::string> before = folderContents();
    progressCalls.clear();
    EXPECT_EQ(
        extractPayloadFrom(fixturePayload(), faultyIo(&c.faults), &journal_, nullptr, nullptr),
        c.result);
    EXPECT_EQ(removePayloadFrom(&journal_, faultyIo(&c.faults), &progressCalls, recordProgress),
              kExtractSuccess);
    EXPECT_EQ(describe(folderContents()), describe(before));
    EXPECT_TRUE(folderContents() == before);
    EXPECT_EQ(journal_.records, nullptr);  // released
    // Last file first, the first one last, then the end.
    ASSERT_GE(progressCalls.size(), 2u);
    EXPECT_EQ(progressCalls[progressCalls.size() - 2].path, "empty.bin");
    EXPECT_EQ(progressCalls.back().path, "");
    EXPECT_EQ(progressCalls.back().percent, 100);
  }
}

// A file that cannot be deleted does not stop the rest from being undone,
// and an earlier file whose name is still taken keeps its bytes aside. The
// journal file stays for the next run, which finishes the rollback once the
// file can be deleted.
TEST_F(ExtractTest, RollbackGoesOnPastWhatItCannotUndo) {
  struct Case {
    const char* name;
    const char* undeletable;
    std::vector<std::pair<const char*, const char*>> filesAfter;  // path, content ("" source bytes)
  } cases[] = {
      {"a file this run created", "exact.bin", {{"exact.bin", ""}}},
      {"a file this run replaced",
       "over.bin",
       {{"over.bin", ""}, {"over.bin.~setup1", "earlier over.bin"}}},
  };
  const std::map<std::string, std::string> sources = readManifest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(scratch_);
    const fs::path folder = scratch_ / c.undeletable;
    fs::create_directory(folder);
    fs::current_path(folder);
    writeFile("over.bin", "earlier over.bin");
    writeFile("mine.txt", "user");
    Faults faults = shortWrite("sub/dir/nested.bin", 10);
    faults.removeFails = c.undeletable;
    ASSERT_EQ(extractPayloadFrom(fixturePayload(), faultyIo(&faults), &journal_, nullptr, nullptr),
              kExtractWriteIncomplete);
    EXPECT_EQ(removePayloadFrom(&journal_, faultyIo(&faults), nullptr, nullptr), 0);
    std::map<std::string, std::string> expected = {{"mine.txt", "user"}};
    if (std::string(c.undeletable) != "over.bin") expected["over.bin"] = "earlier over.bin";
    for (const auto& [path, content] : c.filesAfter)
      expected[path] = content[0] != '\0' ? content : readFile(sources.at(path));
    std::map<std::string, std::string> left = folderContents();
    EXPECT_EQ(left.erase(kJournalFileName), 1u);
    EXPECT_EQ(describe(left), describe(expected));
    EXPECT_TRUE(left == expected);

    EXPECT_EQ(repairInterruptedRun(fixturePayload().filePaths, fixturePayload().fileCount, nullptr,
                                   defaultExtractIo()),
              kExtractSuccess);
    const std::map<std::string, std::string> before = {{"mine.txt", "user"},
                                                       {"over.bin", "earlier over.bin"}};
    EXPECT_EQ(describe(folderContents()), describe(before));
    EXPECT_TRUE(folderContents() == before);
  }
}

#if defined(_WIN32)
// A device name "opens" but leaves no file: rollback has nothing to delete
// there (a delete would fail) and goes on to the files after it.
TEST_F(ExtractTest, RollbackGoesOnPastADeviceName) {
  const char* paths[] = {"nul.txt", "second.txt", "third.txt"};
  int32_t counts[] = {0, 0, 0};
  const unsigned char* const* data[] = {nullptr, nullptr, nullptr};
  const int32_t* lengths[] = {nullptr, nullptr, nullptr};
  const uint64_t sizes[] = {0, 0, 0};
  const PayloadTables tables = {3, data, lengths, paths, counts, sizes};
  Faults faults = openFails("third.txt");
  ASSERT_EQ(extractPayloadFrom(tables, faultyIo(&faults), &journal_, nullptr, nullptr),
            kExtractCannotCreate);
  ASSERT_TRUE(fs::exists("second.txt"));
  EXPECT_EQ(removePayloadFrom(&journal_, faultyIo(&faults), nullptr, nullptr), kExtractSuccess);
  EXPECT_FALSE(fs::exists("second.txt"));
}
#endif

TEST_F(ExtractTest, RollbackLeavesAFolderStandingWhereAFileGoes) {
  fs::create_directory("over.bin");
  writeFile("over.bin/mine.txt", "user");
  ASSERT_EQ(extractPayload(fixturePayload(), &journal_, nullptr, nullptr), kExtractCannotCreate);
  EXPECT_EQ(removePayload(&journal_, nullptr, nullptr), kExtractSuccess);
  const std::map<std::string, std::string> expected = {{"over.bin", "<folder>"},
                                                       {"over.bin/mine.txt", "user"}};
  EXPECT_EQ(describe(folderContents()), describe(expected));
}

// --- links ------------------------------------------------------------------------

// Where the io reports a link (the payload file itself, its folder, or a
// folder further in), extraction stops with code 1 as for a locked file:
// nothing there or below it is set aside, opened, made or deleted, and
// rollback puts the earlier installation back.
TEST_F(ExtractTest, ALinkIsNeitherSetAsideNorWrittenThrough) {
  const char* const links[] = {"over.bin", "sub", "sub/dir"};
  for (const char* const& link : links) {
    SCOPED_TRACE(link);
    fs::current_path(scratch_);
    const fs::path folder = scratch_ / (std::string("case") + std::to_string(&link - links));
    fs::create_directory(folder);
    fs::current_path(folder);
    kEarlierInstallation.make();
    const std::map<std::string, std::string> before = folderContents();
    Faults faults;
    faults.link = link;
    progressCalls.clear();
    EXPECT_EQ(extractPayloadFrom(fixturePayload(), faultyIo(&faults), &journal_, &progressCalls,
                                 recordProgress),
              kExtractCannotCreate);
    for (const std::string& path : faults.changed)
      EXPECT_FALSE(atOrBelowLink(&faults, path)) << path << " was changed through the link";
    // Still there under its own name, as it was; no side file next to it.
    std::map<std::string, std::string> after = folderContents();
    for (const auto& [path, content] : before) {
      if (atOrBelowLink(&faults, path)) {
        EXPECT_TRUE(after[path] == content) << path << " changed";
      }
    }
    EXPECT_FALSE(fs::exists(std::string(link) + ".~setup1"));
    EXPECT_EQ(removePayloadFrom(&journal_, faultyIo(&faults), nullptr, nullptr), kExtractSuccess);
    EXPECT_EQ(describe(folderContents()), describe(before));
    EXPECT_TRUE(folderContents() == before);
  }
}

#if !defined(_WIN32)
// The default io looks at real symbolic links: one to a file outside where a
// payload file goes, one to a folder outside where a payload folder goes,
// and one that points nowhere. Each ends extraction with code 1 and stays as
// it was; what it points at is neither changed nor made.
TEST_F(ExtractTest, TheDefaultIoRefusesSymbolicLinks) {
  struct Case {
    const char* name;
    const char* link;
    const char* target;  // relative to the installation folder
  } cases[] = {
      {"a link to a file", "over.bin", "../outside/over.bin"},
      {"a link to a folder", "sub", "../outside/sub"},
      {"a link to nothing", "over.bin", "../outside/none.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = scratch_ / std::to_string(&c - cases);
    fs::create_directories(root / "outside/sub/dir");
    writeFile(root / "outside/over.bin", "the user's own over.bin");
    writeFile(root / "outside/sub/dir/nested.bin", "the user's own nested.bin");
    fs::create_directory(root / "installed");
    fs::current_path(root / "installed");
    writeFile("exact.bin", "earlier exact.bin");
    fs::create_symlink(c.target, c.link);
    const std::map<std::string, std::string> before = folderContents();
    fs::current_path(root / "outside");
    const std::map<std::string, std::string> outside = folderContents();
    fs::current_path(root / "installed");
    EXPECT_EQ(extractPayload(fixturePayload(), &journal_, nullptr, nullptr), kExtractCannotCreate);
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(fs::read_symlink(c.link).generic_string(), c.target);
    EXPECT_EQ(removePayload(&journal_, nullptr, nullptr), kExtractSuccess);
    EXPECT_EQ(describe(folderContents()), describe(before));
    EXPECT_TRUE(folderContents() == before);
    fs::current_path(root / "outside");
    EXPECT_EQ(describe(folderContents()), describe(outside));
    EXPECT_TRUE(folderContents() == outside);
  }
}
#endif

// Success replaces the earlier files and keeps nothing of them; the journal
// is then empty, so a rollback has nothing to undo.
TEST_F(ExtractTest, SuccessOverAnEarlierInstallationLeavesNoSideFile) {
  kEarlierInstallation.make();
  ASSERT_EQ(extractPayload(fixturePayload(), &journal_, &progressCalls, recordProgress),
            kExtractSuccess);
  EXPECT_EQ(journal_.records, nullptr);
  EXPECT_EQ(removePayload(&journal_, nullptr, nullptr), kExtractSuccess);
  std::map<std::string, std::string> expected = {
      {"sub", "<folder>"}, {"sub/dir", "<folder>"}, {"sub/notes.txt", "the user's own file"}};
  for (const auto& [path, source] : readManifest()) expected[path] = readFile(source);
  EXPECT_EQ(describe(folderContents()), describe(expected));
  EXPECT_TRUE(folderContents() == expected);
}

// A side name is never a name on disk nor one the payload uses, in any case.
TEST_F(ExtractTest, SideNamesAvoidTheUsersAndThePayloadsNames) {
  const std::string content = "new a";
  std::vector<unsigned char> bytes = deflated(content);
  const unsigned char* chunks[] = {bytes.data()};
  const int32_t chunkLengths[] = {static_cast<int32_t>(bytes.size())};
  const char* paths[] = {"a.txt", "A.TXT.~SETUP1", "a.txt.~setup2/inner.txt"};
  const unsigned char* const* data[] = {chunks, chunks, chunks};
  const int32_t* lengths[] = {chunkLengths, chunkLengths, chunkLengths};
  int32_t counts[] = {1, 1, 1};
  const uint64_t sizes[] = {content.size(), content.size(), content.size()};
  const PayloadTables tables = {3, data, lengths, paths, counts, sizes};
  writeFile("a.txt", "earlier a");
  writeFile("a.txt.~setup3", "the user's file");
  Faults faults = openFails("a.txt.~setup2/inner.txt");
  ASSERT_EQ(extractPayloadFrom(tables, faultyIo(&faults), &journal_, nullptr, nullptr),
            kExtractCannotCreate);
  EXPECT_EQ(readFile("a.txt.~setup4"), "earlier a");
  EXPECT_EQ(readFile("a.txt.~setup3"), "the user's file");
  EXPECT_EQ(removePayloadFrom(&journal_, defaultExtractIo(), nullptr, nullptr), kExtractSuccess);
  const std::map<std::string, std::string> expected = {{"a.txt", "earlier a"},
                                                       {"a.txt.~setup3", "the user's file"}};
  EXPECT_EQ(describe(folderContents()), describe(expected));
}

// A hand-made table that names one file twice: the earlier file comes back,
// not the bytes of the first of the two steps.
TEST_F(ExtractTest, RollbackOfANameWrittenTwiceRestoresTheEarlierFile) {
  const char* paths[] = {"a.txt", "a.txt", "b.txt"};
  int32_t counts[] = {0, 0, 0};
  const unsigned char* const* data[] = {nullptr, nullptr, nullptr};
  const int32_t* lengths[] = {nullptr, nullptr, nullptr};
  const uint64_t sizes[] = {0, 0, 0};
  const PayloadTables tables = {3, data, lengths, paths, counts, sizes};
  writeFile("a.txt", "earlier a");
  Faults faults = openFails("b.txt");
  ASSERT_EQ(extractPayloadFrom(tables, faultyIo(&faults), &journal_, nullptr, nullptr),
            kExtractCannotCreate);
  EXPECT_EQ(removePayloadFrom(&journal_, defaultExtractIo(), nullptr, nullptr), kExtractSuccess);
  const std::map<std::string, std::string> expected = {{"a.txt", "earlier a"}};
  EXPECT_EQ(describe(folderContents()), describe(expected));
}

// --- a run cut short, as by a kill or a power loss --------------------------------

// An io that stops changing the disk after a number of operations, as a
// process that is killed does: from then on every write, rename, delete and
// folder call fails and changes nothing (a close still lets go of the file,
// as the system does for a process that ended). Reads and memory keep working.
struct Cut {
  size_t operationsLeft = SIZE_MAX;
  bool cut = false;
};

bool goesAhead(void* context) {
  Cut* at = static_cast<Cut*>(context);
  if (at->operationsLeft == 0) at->cut = true;
  if (at->cut) return false;
  --at->operationsLeft;
  return true;
}
void* cutOpen(const char* path, void* context) {
  return goesAhead(context) ? real().openForWrite(path, nullptr) : nullptr;
}
size_t cutWrite(void* file, const void* data, size_t size, void* context) {
  return goesAhead(context) ? real().write(file, data, size, nullptr) : 0;
}
int cutClose(void* file, void* context) {
  const bool ahead = goesAhead(context);
  return real().close(file, nullptr) != 0 || !ahead ? 1 : 0;
}
int cutRename(const char* from, const char* to, void* context) {
  return goesAhead(context) ? real().rename(from, to, nullptr) : 1;
}
int cutRemoveFile(const char* path, void* context) {
  return goesAhead(context) ? real().removeFile(path, nullptr) : 1;
}
int cutMakeFolder(const char* path, void* context) {
  return goesAhead(context) ? real().makeFolder(path, nullptr) : 1;
}
int cutRemoveFolder(const char* path, void* context) {
  return goesAhead(context) ? real().removeFolder(path, nullptr) : 1;
}
// The system keeps what a killed process wrote; only a power loss needs the
// flush to have reached the disk, which no test here can show. So the flush
// counts as an operation but costs no disk round trip.
int cutFlush(void*, void* context) { return goesAhead(context) ? 0 : 1; }

ExtractIo cutIo(Cut* cut) {
  ExtractIo io = real();
  io.openForWrite = cutOpen;
  io.write = cutWrite;
  io.close = cutClose;
  io.rename = cutRename;
  io.removeFile = cutRemoveFile;
  io.makeFolder = cutMakeFolder;
  io.removeFolder = cutRemoveFolder;
  io.flush = cutFlush;
  io.context = cut;
  return io;
}

// The runtime's io, as fast: a run that is never cut needs no flush either.
ExtractIo uncutIo() {
  ExtractIo io = real();
  io.flush = [](void*, void*) { return 0; };
  return io;
}

// What the folder holds after extraction over earlier ran to its end: the
// new installation.
std::map<std::string, std::string> installedOver(const fs::path& folder, const Earlier& earlier) {
  fs::create_directory(folder);
  fs::current_path(folder);
  earlier.make();
  ExtractJournal journal{};
  EXPECT_EQ(extractPayload(fixturePayload(), &journal, nullptr, nullptr), kExtractSuccess);
  return folderContents();
}

// The states a run can be cut in: an earlier installation with the user's
// files, some earlier files with folders partly there, and a fresh folder.
struct CutCase {
  const char* name;
  Earlier earlier;
};
const CutCase kCutCases[] = {
    {"over an installation", kEarlierInstallation},
    {"over some earlier files",
     {{"sub"}, {{"exact.bin", "earlier exact.bin"}, {"sub/mine.txt", "user"}}}},
    {"into a fresh folder", {}},
};
// Under Wine every file call is a round trip to the Wine server: there the
// Windows runtime's calls are checked over the first case, and the repair
// is not cut; natively, everything.
#if defined(_WIN32)
constexpr size_t kCutCasesRun = 1;
constexpr bool kCutTheRepair = false;
#else
constexpr size_t kCutCasesRun = sizeof kCutCases / sizeof kCutCases[0];
constexpr bool kCutTheRepair = true;
#endif

// Cuts the run after each of its operations in turn; the next run finds the
// folder as the cut left it and must end with exactly the new installation:
// no side file, nothing of the cut run but what the new run wrote.
TEST_F(ExtractTest, TheRunAfterACutRunInstallsCleanly) {
  for (const CutCase& c : kCutCases) {
    if (static_cast<size_t>(&c - kCutCases) >= kCutCasesRun) break;
    SCOPED_TRACE(c.name);
    const fs::path caseFolder = scratch_ / (std::string("cut-") + std::to_string(&c - kCutCases));
    fs::create_directory(caseFolder);
    const std::map<std::string, std::string> installed =
        installedOver(caseFolder / "whole", c.earlier);
    bool ranToTheEnd = false;
    for (size_t operations = 0; !ranToTheEnd && operations < 1000; ++operations) {
      SCOPED_TRACE("cut after " + std::to_string(operations) + " operations");
      const fs::path folder = caseFolder / std::to_string(operations);
      fs::create_directory(folder);
      fs::current_path(folder);
      c.earlier.make();
      Cut cut;
      cut.operationsLeft = operations;
      const int result =
          extractPayloadFrom(fixturePayload(), cutIo(&cut), &journal_, nullptr, nullptr);
      ranToTheEnd = !cut.cut;
      if (ranToTheEnd) {
        EXPECT_EQ(result, kExtractSuccess);
      }
      // A killed process undoes nothing; this only lets go of the records.
      removePayloadFrom(&journal_, cutIo(&cut), nullptr, nullptr);
      ASSERT_EQ(extractPayloadFrom(fixturePayload(), uncutIo(), &journal_, nullptr, nullptr),
                kExtractSuccess);
      const std::map<std::string, std::string> after = folderContents();
      EXPECT_EQ(describe(after), describe(installed));
      ASSERT_TRUE(after == installed);
    }
    EXPECT_TRUE(ranToTheEnd);
  }
}

// Whether the journal file in the current folder says that its run wrote
// every file.
bool journalSaysDone() { return readFile(kJournalFileName).find(" done\n") != std::string::npos; }

// Repair alone, as the uninstaller does it, after a run cut at each of its
// operations: the folder is exactly as before the run when the run had not
// written every file, and exactly the new installation when it had, with no
// side file and no journal left. The repair may itself be cut after any of
// its operations; the one after it still ends there.
TEST_F(ExtractTest, RepairAfterACutLeavesExactlyTheOldOrTheNewInstallation) {
  for (const CutCase& c : kCutCases) {
    if (static_cast<size_t>(&c - kCutCases) >= kCutCasesRun) break;
    SCOPED_TRACE(c.name);
    const fs::path caseFolder = scratch_ / (std::string("cut-") + std::to_string(&c - kCutCases));
    fs::create_directory(caseFolder);
    const std::map<std::string, std::string> installed =
        installedOver(caseFolder / "whole", c.earlier);
    int endedOld = 0;
    int endedNew = 0;
    bool ranToTheEnd = false;
    for (size_t operations = 0; !ranToTheEnd && operations < 1000; ++operations) {
      SCOPED_TRACE("run cut after " + std::to_string(operations) + " operations");
      const fs::path cutFolder = caseFolder / std::to_string(operations);
      fs::create_directory(cutFolder);
      fs::current_path(cutFolder);
      c.earlier.make();
      const std::map<std::string, std::string> before = folderContents();
      Cut cut;
      cut.operationsLeft = operations;
      extractPayloadFrom(fixturePayload(), cutIo(&cut), &journal_, nullptr, nullptr);
      removePayloadFrom(&journal_, cutIo(&cut), nullptr, nullptr);
      ranToTheEnd = !cut.cut;
      if (ranToTheEnd) break;
      const bool done = journalSaysDone();
      const std::map<std::string, std::string>& expected = done ? installed : before;
      (done ? endedNew : endedOld)++;
      // Only the first case cuts the repair too: the steps it undoes are the
      // same in the others.
      const size_t repairCuts = &c == kCutCases && kCutTheRepair ? 1000 : 0;
      bool repairRanToTheEnd = false;
      for (size_t repairOperations = 0; !repairRanToTheEnd; ++repairOperations) {
        SCOPED_TRACE("repair cut after " + std::to_string(repairOperations) + " operations");
        const fs::path folder = caseFolder / (std::to_string(operations) + "-repaired-" +
                                              std::to_string(repairOperations));
        fs::copy(cutFolder, folder, fs::copy_options::recursive);
        fs::current_path(folder);
        Cut repairCut;
        repairCut.operationsLeft = repairOperations < repairCuts ? repairOperations : SIZE_MAX;
        const int cutResult = repairInterruptedRun(
            fixturePayload().filePaths, fixturePayload().fileCount, nullptr, cutIo(&repairCut));
        repairRanToTheEnd = !repairCut.cut;
        if (repairRanToTheEnd) {
          EXPECT_EQ(cutResult, kExtractSuccess);
        } else {
          EXPECT_EQ(repairInterruptedRun(fixturePayload().filePaths, fixturePayload().fileCount,
                                         nullptr, uncutIo()),
                    kExtractSuccess);
        }
        const std::map<std::string, std::string> after = folderContents();
        EXPECT_EQ(describe(after), describe(expected)) << (done ? "new" : "old");
        ASSERT_TRUE(after == expected);
        fs::current_path(caseFolder);
        fs::remove_all(folder);
      }
    }
    EXPECT_TRUE(ranToTheEnd);
    // Both ends were reached: cuts before the journal said "done", and after.
    EXPECT_GT(endedOld, 0);
    EXPECT_GT(endedNew, 0);
  }
}

// --- the journal file as untrusted input -------------------------------------

// Whatever another program, a damaged disk or a cut run left under the
// journal's name, repair acts only on well-formed lines that name this
// payload's own paths (and their side names), and nothing else is touched.
TEST_F(ExtractTest, RepairTrustsOnlyWellFormedLinesAboutThisPayload) {
  const std::string longPath(2000, 'l');
  std::string manyOthers = kJournalHeaderLine;
  for (int i = 0; i < 20000; ++i) manyOthers += journalLine("step 0 0 other" + std::to_string(i));
  manyOthers += journalLine("step 0 1 exact.bin");
  std::string withNul = journalLine("step 0 1 exact.bin");
  withNul.insert(withNul.find("exact"), 1, '\0');
  std::string wrongSum = journalLine("step 0 1 exact.bin");
  wrongSum[0] = wrongSum[0] == '0' ? '1' : '0';
  using Files = std::vector<std::pair<const char*, const char*>>;
  const Files setAside = {{"exact.bin", "new, cut short"}, {"exact.bin.~setup1", "earlier exact"}};
  const Files twoSetAside = {{"exact.bin", "new, cut short"},
                             {"exact.bin.~setup1", "earlier exact"},
                             {"over.bin", "new over"},
                             {"over.bin.~setup1", "earlier over"}};
  const std::map<std::string, std::string> restored = {{"exact.bin", "earlier exact"}};
  const std::map<std::string, std::string> asSetAside = {{"exact.bin", "new, cut short"},
                                                         {"exact.bin.~setup1", "earlier exact"}};
  struct Case {
    const char* name;
    std::string journal;  // "<folder>": a folder of that name
    Files files;
    int result;
    std::map<std::string, std::string> after;  // beside the journal
    bool journalStays;
  } cases[] = {
      {"another program's file", "hello, world\n", setAside, kExtractCannotCreate, asSetAside,
       true},
      {"a folder of that name", "<folder>", setAside, kExtractCannotCreate, asSetAside, true},
      {"empty: the run changed nothing yet", "", setAside, kExtractSuccess, asSetAside, false},
      {"its first line cut", "~qxsetup jour", setAside, kExtractSuccess, asSetAside, false},
      {"a set-aside file gets its name back",
       kJournalHeaderLine + journalLine("step 0 1 exact.bin"), setAside, kExtractSuccess, restored,
       false},
      {"a damaged line, and what follows it, is not acted on",
       kJournalHeaderLine + wrongSum + journalLine("step 0 1 over.bin"),
       twoSetAside,
       kExtractSuccess,
       {{"exact.bin", "new, cut short"},
        {"exact.bin.~setup1", "earlier exact"},
        {"over.bin", "new over"},
        {"over.bin.~setup1", "earlier over"}},
       false},
      {"a cut last line is not acted on",
       kJournalHeaderLine + journalLine("step 0 1 exact.bin") +
           journalLine("step 0 1 over.bin").substr(0, 20),
       twoSetAside,
       kExtractSuccess,
       {{"exact.bin", "earlier exact"},
        {"over.bin", "new over"},
        {"over.bin.~setup1", "earlier over"}},
       false},
      {"names that are not this payload's",
       kJournalHeaderLine + journalLine("step 0 1 ../outside.txt") +
           journalLine("step 0 0 ../outside.txt") + journalLine("step 0 1 mine.txt") +
           journalLine("step 0 0 mine.txt") + journalLine("step 0 0 sub/../mine.txt") +
           journalLine("step 0 1 EXACT.BIN") + journalLine("gone 1 mine.txt"),
       {{"mine.txt", "user"}, {"mine.txt.~setup1", "user's other"}},
       kExtractSuccess,
       {{"mine.txt", "user"}, {"mine.txt.~setup1", "user's other"}},
       false},
      {"a side number out of range",
       kJournalHeaderLine + journalLine("step 0 1000 exact.bin"),
       {{"exact.bin", "new"}, {"exact.bin.~setup1000", "earlier"}},
       kExtractSuccess,
       {{"exact.bin", "new"}, {"exact.bin.~setup1000", "earlier"}},
       false},
      {"folders said to start where no separator is",
       kJournalHeaderLine + journalLine("step 2 0 sub/dir/nested.bin"),
       {{"sub/dir/nested.bin", "new"}},
       kExtractSuccess,
       {{"sub", "<folder>"}, {"sub/dir", "<folder>"}, {"sub/dir/nested.bin", "new"}},
       false},
      {"a created file goes, and the folders its run made",
       kJournalHeaderLine + journalLine("step 3 0 sub/dir/nested.bin"),
       {{"sub/dir/nested.bin", "new"}},
       kExtractSuccess,
       {},
       false},
      {"a folder its run made that holds the user's file stays",
       kJournalHeaderLine + journalLine("step 3 0 sub/dir/nested.bin"),
       {{"sub/dir/nested.bin", "new"}, {"sub/mine.txt", "user"}},
       kExtractSuccess,
       {{"sub", "<folder>"}, {"sub/mine.txt", "user"}},
       false},
      {"a completed run keeps its files and loses its side files",
       kJournalHeaderLine + journalLine("step 0 1 exact.bin") + journalLine("step 0 1 over.bin") +
           journalLine("done"),
       twoSetAside,
       kExtractSuccess,
       {{"exact.bin", "new, cut short"}, {"over.bin", "new over"}},
       false},
      {"an earlier run's side file goes in any case",
       kJournalHeaderLine + journalLine("gone 2 exact.bin"),
       {{"exact.bin", "new"}, {"exact.bin.~setup2", "older"}},
       kExtractSuccess,
       {{"exact.bin", "new"}},
       false},
      {"a NUL in a path", kJournalHeaderLine + withNul, setAside, kExtractSuccess, asSetAside,
       false},
      {"an overlong line", kJournalHeaderLine + journalLine("step 0 1 " + longPath), setAside,
       kExtractSuccess, asSetAside, false},
      {"nothing after done is read",
       kJournalHeaderLine + journalLine("done") + journalLine("step 0 1 exact.bin"), setAside,
       kExtractSuccess, asSetAside, false},
      {"a bounded number of lines is read", manyOthers, setAside, kExtractSuccess, asSetAside,
       false},
      {"a folder where the earlier file goes back",
       kJournalHeaderLine + journalLine("step 0 1 exact.bin"),
       {{"exact.bin/mine.txt", "user"}, {"exact.bin.~setup1", "earlier exact"}},
       kExtractCannotCreate,
       {{"exact.bin", "<folder>"},
        {"exact.bin/mine.txt", "user"},
        {"exact.bin.~setup1", "earlier exact"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(scratch_);
    const fs::path folder = scratch_ / ("journal-" + std::to_string(&c - cases));
    fs::create_directory(folder);
    // Beside the folder, where "../" would lead.
    writeFile(scratch_ / "outside.txt", "outside");
    writeFile(scratch_ / "outside.txt.~setup1", "outside too");
    fs::current_path(folder);
    for (const auto& [path, content] : c.files) {
      fs::create_directories(fs::path(path).parent_path().empty() ? "."
                                                                  : fs::path(path).parent_path());
      writeFile(path, content);
    }
    if (c.journal == "<folder>") {
      fs::create_directory(kJournalFileName);
    } else {
      writeFile(kJournalFileName, c.journal);
    }
    const std::map<std::string, std::string> withJournal = folderContents();
    EXPECT_EQ(repairInterruptedRun(fixturePayload().filePaths, fixturePayload().fileCount, nullptr,
                                   defaultExtractIo()),
              c.result);
    std::map<std::string, std::string> after = folderContents();
    if (c.journalStays) {
      EXPECT_TRUE(after == withJournal);  // nothing at all changed
      after.erase(kJournalFileName);
    } else {
      EXPECT_FALSE(fs::exists(kJournalFileName));
    }
    EXPECT_EQ(describe(after), describe(c.after));
    EXPECT_TRUE(after == c.after);
    EXPECT_EQ(readFile(scratch_ / "outside.txt"), "outside");
    EXPECT_EQ(readFile(scratch_ / "outside.txt.~setup1"), "outside too");
  }
}

// Something else under the journal's name stops setup before it touches
// anything: it is no journal of a run to repair, and no place for one.
TEST_F(ExtractTest, AForeignFileUnderTheJournalsNameStopsSetupUntouched) {
  kEarlierInstallation.make();
  writeFile(kJournalFileName, "another program's notes\n");
  const std::map<std::string, std::string> before = folderContents();
  EXPECT_EQ(extractPayload(fixturePayload(), &journal_, nullptr, nullptr), kExtractCannotCreate);
  EXPECT_EQ(removePayload(&journal_, nullptr, nullptr), kExtractSuccess);
  EXPECT_EQ(describe(folderContents()), describe(before));
  EXPECT_TRUE(folderContents() == before);
}

#if defined(_WIN32)
// A run holds its journal without sharing: a second setup started on the
// same folder meanwhile cannot read it, and stops untouched rather than undo
// the run that is still going.
TEST_F(ExtractTest, ASecondRunWhileTheFirstHoldsItsJournalStopsUntouched) {
  kEarlierInstallation.make();
  const ExtractIo& io = defaultExtractIo();
  void* held = io.openForWrite(kJournalFileName, nullptr);
  ASSERT_NE(held, nullptr);
  const std::string firstRun = kJournalHeaderLine + journalLine("step 0 1 exact.bin");
  ASSERT_EQ(io.write(held, firstRun.data(), firstRun.size(), nullptr), firstRun.size());
  writeFile("exact.bin.~setup1", "the first run set this aside");
  std::map<std::string, std::string> before = folderContents();
  before[kJournalFileName] = firstRun;  // unreadable while it is held
  EXPECT_EQ(extractPayload(fixturePayload(), &journal_, nullptr, nullptr), kExtractCannotCreate);
  EXPECT_EQ(removePayload(&journal_, nullptr, nullptr), kExtractSuccess);
  EXPECT_EQ(
      repairInterruptedRun(fixturePayload().filePaths, fixturePayload().fileCount, nullptr, io),
      kExtractCannotCreate);
  EXPECT_EQ(io.close(held, nullptr), 0);
  EXPECT_EQ(describe(folderContents()), describe(before));
  EXPECT_TRUE(folderContents() == before);
}
#endif

// The uninstaller repairs while it runs from the folder: a file set aside
// for its own name is deleted rather than put back over it, and a file of
// its name that the cut run created is not deleted under it.
TEST_F(ExtractTest, RepairKeepsTheRunningProgramsOwnFile) {
  const char* paths[] = {"a.txt", "run.exe", "b.txt", "fresh.exe"};
  int32_t counts[] = {0, 0, 0, 0};
  const unsigned char* const* data[] = {nullptr, nullptr, nullptr, nullptr};
  const int32_t* lengths[] = {nullptr, nullptr, nullptr, nullptr};
  const uint64_t sizes[] = {0, 0, 0, 0};
  const PayloadTables tables = {4, data, lengths, paths, counts, sizes};
  struct Case {
    const char* running;
    std::map<std::string, std::string> after;
  } cases[] = {
      {"run.exe", {{"a.txt", "earlier a"}, {"run.exe", ""}, {"b.txt", "earlier b"}}},
      {"fresh.exe",
       {{"a.txt", "earlier a"},
        {"run.exe", "earlier run"},
        {"b.txt", "earlier b"},
        {"fresh.exe", ""}}},
      {nullptr, {{"a.txt", "earlier a"}, {"run.exe", "earlier run"}, {"b.txt", "earlier b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running != nullptr ? c.running : "no running program");
    fs::current_path(scratch_);
    const fs::path folder = scratch_ / (std::string("running-") + std::to_string(&c - cases));
    fs::create_directory(folder);
    fs::current_path(folder);
    writeFile("a.txt", "earlier a");
    writeFile("run.exe", "earlier run");
    writeFile("b.txt", "earlier b");
    // The run is cut at its last file, before "done": it wrote the first three.
    Faults faults = openFails("fresh.exe");
    ASSERT_EQ(extractPayloadFrom(tables, faultyIo(&faults), &journal_, nullptr, nullptr),
              kExtractCannotCreate);
    Cut killed;
    killed.operationsLeft = 0;
    removePayloadFrom(&journal_, cutIo(&killed), nullptr, nullptr);  // lets go of the records only
    writeFile("fresh.exe", "");  // as if its open had gone through
    EXPECT_EQ(repairInterruptedRun(paths, 4, c.running, defaultExtractIo()), kExtractSuccess);
    EXPECT_EQ(describe(folderContents()), describe(c.after));
    EXPECT_TRUE(folderContents() == c.after);
  }
}

// A side file that cannot be deleted (a program still runs from it) keeps the
// journal after a successful run; the next runs carry it on until it can go.
TEST_F(ExtractTest, ASideFileThatCannotBeDeletedIsDeletedByALaterRun) {
  kEarlierInstallation.make();
  Faults faults;
  faults.removeFails = "over.bin.~setup1";
  ASSERT_EQ(extractPayloadFrom(fixturePayload(), faultyIo(&faults), &journal_, nullptr, nullptr),
            kExtractSuccess);
  EXPECT_EQ(readFile("over.bin.~setup1"), "earlier over.bin");
  EXPECT_TRUE(fs::exists(kJournalFileName));
  // Still held: a second run installs all the same, and keeps it named.
  ASSERT_EQ(extractPayloadFrom(fixturePayload(), faultyIo(&faults), &journal_, nullptr, nullptr),
            kExtractSuccess);
  EXPECT_EQ(readFile("over.bin.~setup1"), "earlier over.bin");
  EXPECT_FALSE(fs::exists("over.bin.~setup2"));  // the second run's side file went
  EXPECT_TRUE(fs::exists(kJournalFileName));
  // Released: the next run deletes it and leaves no journal.
  ASSERT_EQ(extractPayload(fixturePayload(), &journal_, nullptr, nullptr), kExtractSuccess);
  std::map<std::string, std::string> expected = {
      {"sub", "<folder>"}, {"sub/dir", "<folder>"}, {"sub/notes.txt", "the user's own file"}};
  for (const auto& [path, source] : readManifest()) expected[path] = readFile(source);
  EXPECT_EQ(describe(folderContents()), describe(expected));
  EXPECT_TRUE(folderContents() == expected);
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
      {"drive prefix",
       nullptr,
       "Q:/payload-test-drive/file.txt",
       1,
       {},
       {"Q:", "Q:/payload-test-drive"}},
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
  // A folder of its own: the runtime does not list a drive's root.
  const fs::path folder = fs::path(fullDisk) / "run";
  ASSERT_TRUE(fs::create_directory(folder));
  fs::current_path(folder);
  const int result = extractPayload(fixturePayload(), &journal_, nullptr, nullptr);
  const int removed = removePayload(&journal_, nullptr, nullptr);
  const std::map<std::string, std::string> left = folderContents();
  fs::current_path(scratch_);
  std::error_code error;
  fs::remove_all(folder, error);
  EXPECT_EQ(result, kExtractWriteIncomplete);
  EXPECT_EQ(removed, kExtractSuccess);
  EXPECT_EQ(describe(left), "");  // the files and the folders it made went
}
