// Both compression methods end to end, natively: files packed by mksetup's
// own writer into an engine, checked by its reader (--test), loaded by the
// engine's loader and written by the engine's extraction. And what a
// damaged LZMA stream does: the damaged result, and a rollback that leaves
// the folder as it was. And the decoder at the stream's end, where it reads
// ahead into the bytes that follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "common/crc32.h"
#include "common/payload_image.h"
#include "common/pe_sections.h"
#include "common/solid_decoder.h"
#include "common/x86_filter.h"
#include "payload/extract.h"
#include "payload/payload_loader.h"
#include "tests/file_contents.h"
#include "tests/host/setup_image_fixture.h"
#include "tools/pack_writer.h"
#include "tools/setup_image_reader.h"
#include "tools/x86_judge.h"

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

// A packed executable read back: its bytes, its payload section, and that
// section parsed, with mksetup --test's verdict checked on the way.
struct ReadBack {
  Bytes exe, section, tables;
  PayloadImageView view{};
};

// Packs files and reads them back; false, with a test failure, when a step
// fails.
bool packAndRead(const std::vector<InputFile>& files, bool lzma, ReadBack* out) {
  out->exe = packed(files, lzma);
  if (out->exe.empty()) return false;
  EXPECT_EQ(testVerdict(out->exe), "");
  out->section = sectionOf(out->exe);
  const std::string problem =
      readPayloadSection(out->section.data(), out->section.size(), &out->view, &out->tables);
  EXPECT_EQ(problem, "");
  return problem.empty();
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
    std::free(loaded_.block);
    std::free(loaded_.tablesBlock);
    std::error_code error;
    fs::current_path(home_);
    fs::remove_all(scratch_, error);
  }
  // Loads section with the engine's loader into loaded_; returns the reason
  // it is refused, or "".
  std::string load(const Bytes& section) {
    std::free(loaded_.block);
    std::free(loaded_.tablesBlock);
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
      {"one byte past a piece", {{"bin/main.exe", noise(30001, 2), 0}, {"b.dat", text, 0}}},
      {"a real PE, and text named as one",
       {{"bin/main.exe", pe},
        {"lib/copy.bin", pe.substr(0, pe.size() - 1)},
        {"lib/LOUD.DLL", text, 0},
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
      ReadBack back;
      ASSERT_TRUE(packAndRead(c.files, lzma, &back));
      const Bytes& section = back.section;
      const PayloadImageView& view = back.view;
      EXPECT_EQ(view.method, lzma ? kPayloadMethodLzma : kPayloadMethodZlib);
      ASSERT_EQ(load(section), "");
      ASSERT_EQ(loaded_.tables.solid != nullptr, lzma);
      const std::string folder = std::string(lzma ? "lzma-" : "zlib-") + std::to_string(&c - cases);
      ASSERT_EQ(extractInto(folder), kExtractSuccess);
      ASSERT_EQ(view.fileCount, c.files.size());
      std::map<std::string, uint32_t> firstPieceOf;
      for (uint32_t i = 0; i < view.fileCount; ++i) {
        // LZMA may store the files in an order of its own.
        const PayloadFileView entry = payloadFile(view, i);
        const auto listed = std::find_if(c.files.begin(), c.files.end(),
                                         [&](const InputFile& f) { return f.path == entry.path; });
        ASSERT_NE(listed, c.files.end()) << entry.path;
        const InputFile& file = *listed;
        SCOPED_TRACE(file.path);
        EXPECT_TRUE(readFile(file.path) == file.content);
        EXPECT_EQ(fs::file_size(file.path), file.content.size());
        // The same bytes are stored once: a later copy names the first
        // one's pieces.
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

// The solid stream, and so the tables and the order of writing, puts
// programs first, grouped by extension, and keeps the list's order within
// a group and for every other file; a repeat names the copy stored first
// in that order, even when the list names the repeat first.
TEST_F(SolidPayload, LzmaStoresProgramsFirstGroupedByExtension) {
  const std::string pe = readFile(X86_SAMPLE_PE).substr(0, 40000);
  ASSERT_EQ(pe.size(), 40000u);
  const std::string text = noise(5000, 9);
  const std::vector<InputFile> files = {
      {"a.txt", text},
      {"bin/main.exe", pe},
      {"bin/b.exe", pe.substr(0, 39999)},
      {"d.txt", text + "2"},
      {"lib/c.dll", pe.substr(0, 39998)},
      {"bin/E.EXE", pe + "4"},
      {"mz.exe", "MZ" + text},  // named as a program, but no PE header
      {"lib/z.dll", pe},        // the same bytes as bin/main.exe
  };
  const char* const expected[] = {"lib/c.dll", "lib/z.dll", "bin/main.exe", "bin/b.exe",
                                  "bin/E.EXE", "a.txt",     "d.txt",        "mz.exe"};
  ReadBack back;
  ASSERT_TRUE(packAndRead(files, true, &back));
  const Bytes& exe = back.exe;
  const Bytes& section = back.section;
  PayloadImageView view = back.view;
  Bytes tables;
  ASSERT_EQ(view.fileCount, files.size());
  for (uint32_t i = 0; i < view.fileCount; ++i)
    EXPECT_STREQ(payloadFile(view, i).path, expected[i]) << i;
  // lib/z.dll holds the pieces; bin/main.exe, listed first, repeats them.
  EXPECT_EQ(payloadFile(view, 2).firstChunk, payloadFile(view, 1).firstChunk);
  EXPECT_LT(payloadFile(view, 0).firstChunk, payloadFile(view, 1).firstChunk);
  // --list shows that order, the repeat, and how many pieces are code.
  uint32_t x86 = 0;
  for (uint32_t c = 0; c < view.chunkCount; ++c) x86 += payloadPiece(view, c).flags;
  EXPECT_GT(x86, 0u);
  EXPECT_LT(x86, view.chunkCount);
  char* printed = nullptr;
  size_t length = 0;
  FILE* listed = open_memstream(&printed, &length);
  EXPECT_EQ(listSetupImage(exe.data(), exe.size(), "setup.exe", listed, stderr), 0);
  std::fclose(listed);
  const std::string list(printed, length);
  std::free(printed);
  EXPECT_NE(list.find("         40000              -       2  lib/z.dll\n"
                      "         40000              0       2  bin/main.exe\n"),
            std::string::npos)
      << list;
  size_t bytes = 0;
  for (const InputFile& file : files) bytes += file.content.size();
  const std::string totals = "8 files, " + std::to_string(bytes) + " bytes in " +
                             std::to_string(view.chunkCount) + " pieces of one LZMA stream of " +
                             std::to_string(payloadSolidStreamSize(view)) + " compressed bytes; " +
                             std::to_string(x86) + " through the x86 filter; 1 files repeat";
  EXPECT_NE(list.find(totals), std::string::npos) << list;
  ASSERT_EQ(load(section), "");
  ASSERT_EQ(extractInto("ordered"), kExtractSuccess);
  for (const InputFile& file : files) EXPECT_TRUE(readFile(file.path) == file.content) << file.path;
  // The zlib chunks keep the list's order.
  const Bytes chunked = sectionOf(packed(files, false));
  ASSERT_EQ(readPayloadSection(chunked.data(), chunked.size(), &view, &tables), "");
  for (uint32_t i = 0; i < view.fileCount; ++i)
    EXPECT_EQ(payloadFile(view, i).path, files[i].path) << i;
}

// size bytes of a PE's section name, from offset skip within it; "" with a
// test failure when there is no such section or it is too short.
std::string sectionSlice(const std::string& pe, const char* name, size_t skip, size_t size) {
  char padded[8] = {};
  std::memcpy(padded, name, std::strlen(name));
  PeSection found{};
  const auto* bytes = reinterpret_cast<const unsigned char*>(pe.data());
  if (findPeSection(bytes, pe.size(), padded, &found) != 1 ||
      uint64_t{found.rawOffset} + skip + size > pe.size() || skip + size > found.rawSize) {
    ADD_FAILURE() << "no " << size << " bytes at " << skip << " of " << name;
    return "";
  }
  return pe.substr(found.rawOffset + skip, size);
}

// x86 code as a compiler lays it out: short functions that call a few
// others, again and again, and jump within themselves.
std::string builtCode(size_t size) {
  std::string out;
  uint32_t seed = 5;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 16; };
  static const uint32_t kCallees[] = {0x1000, 0x1240, 0x1a80, 0x2210, 0x3000, 0x3f20, 0x4410};
  auto operand = [&out](uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
  };
  while (out.size() < size) {
    out += "\x55\x8b\xec\x83\xec";  // push ebp; mov ebp, esp; sub esp, n
    out += static_cast<char>(4 * (1 + next() % 8));
    for (uint32_t k = 0, calls = 2 + next() % 5; k < calls; ++k) {
      out += "\xff\x75";  // push [ebp+n]
      out += static_cast<char>(8 + 4 * (next() % 4));
      out += '\xe8';
      operand(kCallees[next() % 7] - static_cast<uint32_t>(out.size() + 4));
    }
    out += '\xe9';  // jmp to the epilogue of one function further on
    operand(next() % 64);
    out += "\x8b\xe5\x5d\xc3";  // mov esp, ebp; pop ebp; ret
  }
  out.resize(size);
  return out;
}

// What liblzma's level 6 makes of the bytes, cut into pieces of 30000 and
// each x86-filtered or not.
size_t lzmaSizeOf(std::string bytes, bool filtered) {
  for (size_t at = 0; filtered && at < bytes.size(); at += 30000)
    x86FilterEncode(reinterpret_cast<unsigned char*>(&bytes[at]),
                    std::min<size_t>(30000, bytes.size() - at), static_cast<uint32_t>(at));
  std::vector<unsigned char> packed(lzma_stream_buffer_bound(bytes.size()));
  size_t size = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_NONE, nullptr,
                                    reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    packed.data(), &size, packed.size()),
            LZMA_OK);
  return size;
}

TEST_F(SolidPayload, FiltersThePiecesWhoseCallsRepeat) {
  const std::string stripped = readFile(X86_SAMPLE_PE), whole = readFile(X86_DEBUG_PE);
  ASSERT_GT(whole.size(), stripped.size() + 200000);
  // The unstripped DLL's debug sections follow its last loaded one, .reloc.
  PeSection reloc{};
  ASSERT_EQ(findPeSection(reinterpret_cast<const unsigned char*>(whole.data()), whole.size(),
                          ".reloc\0\0", &reloc),
            1);
  const std::string debug = whole.substr(reloc.rawOffset + reloc.rawSize + 100000, 60000);
  std::string chinese;  // UTF-8 whose lead bytes are E8 and E9
  for (uint32_t c = 0x8000; chinese.size() < 40000; c = c == 0x9fff ? 0x8000 : c + 37)
    chinese += {static_cast<char>(0xe0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3f)),
                static_cast<char>(0x80 | (c & 0x3f))};
  struct Verdict {
    const char* what;
    InputFile file;  // filtered: every piece's expected flag
  } cases[] = {
      {"a real DLL's code, in a file named as data",
       {"data/code.bin", sectionSlice(stripped, ".text", 200000, 60000), 1}},
      {"code the test builds", {"bin/main.exe", builtCode(45000), 1}},
      {"a real DLL's debug sections, named as a DLL", {"lib/debug.dll", debug, 0}},
      {"the sample's filler, named as a program", {"bin/filler.exe", readFile(X86_FILLER), 0}},
      {"an MZ header over filler", {"bin/mz.bin", "MZ" + readFile(X86_FILLER), 0}},
      {"text with E8 and E9 lead bytes", {"doc/notes.txt", chinese, 0}},
  };
  std::vector<InputFile> files;
  for (const Verdict& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.file.content.size(), 30000u);
    // The fixture is what it claims: the filter pays on it exactly when the
    // case expects it to.
    EXPECT_EQ(lzmaSizeOf(c.file.content, true) < lzmaSizeOf(c.file.content, false),
              c.file.filtered == 1);
    files.push_back(c.file);
  }
  ReadBack back;
  ASSERT_TRUE(packAndRead(files, true, &back));
  const PayloadImageView& view = back.view;
  ASSERT_EQ(view.fileCount, files.size());
  ASSERT_EQ(load(back.section), "");
  ASSERT_EQ(extractInto("verdicts"), kExtractSuccess);
  for (const Verdict& c : cases) {
    SCOPED_TRACE(c.what);
    const PayloadFileView entry = payloadFile(view, static_cast<uint32_t>(&c - cases));
    ASSERT_GE(entry.chunkCount, 2u);
    for (uint32_t k = 0; k < entry.chunkCount; ++k)
      EXPECT_EQ(payloadPiece(view, entry.firstChunk + k).flags,
                static_cast<uint32_t>(c.file.filtered))
          << "piece " << k;
    EXPECT_TRUE(readFile(c.file.path) == c.file.content);
  }
  // Refused, the piece is left as it was; accepted, it is filtered exactly.
  X86FilterJudge judge;
  for (const Verdict& c : cases) {
    SCOPED_TRACE(c.what);
    std::string piece = c.file.content.substr(0, 30000);
    const bool filtered =
        judge.filterIfItPays(reinterpret_cast<unsigned char*>(&piece[0]), piece.size(), 0);
    std::string expected = c.file.content.substr(0, 30000);
    if (filtered)
      x86FilterEncode(reinterpret_cast<unsigned char*>(&expected[0]), expected.size(), 0);
    EXPECT_TRUE(piece == expected);
  }
}

