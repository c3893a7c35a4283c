// Both compression methods end to end, natively: files packed by mksetup's
// own writer into an engine, checked by its reader (--test), loaded by the
// engine's loader and written by the engine's extraction. And what a
// damaged LZMA stream does: the damaged result, and a rollback that leaves
// the folder as it was. And the decoder at the stream's end, where it reads
// ahead into the bytes that follow.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/payload_image.h"
#include "common/solid_decoder.h"
#include "payload/extract.h"
#include "payload/payload_loader.h"
#include "tests/file_contents.h"
#include "tests/host/setup_image_fixture.h"
#include "tools/pack_writer.h"
#include "tools/setup_image_reader.h"

namespace fs = std::filesystem;
using setup_image_fixture::Bytes;

namespace {

struct InputFile {
  std::string path;
  std::string content;
  int filtered = -1;  // with LZMA, whether its pieces go through the x86 filter (-1: either)
};

// Calls and jumps in every form the filter knows, and bytes around them.
std::string denseCalls(size_t size) {
  std::string out = noise(size, 77);
  for (size_t at = 0; at + 5 < size; at += 7) {
    out[at] = static_cast<char>(at % 2 == 0 ? 0xE8 : 0xE9);
    out[at + 4] = static_cast<char>(at % 3 == 0 ? 0x00 : 0xFF);
  }
  return out;
}

// The payload's files as mksetup packs them into the fixture's fake engine.
// Returns the whole executable, or "" with a test failure.
Bytes packed(const std::vector<InputFile>& files, bool lzma) {
  std::vector<std::vector<unsigned char>> contents;
  contents.reserve(files.size());
  std::vector<PackSource> sources(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    contents.emplace_back(files[i].content.begin(), files[i].content.end());
    sources[i].payloadPath = files[i].path;
    sources[i].sourcePath = files[i].path;
    sources[i].bytes = &contents[i];
    sources[i].size = contents[i].size();
  }
  const Bytes engine = setup_image_fixture::fakeEngine();
  PeAppendPlan plan;
  std::string error;
  if (!planPayloadSection(engine, "engine", &plan, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  PackOptions options;
  options.lzma = lzma;
  options.lzmaDictionary = 1 << 20;
  FILE* out = std::tmpfile();
  PackTotals totals;
  const int wrote = writeSetupImage(engine, plan, setup_image_fixture::kProduct, sources, options,
                                    out, "setup.exe", &totals, &error);
  Bytes exe;
  if (wrote) {
    std::rewind(out);
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, out)) > 0)
      exe.insert(exe.end(), block, block + got);
  } else {
    ADD_FAILURE() << error;
  }
  std::fclose(out);
  return exe;
}

// The payload section of a packed executable, as the engine's image maps it.
Bytes sectionOf(const Bytes& exe) {
  PeSection section{};
  if (findPeSection(exe.data(), exe.size(), kPayloadSectionName, &section) != 1) return {};
  return Bytes(exe.begin() + section.rawOffset,
               exe.begin() + section.rawOffset + section.virtualSize);
}

void* allocateBlock(size_t size, void*) { return std::malloc(size); }
void releaseBlock(void* block, void*) { std::free(block); }

// What mksetup --test says of an executable: "" when it passes, else the message.
std::string testVerdict(const Bytes& exe) {
  char* text = nullptr;
  size_t length = 0;
  FILE* err = open_memstream(&text, &length);
  FILE* out = std::fopen("/dev/null", "w");
  const int result = testSetupImage(exe.data(), exe.size(), "setup.exe", out, err);
  std::fclose(out);
  std::fclose(err);
  std::string verdict = result == 0 ? "" : std::string(text, length);
  if (result != 0 && verdict.empty()) verdict = "failed without a message";
  std::free(text);
  return verdict;
}