// With LZMA a path that ends another one is stored as that one's tail; every
// path still reads back whole and installs.
TEST_F(SolidPayload, LzmaStoresAPathThatEndsAnotherOnlyOnce) {
  struct Tails {
    const char* what;
    std::vector<std::string> paths;
    size_t stringBytes;  // of the paths but bin/main.exe; the product's texts come on top
  } cases[] = {
      {"nothing shared", {"bin/main.exe", "a/b.h", "c/d.h"}, 6 + 6},
      {"one tree inside another",
       {"bin/main.exe", "mingw-c++/vector", "mingw-c++/bits/list.h", "c++/vector",
        "c++/bits/list.h"},
       17 + 22},
      {"a chain of tails, listed shortest first",
       {"bin/main.exe", "h", "x/h", "y/x/h", "z/y/x/h"},
       8},
      {"a tail that is a whole path's start too", {"bin/main.exe", "main.exe", "bin/main"}, 9},
  };
  // The fixture's texts: its main program is bin/main.exe, its version and
  // publisher are empty (the tail of any text), and none ends a path here.
  const ProductConfig& product = setup_image_fixture::kProduct;
  size_t productBytes = 0;
  for (const char* text : {product.groupName, product.displayName, product.settingsFileName,
                           product.startupQuestion, product.mainProgram, product.startupArguments})
    productBytes += std::strlen(text) + 1;
  ASSERT_STREQ(product.mainProgram, "bin/main.exe");
  ASSERT_STREQ(product.displayVersion, "");
  ASSERT_STREQ(product.publisher, "");
  for (const Tails& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<InputFile> files;
    for (const std::string& path : c.paths) files.push_back({path, "bytes of " + path});
    ReadBack back;
    ASSERT_TRUE(packAndRead(files, true, &back));
    const Bytes& section = back.section;
    const PayloadImageView& view = back.view;
    EXPECT_EQ(view.stringsSize, c.stringBytes + productBytes);
    for (uint32_t i = 0; i < view.fileCount; ++i)
      EXPECT_STREQ(payloadFile(view, i).path, c.paths[i].c_str());
    ASSERT_EQ(load(section), "");
    ASSERT_EQ(extractInto("tails" + std::to_string(&c - cases)), kExtractSuccess);
    for (const std::string& path : c.paths) EXPECT_EQ(readFile(path), "bytes of " + path);
  }
}