// A fresh folder made the current directory for each test, removed after.
class SolidPayload : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = fs::temp_directory_path() / (std::string("solid-payload-") + info->name());
    std::error_code error;
    fs::remove_all(scratch_, error);
    fs::create_directories(scratch_);
    fs::current_path(scratch_);
  }
  void TearDown() override {
    if (journal_.records != nullptr)
      removePayloadFrom(&journal_, defaultExtractIo(), nullptr, nullptr);
    if (loaded_.block != nullptr) std::free(loaded_.block);
    std::error_code error;
    fs::current_path(home_);
    fs::remove_all(scratch_, error);
  }
  // Loads section with the engine's loader into loaded_; returns the reason
  // it is refused, or "".
  std::string load(const Bytes& section) {
    if (loaded_.block != nullptr) std::free(loaded_.block);
    loaded_ = LoadedPayload{};
    const char* reason = nullptr;
    const int result = loadPayloadSection(section.data(), section.size(), allocateBlock, nullptr,
                                          &loaded_, &reason, releaseBlock);
    if (result == kPayloadLoaded) return "";
    return reason != nullptr ? reason : "not loaded";
  }
  // Extracts into a fresh subfolder name (made the current one).
  int extractInto(const std::string& name, const ExtractIo& io = defaultExtractIo()) {
    fs::current_path(scratch_);
    fs::create_directories(name);
    fs::current_path(name);
    return extractPayloadFrom(loaded_.tables, io, &journal_, nullptr, nullptr);
  }

  fs::path home_, scratch_;
  LoadedPayload loaded_{};
  ExtractJournal journal_{};
};

struct RoundTrip {
  const char* what;
  std::vector<InputFile> files;
};

TEST_F(SolidPayload, BothMethodsRoundTripAwkwardInputs) {
  const std::string pe = readFile(X86_SAMPLE_PE);
  ASSERT_GT(pe.size(), 100000u);
  const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < 70000; ++i) t += "line " + std::to_string(i * 7919 % 1000) + "\n";
    return t;
  }();
  const RoundTrip cases[] = {
      {"an empty file", {{"bin/main.exe", ""}}},
      {"one byte", {{"bin/main.exe", "x"}}},
      {"exactly one piece", {{"bin/main.exe", noise(30000, 1)}}},
      {"one byte past a piece", {{"bin/main.exe", noise(30001, 2), 1}, {"b.dat", text, 0}}},
      {"a real PE, named as one and found by its header",
       {{"bin/main.exe", pe, 1},
        {"lib/copy.bin", pe.substr(0, pe.size() - 1), 1},
        {"lib/LOUD.DLL", text, 1},
        {"lib/mz.bin", "MZ" + text, 0}}},
      {"random data", {{"bin/main.exe", noise(100000, 3)}}},
      {"calls everywhere, and operands cut by a piece's end",
       {{"bin/main.exe", denseCalls(95003)}, {"x.dll", denseCalls(29999)}}},
      {"identical files, empty ones among them",
       {{"a.txt", text},
        {"bin/main.exe", noise(30000, 4)},
        {"e1.dat", ""},
        {"sub/a-again.txt", text},
        {"e2.dat", ""},
        {"bin/main-again.exe", noise(30000, 4)},
        {"sub/deeper/a-third.txt", text},
        {"nearly-a.txt", text.substr(0, text.size() - 1) + "!"}}},
  };
  for (const RoundTrip& c : cases) {
    for (const bool lzma : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (lzma ? ", LZMA" : ", zlib"));
      const Bytes exe = packed(c.files, lzma);
      ASSERT_FALSE(exe.empty());
      EXPECT_EQ(testVerdict(exe), "");
      const Bytes section = sectionOf(exe);
      PayloadImageView view;
      ASSERT_EQ(parsePayloadImage(section.data(), section.size(), &view), nullptr);
      EXPECT_EQ(view.method, lzma ? kPayloadMethodLzma : kPayloadMethodZlib);
      ASSERT_EQ(load(section), "");
      ASSERT_EQ(loaded_.tables.solid != nullptr, lzma);
      const std::string folder = std::string(lzma ? "lzma-" : "zlib-") + std::to_string(&c - cases);
      ASSERT_EQ(extractInto(folder), kExtractSuccess);
      std::map<std::string, uint32_t> firstPieceOf;
      for (uint32_t i = 0; i < view.fileCount; ++i) {
        const InputFile& file = c.files[i];
        SCOPED_TRACE(file.path);
        EXPECT_TRUE(readFile(file.path) == file.content);
        EXPECT_EQ(fs::file_size(file.path), file.content.size());
        // The same bytes are stored once: a later copy names the first
        // one's pieces.
        const PayloadFileView entry = payloadFile(view, i);
        for (uint32_t k = 0; lzma && file.filtered >= 0 && k < entry.chunkCount; ++k)
          EXPECT_EQ(payloadPiece(view, entry.firstChunk + k).flags,
                    static_cast<uint32_t>(file.filtered));
        if (lzma && !file.content.empty()) {
          auto [at, first] = firstPieceOf.emplace(file.content, entry.firstChunk);
          EXPECT_EQ(entry.firstChunk, at->second) << (first ? "first" : "repeat");
        }
      }
    }
  }
}

// An LZMA section rebuilt from a packed one, so that its stream and tables
// can be damaged separately: the stream bytes, the files and the pieces.
struct SolidParts {
  Bytes stream;
  std::vector<PayloadImageFile> files;
  std::vector<PayloadImageChunk> pieces;
  uint32_t dictionarySize = 0, properties = 0;

  Bytes section() const {
    Bytes bytes(kPayloadHeaderSize, 0);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    Bytes tables;
    unsigned char header[kPayloadHeaderSize];
    std::string error;
    PayloadMethodFields method;
    method.method = kPayloadMethodLzma;
    method.dictionarySize = dictionarySize;
    method.properties = properties;
    EXPECT_EQ(encodePayloadTables(
                  setup_image_fixture::kProduct, files, pieces, static_cast<uint32_t>(bytes.size()),
                  0, crc32Update(0, stream.data(), stream.size()), &tables, header, &error, method),
              1)
        << error;
    std::memcpy(bytes.data(), header, sizeof header);
    bytes.insert(bytes.end(), tables.begin(), tables.end());
    return bytes;
  }
};

SolidParts partsOf(const Bytes& section) {
  SolidParts parts;
  PayloadImageView view;
  EXPECT_EQ(parsePayloadImage(section.data(), section.size(), &view), nullptr);
  parts.stream.assign(payloadSolidStream(view),
                      payloadSolidStream(view) + payloadSolidStreamSize(view));
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    parts.files.push_back({file.path, file.size, file.firstChunk, file.chunkCount, file.crc});
  }
  for (uint32_t k = 0; k < view.chunkCount; ++k) {
    const PayloadPieceView piece = payloadPiece(view, k);
    parts.pieces.push_back({piece.length, piece.flags});
  }
  parts.dictionarySize = view.dictionarySize;
  parts.properties = view.properties;
  return parts;
}

// The decoder reads up to kSolidLookahead bytes past where it is, so it is
// handed the stream with that many more after it. A stream cut short must
// never pass, whatever those bytes hold; when they are the very bytes that
// were cut off, so that decoding on would give the right files, it must be
// found cut short. (Other bytes may make the decoder fail first, which it
// reports as damage.)
TEST(SolidDecoderEnd, CutStreamEndsEarlyWhateverFollowsIt) {
  const std::vector<InputFile> files = {{"bin/main.exe", denseCalls(31000)},
                                        {"notes.txt", noise(700, 5)}};
  const Bytes exe = packed(files, true);
  ASSERT_FALSE(exe.empty());
  const Bytes section = sectionOf(exe);
  PayloadImageView view;
  ASSERT_EQ(parsePayloadImage(section.data(), section.size(), &view), nullptr);
  const Bytes stream(payloadSolidStream(view),
                     payloadSolidStream(view) + payloadSolidStreamSize(view));
  ASSERT_GT(stream.size(), 100u);
  enum Follow { kCutBytes, kZeros, kOnes };
  // Decodes the stream's first size bytes, followed by the lookahead, into
  // the view's pieces; returns the first result that is not kSolidOk, or
  // solidFinish's. The buffer ends where the lookahead does, so that the
  // sanitizer sees a read past it.
  auto decode = [&](size_t size, Follow follow) {
    Bytes input(stream.begin(), stream.begin() + size);
    for (size_t k = 0; k < kSolidLookahead; ++k) {
      const size_t at = size + k;
      input.push_back(follow == kOnes                             ? 0xFF
                      : follow == kCutBytes && at < stream.size() ? stream[at]
                                                                  : 0);
    }
    SolidDecoder decoder;
    EXPECT_EQ(solidOpen(&decoder, input.data(), size, view.properties, view.dictionarySize,
                        view.solidSize, allocateBlock, releaseBlock, nullptr),
              kSolidOk);
    std::vector<unsigned char> out(kPayloadChunkCapacity);
    int result = kSolidOk;
    uint32_t position = 0;
    for (uint32_t k = 0; result == kSolidOk && k < view.chunkCount; ++k) {
      const PayloadPieceView piece = payloadPiece(view, k);
      result = solidNextPiece(&decoder, out.data(), piece.length, piece.flags, position);
      position += piece.length;
    }
    if (result == kSolidOk) result = solidFinish(&decoder);
    solidClose(&decoder);
    return result;
  };
  for (const Follow follow : {kCutBytes, kZeros, kOnes}) {
    SCOPED_TRACE("follow " + std::to_string(follow));
    EXPECT_EQ(decode(stream.size(), follow), kSolidOk);
    for (const size_t cut : {1u, 2u, 5u, 19u, 20u, 21u, 40u, 500u}) {
      SCOPED_TRACE("cut " + std::to_string(cut));
      const int result = decode(stream.size() - cut, follow);
      if (follow == kCutBytes)
        EXPECT_EQ(result, kSolidEndsEarly);
      else
        EXPECT_TRUE(result == kSolidEndsEarly || result == kSolidDamaged ||
                    result == kSolidNoEndMark)
            << result;
    }
  }
}