// The bytes as raw LZMA1 with its end mark, with the given settings, as mksetup
// writes its stream.
Bytes lzmaEncoded(const Bytes& plain, uint32_t properties, uint32_t dictionarySize) {
  lzma_options_lzma options{};
  EXPECT_FALSE(lzma_lzma_preset(&options, 6));
  options.dict_size = dictionarySize;
  options.lc = properties % 9;
  options.lp = properties / 9 % 5;
  options.pb = properties / 45;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes out(plain.size() + plain.size() / 2 + 4096);
  size_t made = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), out.data(), &made,
                                   out.size()),
            LZMA_OK);
  out.resize(made);
  return out;
}

// The tables as the stream holds them (toPlanes) or as the parser reads
// them: the file and piece tables, after the record, in byte planes, byte b
// of entry i of a table of n entries at b * n + i.
Bytes tablePlanes(const Bytes& tables, size_t files, size_t pieces, bool toPlanes) {
  Bytes out = tables;
  size_t at = kPayloadRecordSize;
  for (const auto& [count, width] : {std::pair<size_t, size_t>{files, kPayloadFileEntrySize},
                                     std::pair<size_t, size_t>{pieces, kPayloadChunkEntrySize}}) {
    for (size_t i = 0; i < count; ++i)
      for (size_t b = 0; b < width; ++b) {
        const size_t entry = at + i * width + b, plane = at + b * count + i;
        out[toPlanes ? plane : entry] = tables[toPlanes ? entry : plane];
      }
    at += count * width;
  }
  return out;
}