TEST_F(SolidPayload, DamagedStreamEndsInTheDamagedCodeAndRollsBack) {
  // Three files: the damage lies in the last one's pieces or after them, so
  // that the first ones are written and then undone.
  const std::vector<InputFile> files = {{"bin/main.exe", denseCalls(40000)},
                                        {"notes.txt", noise(1000, 9)},
                                        {"data/last.bin", noise(50000, 8)}};
  const Bytes exe = packed(files, true);
  ASSERT_FALSE(exe.empty());
  const SolidParts sound = partsOf(sectionOf(exe));
  ASSERT_EQ(sound.pieces.size(), 5u);
  struct Damage {
    const char* what;
    void (*apply)(SolidParts* parts);
  } damages[] = {
      {"a byte flipped near the end",
       [](SolidParts* p) { p->stream[p->stream.size() - 40] ^= 0x20; }},
      {"the stream cut short",
       [](SolidParts* p) { p->stream.erase(p->stream.end() - 12, p->stream.end()); }},
      {"data after the end mark", [](SolidParts* p) { p->stream.push_back(0); }},
      {"the last piece decodes short",
       [](SolidParts* p) {
         p->pieces.back().offset += 1;
         p->files.back().size += 1;
       }},
      {"the stream goes on after the last piece",
       [](SolidParts* p) {
         p->pieces.back().offset -= 1;
         p->files.back().size -= 1;
       }},
      {"a filtered piece said to be plain", [](SolidParts* p) { p->pieces[0].length = 0; }},
      {"the checksum of the decoded bytes differs",
       [](SolidParts* p) { p->files.back().crc ^= 1; }},
  };
  // What stands in the folder before each run, and must again after the rollback.
  const std::map<std::string, std::string> before = {{"notes.txt", "the user's earlier notes"},
                                                     {"mine.txt", "the user's own file"}};
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    SolidParts parts = sound;
    damage.apply(&parts);
    const Bytes section = parts.section();
    ASSERT_EQ(load(section), "");
    const std::string folder = "case" + std::to_string(&damage - damages);
    fs::current_path(scratch_);
    fs::create_directories(folder);
    for (const auto& [path, content] : before) writeFile(fs::path(folder) / path, content);
    EXPECT_EQ(extractInto(folder), kExtractPayloadDamaged);
    EXPECT_EQ(removePayloadFrom(&journal_, defaultExtractIo(), nullptr, nullptr), kExtractSuccess);
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(fs::current_path()))
      after[fs::relative(entry.path()).generic_string()] =
          entry.is_directory() ? "<folder>" : readFile(entry.path());
    EXPECT_TRUE(after == before);
  }
  // The sound parts, rebuilt the same way, install.
  const Bytes soundSection = sound.section();
  ASSERT_EQ(load(soundSection), "");
  ASSERT_EQ(extractInto("sound"), kExtractSuccess);
  for (const InputFile& file : files) EXPECT_TRUE(readFile(file.path) == file.content) << file.path;
}

}  // namespace