// An LZMA section rebuilt from a packed one, so that its tables, its pieces
// and its coded bytes can be damaged separately: the tables go into the
// stream's front as mksetup puts them, then the pieces' decoded bytes, and
// editStream (when set) damages what the encoder made.
struct SolidParts {
  Bytes decoded;  // the pieces as the stream decodes to them, after the tables
  std::vector<PayloadImageFile> files;
  std::vector<PayloadImageChunk> pieces;
  uint32_t dictionarySize = 0, properties = 0;
  void (*editStream)(Bytes* stream) = nullptr;
  // Damages what is coded (tables, then pieces) but not the tables the
  // header's checksum is made over.
  void (*editPlain)(Bytes* plain) = nullptr;

  Bytes section() const {
    PayloadMethodFields method;
    method.method = kPayloadMethodLzma;
    method.dictionarySize = dictionarySize;
    method.properties = properties;
    Bytes plain;
    unsigned char header[kPayloadHeaderSize];
    std::string error;
    EXPECT_EQ(encodePayloadTables(setup_image_fixture::kProduct, files, pieces, kPayloadHeaderSize,
                                  0, 0, &plain, header, &error, method),
              1)
        << error;
    plain = tablePlanes(plain, files.size(), pieces.size(), true);
    plain.insert(plain.end(), decoded.begin(), decoded.end());
    if (editPlain != nullptr) editPlain(&plain);
    Bytes stream = lzmaEncoded(plain, properties, dictionarySize);
    if (editStream != nullptr) editStream(&stream);
    Bytes bytes(kPayloadHeaderSize, 0);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    Bytes tables;
    EXPECT_EQ(encodePayloadTables(
                  setup_image_fixture::kProduct, files, pieces, static_cast<uint32_t>(bytes.size()),
                  0, crc32Update(0, stream.data(), stream.size()), &tables, header, &error, method),
              1)
        << error;
    std::memcpy(bytes.data(), header, sizeof header);
    // The room the decoder may read ahead into, as mksetup leaves it.
    bytes.resize(bytes.size() + kPayloadLzmaRoom, 0);
    return bytes;
  }
};

SolidParts partsOf(const Bytes& section) {
  SolidParts parts;
  PayloadImageView view;
  Bytes tables;
  EXPECT_EQ(readPayloadSection(section.data(), section.size(), &view, &tables), "");
  // The whole stream, tables and pieces, decoded in one go.
  Bytes all(view.tablesSize + view.solidSize);
  EXPECT_EQ(solidDecodeFront(payloadSolidStream(view), payloadSolidStreamSize(view),
                             view.properties, view.dictionarySize, all.data(), all.size(),
                             allocateBlock, releaseBlock, nullptr),
            kSolidOk);
  // The stream holds the file and piece tables in planes.
  const Bytes front(all.begin(), all.begin() + view.tablesSize);
  EXPECT_TRUE(tablePlanes(front, view.fileCount, view.chunkCount, false) == tables);
  EXPECT_FALSE(front == tables);
  parts.decoded.assign(all.begin() + view.tablesSize, all.end());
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
  Bytes tables;
  ASSERT_EQ(readPayloadSection(section.data(), section.size(), &view, &tables), "");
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
                        view.tablesSize + view.solidSize, allocateBlock, releaseBlock, nullptr),
              kSolidOk);
    std::vector<unsigned char> out(kPayloadChunkCapacity);
    // The tables come first in the stream.
    int result = solidSkip(&decoder, out.data(), view.tablesSize);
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
  const std::vector<InputFile> files = {{"bin/main.exe", builtCode(40000)},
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
       [](SolidParts* p) { p->editStream = [](Bytes* s) { (*s)[s->size() - 40] ^= 0x20; }; }},
      {"the stream cut short",
       [](SolidParts* p) { p->editStream = [](Bytes* s) { s->erase(s->end() - 12, s->end()); }; }},
      {"data after the end mark",
       [](SolidParts* p) { p->editStream = [](Bytes* s) { s->push_back(0); }; }},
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

namespace {

// What the allocator was asked for while a section loaded.
struct Asked {
  int calls = 0;
  size_t largest = 0;
};

void* allocateCounted(size_t size, void* context) {
  Asked* asked = static_cast<Asked*>(context);
  ++asked->calls;
  asked->largest = std::max(asked->largest, size);
  return std::malloc(size);
}

// The tables live only inside the stream: damage to them, or a header that
// places or sizes them wrongly, is refused with its reason by the engine's
// loader and by mksetup's reader alike, before anything is written; a size
// the stream could never decode to is refused before any memory is taken.
TEST_F(SolidPayload, DamagedTablesAreRefusedWithTheirReason) {
  const std::vector<InputFile> files = {{"bin/main.exe", denseCalls(40000)},
                                        {"notes.txt", noise(1000, 9)}};
  const Bytes exe = packed(files, true);
  ASSERT_FALSE(exe.empty());
  const Bytes sound = sectionOf(exe);
  const uint32_t used = readLe32(sound.data() + 44);
  const uint32_t stringsSize = readLe32(sound.data() + 40);
  const char kOrder[] = "the tables do not follow the LZMA stream in order";
  const char kChecksum[] = "its checksum does not match its contents";
  const char kUndecoded[] = "its tables do not decode from the LZMA stream";
  struct Damage {
    const char* what;
    size_t at;       // header field to set, or 0 for a stream edit
    uint32_t value;  // (for a header field) its new value
    void (*editStream)(Bytes* stream);
    void (*editPlain)(Bytes* plain);
    const char* reason;
    bool allocates;  // whether memory may be taken before the refusal
  } damages[] = {
      {"a byte of the tables other than the checksum was made over", 0, 0, nullptr,
       [](Bytes* p) { (*p)[kPayloadRecordSize + 2] ^= 0x01; }, kChecksum, true},
      {"the stream ends inside the tables", 0, 0, [](Bytes* s) { s->resize(12); }, nullptr,
       kUndecoded, true},
      {"a string area no stream of this size decodes to", 40, 0x7FFFFF00, nullptr, nullptr,
       "the tables are larger than the LZMA stream can decode to", false},
      {"the record before the stream's end", 24, used - 1, nullptr, nullptr, kOrder, false},
      {"a gap before the file table", 28, used + kPayloadRecordSize + 1, nullptr, nullptr, kOrder,
       false},
      {"the string area inside the piece table", 36, readLe32(sound.data() + 36) - 1, nullptr,
       nullptr, kOrder, false},
      {"the string area one byte longer", 40, stringsSize + 1, nullptr, nullptr, kChecksum, true},
      {"the string area one byte shorter", 40, stringsSize - 1, nullptr, nullptr, kChecksum, true},
      {"a tables-only LZMA payload", 12, kPayloadTablesOnly, nullptr, nullptr,
       "a tables-only payload is never LZMA", false},
      {"a stream too short for its end mark", 44, kPayloadHeaderSize + 4, nullptr, nullptr,
       "the LZMA stream is missing", false},
      {"the checksum", 48, readLe32(sound.data() + 48) ^ 1, nullptr, nullptr, kChecksum, true},
      // The decoder may read that far ahead: it must still be the section.
      {"a stream that ends too near the section's end", 44,
       static_cast<uint32_t>(sound.size() - kPayloadLzmaRoom + 1), nullptr, nullptr,
       "the LZMA stream has no room after it", false},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Bytes section = sound;
    if (damage.editStream != nullptr || damage.editPlain != nullptr) {
      SolidParts parts = partsOf(sound);
      parts.editStream = damage.editStream;
      parts.editPlain = damage.editPlain;
      section = parts.section();
    } else {
      for (int i = 0; i < 4; ++i)
        section[damage.at + i] = static_cast<unsigned char>(damage.value >> (8 * i));
    }
    Asked asked;
    LoadedPayload payload{};
    const char* reason = nullptr;
    EXPECT_EQ(loadPayloadSection(section.data(), section.size(), allocateCounted, &asked, &payload,
                                 &reason, releaseBlock),
              kPayloadDamaged);
    EXPECT_STREQ(reason, damage.reason);
    if (!damage.allocates) {
      EXPECT_EQ(asked.calls, 0);
    }
    // Never more than the tables the header gives and the decoder's state.
    EXPECT_LE(asked.largest, size_t{1} << 20);
    PayloadImageView view;
    Bytes tables;
    const std::string refusal = readPayloadSection(section.data(), section.size(), &view, &tables);
    EXPECT_NE(refusal.find(damage.reason == kUndecoded ? "the payload's tables do not decode"
                                                       : damage.reason),
              std::string::npos)
        << refusal;
  }
}

// The tables are written before the pieces, from a first reading of every
// source; a source that is not the same when its pieces are read is refused
// by name, never packed against tables that describe other bytes.
TEST_F(SolidPayload, ASourceThatChangesBetweenThePassesIsRefused) {
  struct Change {
    const char* what;
    void (*apply)(std::vector<unsigned char>* bytes);
  } changes[] = {
      {"the same size, other bytes", [](std::vector<unsigned char>* b) { (*b)[500] ^= 1; }},
      {"a byte longer", [](std::vector<unsigned char>* b) { b->push_back('x'); }},
      {"a byte shorter", [](std::vector<unsigned char>* b) { b->pop_back(); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const std::string first = noise(40000, 5), second = noise(1000, 6);
    std::vector<unsigned char> firstBytes(first.begin(), first.end());
    std::vector<unsigned char> secondBytes(second.begin(), second.end());
    std::vector<PackSource> sources(2);
    sources[0].payloadPath = sources[0].sourcePath = "first.dat";
    sources[0].bytes = &firstBytes;
    sources[0].size = firstBytes.size();
    sources[1].payloadPath = sources[1].sourcePath = "second.dat";
    sources[1].bytes = &secondBytes;
    sources[1].size = secondBytes.size();
    sources[1].where = "files.list:2: ";
    const Bytes engine = setup_image_fixture::fakeEngine();
    PeAppendPlan plan;
    std::string error;
    ASSERT_TRUE(planPayloadSection(engine, "engine", &plan, &error)) << error;
    PackOptions options;
    options.lzma = true;
    options.lzmaDictionary = 1 << 20;
    // Progress comes only while the pieces are coded: the first pass is
    // over by then.
    bool changed = false;
    options.progress = [&](uint64_t) {
      if (!changed) change.apply(&secondBytes);
      changed = true;
    };
    FILE* out = std::tmpfile();
    PackTotals totals;
    EXPECT_EQ(writeSetupImage(engine, plan, setup_image_fixture::kProduct, sources, options, out,
                              "setup.exe", &totals, &error),
              0);
    std::fclose(out);
    EXPECT_TRUE(changed);
    EXPECT_EQ(error, "files.list:2: \"second.dat\" changed while it was packed");
  }
}

}  // namespace
