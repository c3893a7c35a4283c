// mksetup: what it writes into an engine comes back through the section
// parser, the PE stays well-formed, and every refusal leaves no output.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/crc32.h"
#include "common/payload_image.h"
#include "common/pe_sections.h"
#include "tests/host/captured_output.h"
#include "tests/file_contents.h"
#include "tools/depfile.h"
#include "tools/mksetup.h"
#include "tools/payload_manifest.h"
#include "tools/pending_output.h"
#include "tools/setup_image_reader.h"

namespace fs = std::filesystem;

namespace {

// Content that compresses well but not to nothing.
std::string text(size_t size) {
  std::string out;
  // Each line is "line N" with N = i*7919 mod 1000, so the numbers come in a scrambled, repeating
  // order (0, 919, 838, ...). The result compresses well without collapsing into a single run of
  // one byte.
  for (int i = 0; out.size() < size; ++i) out += "line " + std::to_string(i * 7919 % 1000) + "\n";
  // The loop may overshoot by part of a line, so the text is cut to exactly size bytes; sizes such
  // as 45000 then give the exact chunk counts the tests expect.
  out.resize(size);
  return out;
}

// Writes value little-endian into bytes at..at+3, so 0x400 becomes 00 04 00 00. The caller keeps
// at+4 within the string, because operator[] checks nothing.
void storeLe32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// Reads back through the same helpers the section code uses, so the tests see header fields
// exactly as that code reads them.
uint32_t le32(const std::string& bytes, size_t at) {
  return readLe32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

uint16_t le16(const std::string& bytes, size_t at) {
  return readLe16(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// A complete minimal PE32 as a linker lays it out: headers of 0x400 bytes,
// one section ".text" at 0x1000 with 0x200 bytes of marker content, file
// alignment 0x200, section alignment 0x1000.
constexpr size_t kPe = 0x80, kOptional = kPe + 24, kTable = kOptional + 0xE0;
// Offsets follow the PE32 layout. e_lfanew at 60 points to kPe (0x80), and the 20-byte COFF header
// puts the optional header at 0x98. Its 0xE0 bytes then put the section table at 0x178. The image
// is exactly 0x600 bytes: 0x400 of headers and one 0x200 raw section, with nothing after it, which
// the overlay case depends on.
std::string fakeEngine(char marker) {
  std::string pe(0x600, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  storeLe32(&pe, 60, kPe);
  std::memcpy(&pe[kPe], "PE\0\0", 4);
  pe[kPe + 4] = 0x4C;  // i386
  pe[kPe + 5] = 0x01;
  pe[kPe + 6] = 1;  // one section
  // SizeOfOptionalHeader must equal kTable - kOptional, so a reader finds the section table, and
  // the slot after its one header, where this code expects them.
  pe[kPe + 20] = static_cast<char>(0xE0);
  pe[kPe + 22] = 0x02;  // executable image
  pe[kOptional] = 0x0B;
  pe[kOptional + 1] = 0x01;
  storeLe32(&pe, kOptional + 8, 0x200);  // SizeOfInitializedData
  // The image base, section alignment 0x1000 and file alignment 0x200. The packed-section test
  // derives the payload's raw offset 0x600 and address 0x2000 from these and from the sizes below.
  storeLe32(&pe, kOptional + 28, 0x400000);
  storeLe32(&pe, kOptional + 32, 0x1000);
  storeLe32(&pe, kOptional + 36, 0x200);
  // Covers one page of headers plus the one page of .text; the added section is expected to start
  // at this address.
  storeLe32(&pe, kOptional + 56, 0x2000);  // SizeOfImage
  storeLe32(&pe, kOptional + 60, 0x400);   // SizeOfHeaders
  pe[kOptional + 68] = 2;                  // GUI
  pe[kOptional + 70] = 0x40;               // DYNAMIC_BASE
  // Sixteen data directories of 8 bytes after the 96 fixed bytes fill the 0xE0-byte optional
  // header exactly.
  storeLe32(&pe, kOptional + 92, 16);
  std::memcpy(&pe[kTable], ".text", 5);
  // A virtual size of 0x180 inside a raw size of 0x200 at file offset 0x400, mapped at 0x1000; the
  // flags mark readable, executable code.
  storeLe32(&pe, kTable + 8, 0x180);
  storeLe32(&pe, kTable + 12, 0x1000);
  storeLe32(&pe, kTable + 16, 0x200);
  storeLe32(&pe, kTable + 20, 0x400);
  storeLe32(&pe, kTable + 36, 0x60000020);
  // Only the 0x180 bytes within the virtual size carry the marker, and the rest of the raw section
  // stays zero. Tests compare 0x400..0x600 to prove the engine's section is copied unchanged and
  // to tell 'E' from 'U'.
  for (size_t i = 0x400; i < 0x580; ++i) pe[i] = marker;
  return pe;
}

// The PE checksum, word by word as the definition reads.
uint32_t referenceChecksum(std::string file, size_t checksumAt) {
  // The checksum field is counted as zero, so a finished file can be checked with its stored
  // checksum in place. An odd length gets one zero byte so the last word is whole. The file is
  // taken by value, so these changes stay local.
  storeLe32(&file, checksumAt, 0);
  if (file.size() % 2 != 0) file.push_back('\0');
  uint32_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    sum += le16(file, i);
    // Folds the carry back into the low 16 bits after every word, so 0xFFFF + 2 = 0x10001 becomes
    // 0x0002. The file's length is added once at the end.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum + static_cast<uint32_t>(file.size());
}

// Nine fields, one to a line. Tests depend on the line numbers (groupName on 1, settingsFileName
// on 3, offerStartup on 4) and on groupName's value beginning at offset 13.
const char kDescription[] =
    "groupName = \"Grp\"\n"
    "displayName = \"Grp 1.0\"\n"
    "settingsFileName = \"grp.ini\"\n"
    "offerStartup = 1\n"
    "startupQuestion = \"Add it?\"\n"
    "mainProgram = \"bin/main.exe\"\n"
    "startupArguments = \"-icon\"\n"
    "askUserToClose = 0\n"
    "startupMinimized = 1\n";

// One payload entry: the path it gets in the installation, the file below src that the list names,
// and the exact bytes written there. Tests compare these bytes with what comes back out of the
// packed file.
struct SourceFile {
  const char* payloadPath;
  const char* sourceName;
  std::string bytes;
};

class Mksetup : public ::testing::Test {
 protected:
  // Each test gets a folder below the temporary folder, named after the test. Anything left there
  // by an earlier aborted run is removed first, with errors ignored. The two engines differ only
  // in their marker byte, so a test can tell which engine a packed file was built on.
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("mksetup-") + info->name());
    std::error_code error;
    fs::remove_all(dir_, error);
    fs::create_directories(dir_ / "src" / "bin");
    fs::create_directories(dir_ / "out");
    writeFile(dir_ / "engine.exe", fakeEngine('E'));
    writeFile(dir_ / "uninstall-engine.exe", fakeEngine('U'));
    writeFile(dir_ / "src" / "product.desc", kDescription);
    // The sizes sit around the 30000-byte chunk: 70000 gives 30000+30000+10000, 0 gives no chunk,
    // exactly 30000 gives one, 45000 two and 5000 one. Together they make 150000 bytes. Entries
    // are in list order: index 2 is exact.bin, and the last is the uninstaller line that some
    // tests rewrite.
    files_ = {
        {"bin/main.exe", "bin/main.exe", noise(70000, 1)},  // two full pieces and a part
        {"empty.dat", "empty.dat", ""},
        {"exact.bin", "exact.bin", noise(30000, 2)},
        {"docs/read me.txt", "readme.txt", text(45000)},
        {"qxuninst.exe", "qxuninst.exe", noise(5000, 3)},
    };
    writeSources();
  }
  // Errors are taken into an error_code, so a failed cleanup does not fail the test.
  void TearDown() override {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  // Writes every source and regenerates the whole list from files_, so a test that appends to
  // files_ must call this again. Both names go in double quotes, which keeps "docs/read me.txt"
  // one word. The list begins with a '#' line, which the reader accepts.
  void writeSources() {
    std::string list = "# payload source\n";
    for (const SourceFile& file : files_) {
      writeFile(dir_ / "src" / file.sourceName, file.bytes);
      list += std::string("\"") + file.payloadPath + "\" \"" + file.sourceName + "\"\n";
    }
    writeFile(dir_ / "src" / "files.list", list);
  }
  // In process, under the sanitizers; *printed gets stdout and stderr.
  int run(std::vector<std::string> args, std::string* printed = nullptr) {
    // argv[0] is the program name, as a shell passes it. argv points into the strings of args,
    // which live until runMksetup returns.
    args.insert(args.begin(), "mksetup");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    // Output goes to anonymous temporary files that are read back after the run, so an in-process
    // run prints nothing to the test's own streams.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const int code = runMksetup(static_cast<int>(argv.size()), argv.data(), out, err);
    stdout_ = readBack(out);
    stderr_ = readBack(err);
    if (printed != nullptr) *printed = stdout_ + stderr_;
    return code;
  }
  // The real program, started by a shell in folder.
  int runProgram(const fs::path& folder, const std::string& args) {
    // The folder and capture files are single-quoted for the shell, while args are pasted in as
    // written so each case does its own quoting; MKSETUP_EXE names the built program. The captures
    // go to dir_, not out, and are removed at once, so outFolder sees only what mksetup left.
    const std::string command = "cd '" + folder.string() + "' && '" MKSETUP_EXE "' " + args +
                                " >'" + (dir_ / "stdout").string() + "' 2>'" +
                                (dir_ / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    stdout_ = readFile(dir_ / "stdout");
    stderr_ = readFile(dir_ / "stderr");
    fs::remove(dir_ / "stdout");
    fs::remove(dir_ / "stderr");
    // system returns a wait status, from which the exit code is extracted; -1 stands for a shell
    // that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<std::string> packArgs(const std::string& out) {
    // The names are absolute, so a run gives the same result from any working folder.
    return {(dir_ / "src" / "product.desc").string(),
            (dir_ / "src" / "files.list").string(),
            "--engine",
            (dir_ / "engine.exe").string(),
            "--uninstall-engine",
            (dir_ / "uninstall-engine.exe").string(),
            "-o",
            out};
  }
  std::vector<std::string> outFolder() {
    // Returns names in directory order, which is unspecified, so callers sort them before
    // comparing.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "out"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
  std::vector<SourceFile> files_;
  std::string stdout_, stderr_;
};

// The payload section of a packed file, checked as the engine will check it.
struct Packed {
  // openPacked copies the file in here before parsing it, so section and view describe bytes owned
  // by this struct, and the decoded tables are kept beside them.
  std::string file;
  PeSection section{};
  PayloadImageView view{};
  std::vector<unsigned char> tables;  // an LZMA payload's, decoded
};

// Returns void so its ASSERTs can end it early; callers wrap it in ASSERT_NO_FATAL_FAILURE so the
// test stops as well.
void openPacked(const std::string& file, Packed* packed) {
  packed->file = file;
  const auto* bytes = reinterpret_cast<const unsigned char*>(packed->file.data());
  ASSERT_EQ(1, findPeSection(bytes, packed->file.size(), kPayloadSectionName, &packed->section));
  // The sum is taken in 64 bits, so an offset plus size that would wrap in 32 bits cannot slip
  // past.
  ASSERT_LE(uint64_t{packed->section.rawOffset} + packed->section.rawSize, packed->file.size());
  // Parses only virtualSize bytes, the used size, so the zero padding up to the file alignment is
  // never read as payload. An empty message means success.
  ASSERT_EQ("", readPayloadSection(bytes + packed->section.rawOffset, packed->section.virtualSize,
                                   &packed->view, &packed->tables));
}

// Every chunk of a file inflated with zlib, as the installer does it.
std::string inflateFile(const PayloadImageView& view, const PayloadFileView& file) {
  std::string bytes;
  // Each chunk is its own zlib stream, decoded into a buffer larger than the 30000-byte chunk.
  // Every chunk but the last must fill 30000 bytes, so a 70000-byte file checks as 30000, 30000
  // and 10000. A file with no chunks gives an empty string.
  for (uint32_t c = 0; c < file.chunkCount; ++c) {
    const PayloadChunkView chunk = payloadChunk(view, file.firstChunk + c);
    unsigned char piece[32000];
    uLongf size = sizeof piece;
    EXPECT_EQ(Z_OK, uncompress(piece, &size, chunk.data, chunk.length));
    EXPECT_TRUE(size == 30000 || c + 1 == file.chunkCount) << file.path << " chunk " << c;
    bytes.append(reinterpret_cast<const char*>(piece), size);
  }
  return bytes;
}

uint64_t chunkBytes(const PayloadImageView& view) {
  uint64_t total = 0;
  // Adds the compressed lengths of every chunk, the figure the summary prints after the arrow.
  for (uint32_t c = 0; c < view.chunkCount; ++c) total += payloadChunk(view, c).length;
  return total;
}

// --lzma writes one LZMA stream with the dictionary and properties it was
// given, and the readers take it back whole.
TEST_F(Mksetup, LzmaWritesOneStreamWithTheGivenDictionary) {
  const std::string out = (dir_ / "out" / "setup.exe").string();
  std::vector<std::string> args = packArgs(out);
  // The dictionary is given with a unit, 64K, and must come back as 65536 in the payload header.
  args.insert(args.end(), {"--lzma", "--lzma-dict", "64K"});
  ASSERT_EQ(0, run(args)) << stderr_;
  Packed packed;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(out), &packed));
  EXPECT_EQ(packed.view.method, kPayloadMethodLzma);
  EXPECT_EQ(packed.view.dictionarySize, 65536u);
  EXPECT_EQ(packed.view.properties, 3u);  // lc 3, lp 0, pb 0
  EXPECT_GT(payloadSolidStreamSize(packed.view), 5u);
  // The tables are the front of the stream's output: nothing is stored
  // after the stream, and they come back as the header sizes them.
  EXPECT_EQ(packed.view.recordOffset, packed.view.usedSize);
  EXPECT_EQ(packed.tables.size(), packed.view.tablesSize);
  EXPECT_EQ(packed.view.tablesSize, uint64_t{kPayloadRecordSize} +
                                        uint64_t{packed.view.fileCount} * kPayloadFileEntrySize +
                                        uint64_t{packed.view.chunkCount} * kPayloadChunkEntrySize +
                                        packed.view.stringsSize);
  // A second run, --test, reads the written file back on its own and reports OK.
  ASSERT_EQ(0, run({"--test", out})) << stderr_;
  EXPECT_NE(stdout_.find("OK: "), std::string::npos) << stdout_;
}

TEST_F(Mksetup, PackedSectionParsesBackIntoAWellFormedPe) {
  const std::string out = (dir_ / "out" / "setup.exe").string();
  ASSERT_EQ(0, run(packArgs(out))) << stderr_;
  // A program, so its owner can run it (under Wine, say) as it is.
  EXPECT_NE(fs::perms::none, fs::status(out).permissions() & fs::perms::owner_exec);
  Packed packed;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(out), &packed));
  const std::string& file = packed.file;
  const std::string engine = fakeEngine('E');

  // The engine's own section and its bytes are untouched; the payload is the
  // last section, placed and sized by the alignments.
  EXPECT_EQ(2, le16(file, kPe + 6));
  EXPECT_EQ(engine.substr(0x400, 0x200), file.substr(0x400, 0x200));
  // Section headers are 40 bytes each, so the new one follows the engine's at kTable+40 and
  // carries the payload section's eight-byte name.
  EXPECT_EQ(0, std::memcmp(&file[kTable + 40], kPayloadSectionName, 8));
  // 0x600 is where the engine's file ended, and 0x2000 was the engine's SizeOfImage, the first
  // free address.
  EXPECT_EQ(0x600u, packed.section.rawOffset);
  EXPECT_EQ(0x2000u, packed.section.virtualAddress);
  EXPECT_EQ(packed.view.usedSize, packed.section.virtualSize);
  EXPECT_EQ(0u, packed.section.rawSize % 0x200);
  // The raw size is the used size rounded up to 0x200: a used size of 0x1234 gives 0x1400, so less
  // than 0x200 bytes of padding.
  EXPECT_LT(packed.section.rawSize - packed.section.virtualSize, 0x200u);
  EXPECT_EQ(file.size(), uint64_t{packed.section.rawOffset} + packed.section.rawSize);
  // The new section is marked as readable initialized data, without the execute flag.
  EXPECT_EQ(0x40000040u, le32(file, kTable + 40 + 36));
  // SizeOfImage grows to the section's end, rounded up to 0x1000: a virtual size of 0x1234 gives
  // 0x2000 + 0x1234 = 0x3234, which rounds up to 0x4000.
  EXPECT_EQ((0x2000 + packed.section.virtualSize + 0xFFF) / 0x1000 * 0x1000,
            le32(file, kOptional + 56));
  // SizeOfInitializedData is the engine's 0x200 plus the payload's raw size.
  EXPECT_EQ(0x200 + packed.section.rawSize, le32(file, kOptional + 8));
  // The stored checksum must equal one recomputed over the whole output, and it must be nonzero,
  // so the field really is filled.
  EXPECT_EQ(referenceChecksum(file, kOptional + 64), le32(file, kOptional + 64));
  EXPECT_NE(0u, le32(file, kOptional + 64));

  const ProductConfig product = payloadRecord(packed.view);
  EXPECT_STREQ("Grp", product.groupName);
  EXPECT_STREQ("Add it?", product.startupQuestion);
  EXPECT_STREQ("bin/main.exe", product.mainProgram);
  EXPECT_EQ(1, product.startupMinimized);
  ASSERT_EQ(files_.size(), packed.view.fileCount);
  // One count per file, from the sizes in SetUp: 70000, 0, 30000, 45000 and 5000 bytes.
  const uint32_t expectedChunks[] = {3, 0, 1, 2, 1};
  for (uint32_t i = 0; i < packed.view.fileCount; ++i) {
    const PayloadFileView entry = payloadFile(packed.view, i);
    EXPECT_STREQ(files_[i].payloadPath, entry.path);
    EXPECT_EQ(files_[i].bytes.size(), entry.size) << entry.path;
    EXPECT_EQ(expectedChunks[i], entry.chunkCount) << entry.path;
    EXPECT_TRUE(inflateFile(packed.view, entry) == files_[i].bytes) << entry.path;
  }
  // Default mode is zlib's default: every stream starts 0x78 0x9C.
  for (uint32_t c = 0; c < packed.view.chunkCount; ++c) {
    const PayloadChunkView chunk = payloadChunk(packed.view, c);
    EXPECT_EQ(0x78, chunk.data[0]);
    EXPECT_EQ(0x9C, chunk.data[1]);
  }
  // A normal setup's payload has no flags set; the built uninstaller's has kPayloadTablesOnly.
  EXPECT_EQ(0u, packed.view.flags);
  // The summary, with the thousands separators taken out.
  std::string summary;
  for (char c : stdout_)
    if (c != ',') summary.push_back(c);
  unsigned files = 0;
  unsigned long long in = 0, chunks = 0, size = 0;
  double percent = 0;
  // The five fields are the file count, the input bytes, the compressed chunk bytes, the
  // percentage and the output size. For example, 150000 -> 60000 bytes would print 40.0%.
  ASSERT_EQ(
      5, std::sscanf(summary.c_str(), "mksetup: %u files %llu -> %llu bytes (%lf%%) setup.exe %llu",
                     &files, &in, &chunks, &percent, &size))
      << stdout_;
  EXPECT_EQ(5u, files);
  // The five sources in SetUp add up to 150000 bytes.
  EXPECT_EQ(150000u, in);
  EXPECT_EQ(chunkBytes(packed.view), chunks);
  // The percentage is printed rounded, so it may differ from the exact ratio by up to 0.05.
  EXPECT_NEAR(100.0 * chunks / in, percent, 0.05);
  EXPECT_EQ(file.size(), size);
}

TEST_F(Mksetup, BuiltUninstallerListsEveryPathWithoutContents) {
  std::string list = readFile(dir_ / "src" / "files.list");
  // Replaces the last line, from the quoted qxuninst.exe to the end, with an unquoted
  // <uninstaller> source, which makes mksetup build the uninstaller from the uninstall engine.
  list.replace(list.find("\"qxuninst.exe\""), std::string::npos, "qxuninst.exe <uninstaller>\n");
  writeFile(dir_ / "src" / "files.list", list);
  const std::string out = (dir_ / "out" / "setup.exe").string();
  const std::string alone = (dir_ / "out" / "alone.exe").string();
  std::vector<std::string> args = packArgs(out);
  args.push_back("--uninstaller-out");
  args.push_back(alone);
  ASSERT_EQ(0, run(args)) << stderr_;

  Packed uninstaller;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(alone), &uninstaller));
  const std::string& image = uninstaller.file;
  EXPECT_EQ(fakeEngine('U').substr(0x400, 0x200), image.substr(0x400, 0x200));
  // The uninstaller carries the tables only: each entry has a path and a size but no chunks.
  EXPECT_EQ(kPayloadTablesOnly, uninstaller.view.flags);
  EXPECT_EQ(0u, uninstaller.view.chunkCount);
  EXPECT_STREQ("Grp 1.0", payloadRecord(uninstaller.view).displayName);
  EXPECT_EQ(referenceChecksum(image, kOptional + 64), le32(image, kOptional + 64));
  ASSERT_EQ(files_.size(), uninstaller.view.fileCount);
  for (uint32_t i = 0; i < uninstaller.view.fileCount; ++i) {
    const PayloadFileView entry = payloadFile(uninstaller.view, i);
    EXPECT_STREQ(files_[i].payloadPath, entry.path);
    EXPECT_EQ(0u, entry.chunkCount);
    // Its own entry holds its own size.
    EXPECT_EQ(i + 1 == files_.size() ? image.size() : files_[i].bytes.size(), entry.size)
        << entry.path;
  }

  // The setup carries exactly that uninstaller as its payload file.
  Packed setup;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(out), &setup));
  // The setup's last entry is that built uninstaller, compressed whole, and it inflates to the
  // very bytes written to --uninstaller-out.
  const PayloadFileView last = payloadFile(setup.view, setup.view.fileCount - 1);
  EXPECT_STREQ("qxuninst.exe", last.path);
  EXPECT_EQ(image.size(), last.size);
  EXPECT_TRUE(inflateFile(setup.view, last) == image);

  // Quoted, the same word is an ordinary source file of that name.
  list.replace(list.find("<uninstaller>"), std::string::npos, "\"<uninstaller>\"\n");
  writeFile(dir_ / "src" / "files.list", list);
  // The second replace puts quotes around the word, and a file of that name is written in src so
  // the run can read it.
  writeFile(dir_ / "src" / "<uninstaller>", "a file");
  ASSERT_EQ(0, run(packArgs(out))) << stderr_;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(out), &setup));
  EXPECT_EQ("a file", inflateFile(setup.view, payloadFile(setup.view, setup.view.fileCount - 1)));
}

TEST_F(Mksetup, RefusalsWriteNothing) {
  const fs::path src = dir_ / "src";
  // Engines that cannot take the section.
  std::string overlay = fakeEngine('E') + "SIGNATURE";
  std::string packed = fakeEngine('E');
  // The only section is renamed to the payload section's name, as if the engine were already
  // packed.
  std::memcpy(&packed[kTable], kPayloadSectionName, 8);
  std::string crowded = fakeEngine('E');
  // SizeOfHeaders ends 20 bytes into the slot a second header would use (kTable+40 to kTable+80),
  // so one more header does not fit.
  storeLe32(&crowded, kOptional + 60, kTable + 40 + 20);  // SizeOfHeaders
  std::string pe64 = fakeEngine('E');
  // Magic 0x20B marks a PE32+ image, not PE32.
  pe64[kOptional + 1] = 0x02;
  std::string usedRoom = fakeEngine('E');
  // One nonzero byte inside the second header's slot makes that room count as in use, although
  // SizeOfHeaders leaves space for it.
  usedRoom[kTable + 40 + 3] = 1;
  // An image already reaching near 4 GB leaves a page for the section, so
  // the payload runs out of room while it streams.
  std::string high = fakeEngine('E');
  storeLe32(&high, kOptional + 56, 0xFFFFE000);
  writeFile(dir_ / "high.exe", high);
  writeFile(dir_ / "overlay.exe", overlay);
  writeFile(dir_ / "packed.exe", packed);
  writeFile(dir_ / "crowded.exe", crowded);
  writeFile(dir_ / "pe64.exe", pe64);
  writeFile(dir_ / "used-room.exe", usedRoom);
  // Not an executable at all.
  writeFile(dir_ / "text.exe", "just text\n");
  writeFile(src / "bad.desc",
            std::string(kDescription).replace(0, 9, "groupNme"));  // unknown field, line 1
  writeFile(src / "late.desc", std::string(kDescription) + "offerStartup = 0\n");
  writeFile(src / "path.list",
            "bin/main.exe bin/main.exe\nqxuninst.exe qxuninst.exe\n../x empty.dat\n");
  writeFile(src / "missing.list", "bin/main.exe bin/main.exe\nqxuninst.exe gone.exe\n");
  writeFile(src / "two.list",
            "bin/main.exe bin/main.exe\nqxuninst.exe <uninstaller>\nb.exe <uninstaller>\n");
  // Here the payload path is 100 + 1 + 48 = 149 characters, one more than the 148 allowed with a
  // folder of 100.
  writeFile(src / "long.list", "bin/main.exe bin/main.exe\nqxuninst.exe qxuninst.exe\n" +
                                   std::string(100, 'd') + "/" + std::string(48, 'f') +
                                   " empty.dat\n");
  // Every path fits a folder of 100 characters, but not the default folder
  // of a group name of 120.
  writeFile(src / "long-group.desc",
            std::string(kDescription).replace(13, 3, std::string(120, 'G')));
  writeFile(src / "deep.list", "bin/main.exe bin/main.exe\nqxuninst.exe qxuninst.exe\n" +
                                   std::string(100, 'd') + "/" + std::string(11, 'f') +
                                   " empty.dat\n");

  // Every case runs with dir_ as its working folder, and the messages quote names as they were
  // given.
  const std::string desc = "src/product.desc", list = "src/files.list";
  const std::string engines = " --engine engine.exe --uninstall-engine uninstall-engine.exe";
  // Exit 2 covers refusals of the command line and of the outputs named. Exit 1 covers problems
  // found in the inputs or engines, or while writing. says is a piece of the expected stderr.
  struct Case {
    const char* what;
    std::string args;
    int exit;
    std::string says;
  } cases[] = {
      {"no arguments", "", 2, "usage: mksetup"},
      {"no output", desc + " " + list + engines, 2, "no output"},
      {"output without a name", desc + " " + list + engines + " -o", 2, "-o needs a value"},
      {"unknown option", desc + " " + list + engines + " -o out/setup.exe --fast", 2,
       "unknown option --fast"},
      {"third name", desc + " " + list + " extra" + engines + " -o out/setup.exe", 2,
       "got 3 names"},
      {"no threads", desc + " " + list + engines + " -j 0 -o out/setup.exe", 2, "from 1 to 256"},
      {"threads not a number", desc + " " + list + engines + " -j2x -o out/setup.exe", 2,
       "not \"2x\""},
      {"LZMA dictionary without LZMA",
       desc + " " + list + engines + " --lzma-dict 8M -o out/setup.exe", 2,
       "--lzma-dict goes with --lzma"},
      {"LZMA dictionary too small",
       desc + " " + list + engines + " --lzma --lzma-dict 4095 -o out/setup.exe", 2,
       "from 4K to 64M (such as 8M, 65536 or 512K), not \"4095\""},
      {"LZMA dictionary too large",
       desc + " " + list + engines + " --lzma --lzma-dict 65M -o out/setup.exe", 2, "not \"65M\""},
      {"LZMA dictionary of no unit", desc + " " + list + engines + " --lzma --lzma-dict 8G -o x", 2,
       "not \"8G\""},
      {"LZMA and --best", desc + " " + list + engines + " --lzma --best -o out/setup.exe", 2,
       "--best and --lzma cannot be combined"},
      {"bad description line", "src/bad.desc " + list + engines + " -o out/setup.exe", 1,
       "src/bad.desc:1: unknown field \"groupNme\""},
      {"field twice", "src/late.desc " + list + engines + " -o out/setup.exe", 1,
       "src/late.desc:10: field offerStartup given again (first on line 4)"},
      {"bad payload path", desc + " src/path.list" + engines + " -o out/setup.exe", 1,
       "src/path.list:3: \"../x\""},
      {"missing source", desc + " src/missing.list" + engines + " -o out/setup.exe", 1,
       "src/missing.list:2: cannot read \"src/gone.exe\": No such file or directory"},
      {"path too long", desc + " src/long.list" + engines + " -o out/setup.exe", 1,
       "src/long.list:3: \"ddddd"},
      {"path too long, its limit", desc + " src/long.list" + engines + " -o out/setup.exe", 1,
       "the payload path has 149 characters, more than 148: installed in a folder of up to 100 "
       "characters"},
      {"path too long for the default folder",
       "src/long-group.desc src/deep.list" + engines + " -o out/setup.exe", 1,
       "src/deep.list:3: \"" + std::string(60, 'd') +
           "...\" has 112 characters: below the default folder \"C:\\Program Files\\" +
           std::string(60, 'G') + "...\" (137 characters) at most 111"},
      {"two built uninstallers", desc + " src/two.list" + engines + " -o out/setup.exe", 1,
       "src/two.list:3: <uninstaller> given again (first on line 2)"},
      {"missing description", "src/none.desc " + list + engines + " -o out/setup.exe", 1,
       "cannot read \"src/none.desc\""},
      {"missing engine", desc + " " + list + " --engine none.exe -o out/setup.exe", 1,
       "cannot read the setup engine \"none.exe\""},
      {"engine not PE", desc + " " + list + " --engine text.exe -o out/setup.exe", 1,
       "engine \"text.exe\": not a Windows executable"},
      {"engine not PE32", desc + " " + list + " --engine pe64.exe -o out/setup.exe", 1,
       "not a 32-bit (PE32) executable"},
      {"engine already packed", desc + " " + list + " --engine packed.exe -o out/setup.exe", 1,
       "already has a .payload section"},
      {"engine with an overlay", desc + " " + list + " --engine overlay.exe -o out/setup.exe", 1,
       "has 9 bytes after its last section"},
      {"engine without header room", desc + " " + list + " --engine crowded.exe -o out/setup.exe",
       1, "no room for one more section header"},
      {"engine with the room in use",
       desc + " " + list + " --engine used-room.exe -o out/setup.exe", 1,
       "no room for one more section header"},
      {"uninstaller engine not PE",
       desc + " " + list +
           " --engine engine.exe --uninstall-engine text.exe --uninstaller-out "
           "out/u.exe -o out/setup.exe",
       1, "engine \"text.exe\": not a Windows executable"},
      {"payload past 4 GB",
       desc + " " + list + " --engine high.exe" +
           " --uninstall-engine uninstall-engine.exe -o out/setup.exe",
       1, "the payload would pass the 4 GB an executable can hold"},
      {"output is the engine", desc + " " + list + engines + " -o ./engine.exe", 2,
       "-o \"./engine.exe\" is the setup engine \"engine.exe\""},
      {"output is a source", desc + " " + list + engines + " -o src/../src/exact.bin", 2,
       "-o \"src/../src/exact.bin\" is the source \"src/exact.bin\" (src/files.list:4)"},
      {"output folder missing", desc + " " + list + engines + " -o out/none/setup.exe", 1,
       "cannot create \"out/none/setup.exe."},
      {"folder at the output", desc + " " + list + engines + " -o out/taken", 2,
       "-o \"out/taken\" is a folder, not a regular file"},
  };
  // It is made only now, so each case finds exactly setup.exe and taken in out; one case aims -o
  // at it.
  fs::create_directories(dir_ / "out" / "taken");
  // An earlier setup stays as it was.
  writeFile(dir_ / "out" / "setup.exe", "earlier");
  // After each refusal, out holds the same two names and no temporary file. The earlier setup, the
  // empty folder, the engine and exact.bin (which one case names as -o) must all be unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(c.exit, runProgram(dir_, c.args)) << c.what << "\n" << stderr_;
    EXPECT_NE(std::string::npos, stderr_.find(c.says)) << c.what << "\n" << stderr_;
    EXPECT_EQ("", stdout_) << c.what;
    std::vector<std::string> left = outFolder();
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"setup.exe", "taken"}), left) << c.what;
    EXPECT_EQ("earlier", readFile(dir_ / "out" / "setup.exe")) << c.what;
    EXPECT_TRUE(fs::is_empty(dir_ / "out" / "taken")) << c.what;
    EXPECT_TRUE(fakeEngine('E') == readFile(dir_ / "engine.exe")) << c.what;
    EXPECT_TRUE(files_[2].bytes == readFile(dir_ / "src" / "exact.bin")) << c.what;
  }

  // What succeeds: the help, the version, and a quiet run that prints nothing.
  EXPECT_EQ(0, runProgram(dir_, "--help"));
  EXPECT_EQ(0u, stdout_.find("usage: mksetup"));
  EXPECT_EQ(0, runProgram(dir_, "--version"));
  // --version prints exactly the name, the version constant and a newline.
  EXPECT_EQ(std::string("mksetup ") + kMksetupVersion + "\n", stdout_);
  // With -q a successful run prints nothing, and it replaces the earlier setup.
  EXPECT_EQ(0, runProgram(dir_, desc + " " + list + engines + " -q -o out/setup.exe"));
  EXPECT_EQ("", stdout_ + stderr_);
  EXPECT_NE("earlier", readFile(dir_ / "out" / "setup.exe"));
}

// What an output may not be: a device, a FIFO, a socket, a folder, a link,
// an input under another name, or the other output. Each is refused with
// exit 2 before anything is written, and what stood there stays as it was.
// A folder named as a source: every regular file below it, nested folders
// included, in byte order of the path below the folder; an empty folder adds
// nothing and is told; a link anywhere below is refused, naming it.
TEST_F(Mksetup, FolderSourcesAddTheirTreeAndRefuseLinks) {
  const fs::path tree = dir_ / "src" / "manual";
  // Six files at several depths, one name with a blank, and names that differ only in case. In the
  // expected byte order, A.md comes before a.txt because 'A' sorts before 'a'.
  const std::vector<std::pair<std::string, std::string>> below = {
      {"b.txt", "bee"}, {"a.txt", "ay"},         {"sub/z.txt", "zed"}, {"sub/deeper/y.txt", "why"},
      {"A.md", "big"},  {"sub/x y.txt", "blank"}};
  for (const auto& [path, bytes] : below) {
    fs::create_directories((tree / path).parent_path());
    writeFile(tree / path, bytes);
  }
  // An empty folder nested inside the tree adds no entry; the count below proves it.
  fs::create_directories(tree / "nothing-here");
  fs::create_directories(dir_ / "src" / "empty");
  writeFile(dir_ / "src" / "files.list",
            "bin/main.exe bin/main.exe\nqxuninst.exe qxuninst.exe\ndocs/  manual/\n"
            "extras empty\n");
  const std::string out = (dir_ / "out" / "setup.exe").string();
  ASSERT_EQ(0, run(packArgs(out))) << stderr_;
  EXPECT_NE(std::string::npos,
            stderr_.find("files.list:4: the folder \"empty\" holds no files, so it adds nothing"))
      << stderr_;
  Packed setup;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(out), &setup));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"docs/A.md", "big"},          {"docs/a.txt", "ay"},
      {"docs/b.txt", "bee"},         {"docs/sub/deeper/y.txt", "why"},
      {"docs/sub/x y.txt", "blank"}, {"docs/sub/z.txt", "zed"}};
  ASSERT_EQ(2 + expected.size(), setup.view.fileCount);
  for (size_t i = 0; i < expected.size(); ++i) {
    const PayloadFileView file = payloadFile(setup.view, 2 + static_cast<uint32_t>(i));
    EXPECT_EQ(expected[i].first, file.path);
    EXPECT_EQ(expected[i].second, inflateFile(setup.view, file)) << file.path;
  }

  // A link below, to a file or to a folder, is never followed.
  fs::create_symlink("../a.txt", tree / "sub" / "deeper" / "link.txt");
  fs::create_directory_symlink("/etc", tree / "etc");
  fs::remove(out);
  EXPECT_EQ(1, run(packArgs(out)));
  // Each message gives the list file, the line and the link's path beginning with manual/ as the
  // list wrote it.
  const std::string where = (dir_ / "src" / "files.list").string() + ":3: \"manual/";
  EXPECT_NE(std::string::npos,
            stderr_.find(where + "etc\" is a symbolic link; links below a folder source are not "
                                 "followed"))
      << stderr_;
  EXPECT_NE(std::string::npos, stderr_.find(where + "sub/deeper/link.txt\" is a symbolic link"))
      << stderr_;
  EXPECT_FALSE(fs::exists(out));
}

// One run names every problem of both inputs, each with its file and line,
// up to 50 lines and a count of the rest.
TEST_F(Mksetup, OneRunReportsEveryProblem) {
  std::string description = kDescription;
  // "Grp" with its quotes is five characters and "grp.ini" nine, so each replace swaps exactly the
  // quoted value.
  description.replace(description.find("\"Grp\""), 5, "\"G[r]p\"");
  description.replace(description.find("\"grp.ini\""), 9, "\"grp:ini\"");
  writeFile(dir_ / "src" / "product.desc", description);
  writeFile(dir_ / "src" / "files.list",
            "bin/main.exe bin/main.exe\nqxuninst.exe qxuninst.exe\n"
            "man/Algorithm::Diff.3pm.gz empty.dat\n"
            "docs/read me.txt readme.txt\n"
            "Docs/A.txt empty.dat\ndocs/a.TXT empty.dat\nnot-there.txt gone.dat\n");
  const std::string out = (dir_ / "out" / "setup.exe").string();
  EXPECT_EQ(1, run(packArgs(out)));
  const std::string desc = (dir_ / "src" / "product.desc").string();
  const std::string list = (dir_ / "src" / "files.list").string();
  const std::string wanted[] = {
      desc + ":1: field groupName \"G[r]p\": has '[' at position 2",
      desc +
          ":3: field settingsFileName \"grp:ini\": has ':' at position 4, which Windows does "
          "not allow in names",
      list +
          ":3: \"man/Algorithm::Diff.3pm.gz\": a file path has a name Windows does not create "
          "as written: it has ':' at position 14, which Windows does not allow in names",
      list +
          ":4: unexpected text after the source path (a path with blanks goes in double "
          "quotes",
      list + ":6: \"docs/a.TXT\" names the same file on Windows as \"Docs/A.txt\" on line 5",
      list + ":7: cannot read \"" + (dir_ / "src" / "gone.dat").string() + "\"",
  };
  // at keeps the last position found, so each expected line must come at or after the one before
  // it: the description's problems first, then the list's, by line.
  size_t at = 0;
  for (const std::string& line : wanted) {
    const size_t found = stderr_.find(line);
    EXPECT_NE(std::string::npos, found) << line << "\n" << stderr_;
    if (found != std::string::npos) {
      EXPECT_GE(found, at) << "out of order: " << line;
      at = found;
    }
  }
  EXPECT_FALSE(fs::exists(out));

  // Past 50 lines the rest are counted.
  std::string many = "bin/main.exe bin/main.exe\nqxuninst.exe qxuninst.exe\n";
  for (int i = 0; i < 60; ++i) many += "bad" + std::to_string(i) + "? empty.dat\n";
  writeFile(dir_ / "src" / "product.desc", kDescription);
  writeFile(dir_ / "src" / "files.list", many);
  EXPECT_EQ(1, run(packArgs(out)));
  EXPECT_NE(std::string::npos, stderr_.find(list + ":52: \"bad49?\""));
  EXPECT_EQ(std::string::npos, stderr_.find("bad50?"));
  EXPECT_NE(std::string::npos, stderr_.find("\nand 10 more problems\n")) << stderr_;
}

TEST_F(Mksetup, OutputsAreNewOrRegularFilesOnly) {
  const fs::path out = dir_ / "out";
  // A FIFO, which an output must never open.
  ASSERT_EQ(0, mkfifo((out / "fifo").c_str(), 0644));
  // A device node of the test's own, the null device's numbers: harmless
  // even if written to. Where nodes cannot be made, the case is left out.
  const bool haveDevice = mknod((out / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  if (!haveDevice) std::printf("no device node case: mknod: %s\n", std::strerror(errno));
  // A link to the null device is refused as the device it points to, and the link itself must stay
  // in place.
  fs::create_symlink("/dev/null", out / "to-dev-null");
  fs::create_directories(out / "taken");
  writeFile(out / "setup.exe", "earlier");
  // A link to the earlier setup, a link into the sources, and a second hard link to setup.exe that
  // the last case uses to name one file twice.
  fs::create_symlink("setup.exe", out / "to-setup");
  fs::create_symlink("../src/files.list", out / "to-list");
  fs::create_hard_link(out / "setup.exe", out / "hard-setup");
  // A bound Unix socket leaves a socket file at out/socket after it is closed; its path must fit
  // sun_path with the terminating zero.
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (out / "socket").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(0, bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address));
  close(listening);

  const std::string inputs =
      "src/product.desc src/files.list --engine engine.exe --uninstall-engine uninstall-engine.exe";
  struct Case {
    const char* what;
    std::string outputs;
    const char* says;
  };
  // Each case must exit 2 before anything is written. The messages name the option as given, then
  // what stands at that name.
  std::vector<Case> cases = {
      {"a FIFO", "-o out/fifo", "-o \"out/fifo\" is a FIFO, not a regular file"},
      {"a link to the null device", "-o out/to-dev-null",
       "-o \"out/to-dev-null\" is a device, not a regular file"},
      {"a socket", "--uninstaller-out out/socket",
       "--uninstaller-out \"out/socket\" is a socket, not a regular file"},
      {"a folder", "-o out/taken/", "-o \"out/taken/\" is a folder, not a regular file"},
      {"a link to a regular file", "-o out/to-setup",
       "-o \"out/to-setup\" is a symbolic link; name the file it points to"},
      {"the description", "-o src/../src/product.desc",
       "-o \"src/../src/product.desc\" is the product description \"src/product.desc\""},
      {"the file list through a link", "-o out/to-list",
       "-o \"out/to-list\" is the file list \"src/files.list\""},
      {"a source", "--uninstaller-out src/bin/../readme.txt",
       "--uninstaller-out \"src/bin/../readme.txt\" is the source \"src/readme.txt\" "
       "(src/files.list:5)"},
      {"the uninstaller engine", "--uninstaller-out ./uninstall-engine.exe",
       "--uninstaller-out \"./uninstall-engine.exe\" is the uninstaller engine "
       "\"uninstall-engine.exe\""},
      {"the setup engine, not read without -o", "--uninstaller-out engine.exe",
       "--uninstaller-out \"engine.exe\" is the setup engine \"engine.exe\""},
      {"one new file twice", "-o out/new.exe --uninstaller-out out/../out/./new.exe",
       "-o \"out/new.exe\" and --uninstaller-out \"out/../out/./new.exe\" name the same file"},
      {"one file by two names", "-o out/setup.exe --uninstaller-out out/hard-setup",
       "-o \"out/setup.exe\" and --uninstaller-out \"out/hard-setup\" name the same file"},
  };
  // This case is added only where mknod worked above.
  if (haveDevice) {
    cases.push_back({"a device", "--uninstaller-out out/null -o out/new.exe",
                     "--uninstaller-out \"out/null\" is a device, not a regular file"});
  }
  const std::vector<std::string> before = [&] {
    std::vector<std::string> names = outFolder();
    std::sort(names.begin(), names.end());
    return names;
  }();
  const std::string list = readFile(dir_ / "src" / "files.list");
  // Each special file is checked with lstat, so links are not followed. The FIFO, socket and
  // device keep their types, the links keep their targets, and the hard-linked setup.exe keeps two
  // links and its earlier text.
  for (const Case& c : cases) {
    EXPECT_EQ(2, runProgram(dir_, inputs + " " + c.outputs)) << c.what << "\n" << stderr_;
    EXPECT_NE(std::string::npos, stderr_.find("mksetup: " + std::string(c.says))) << c.what << "\n"
                                                                                  << stderr_;
    EXPECT_EQ("", stdout_) << c.what;
    std::vector<std::string> left = outFolder();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(before, left) << c.what;
    struct stat status;
    EXPECT_TRUE(lstat((out / "fifo").c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) << c.what;
    EXPECT_TRUE(lstat((out / "socket").c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
        << c.what;
    if (haveDevice) {
      EXPECT_TRUE(lstat((out / "null").c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
                  status.st_rdev == makedev(1, 3))
          << c.what;
    }
    EXPECT_TRUE(fs::is_symlink(out / "to-dev-null")) << c.what;
    std::error_code noLink;
    EXPECT_EQ(fs::path("/dev/null"), fs::read_symlink(out / "to-dev-null", noLink)) << c.what;
    EXPECT_TRUE(fs::is_symlink(out / "to-setup")) << c.what;
    EXPECT_TRUE(fs::is_symlink(out / "to-list")) << c.what;
    EXPECT_TRUE(fs::is_directory(out / "taken") && fs::is_empty(out / "taken")) << c.what;
    EXPECT_EQ("earlier", readFile(out / "setup.exe")) << c.what;
    EXPECT_EQ(2u, fs::hard_link_count(out / "setup.exe")) << c.what;
    EXPECT_EQ(kDescription, readFile(dir_ / "src" / "product.desc")) << c.what;
    EXPECT_EQ(list, readFile(dir_ / "src" / "files.list")) << c.what;
    EXPECT_TRUE(fakeEngine('E') == readFile(dir_ / "engine.exe")) << c.what;
    EXPECT_TRUE(fakeEngine('U') == readFile(dir_ / "uninstall-engine.exe")) << c.what;
    for (const SourceFile& file : files_) {
      EXPECT_TRUE(file.bytes == readFile(dir_ / "src" / file.sourceName))
          << c.what << ": " << file.sourceName;
    }
  }

  // An existing regular file is still replaced, the engines' output beside
  // the engines included.
  EXPECT_EQ(0, runProgram(dir_, inputs + " -q -o out/setup.exe --uninstaller-out out/u.exe"))
      << stderr_;
  EXPECT_NE("earlier", readFile(out / "setup.exe"));
  EXPECT_TRUE(fs::is_regular_file(out / "u.exe"));
}

// Same inputs, same bytes: from another working folder, with relative or
// absolute names, on one thread or several.
TEST_F(Mksetup, OutputDependsOnTheInputsOnly) {
  // Two large sources of 400000 and 600000 bytes add many 30000-byte chunks for -j to spread over
  // threads.
  files_.push_back({"big/noise.bin", "noise.bin", noise(400000, 9)});
  files_.push_back({"big/text.txt", "text.txt", text(600000)});
  writeSources();
  fs::create_directories(dir_ / "elsewhere");
  // From src, with relative names, on one thread.
  ASSERT_EQ(0, runProgram(dir_ / "src",
                          "product.desc files.list --engine ../engine.exe --uninstall-engine "
                          "../uninstall-engine.exe -j1 -o ../out/one.exe"))
      << stderr_;
  // From a second folder, with the description absolute and the rest relative, on four threads;
  // the absolute paths are quoted so each stays one word.
  ASSERT_EQ(0, runProgram(dir_ / "elsewhere",
                          "'" + (dir_ / "src/product.desc").string() +
                              "' ../src/files.list "
                              "--engine ../engine.exe --uninstall-engine ../uninstall-engine.exe "
                              "-j 4 -o '" +
                              (dir_ / "out/four.exe").string() + "'"))
      << stderr_;
  const std::string one = readFile(dir_ / "out" / "one.exe");
  // Large enough to show that the big sources were packed.
  ASSERT_GT(one.size(), 500000u);
  EXPECT_TRUE(one == readFile(dir_ / "out" / "four.exe"));
  // In process too: the sanitized library agrees with the program.
  ASSERT_EQ(0, run(packArgs((dir_ / "out" / "two.exe").string()))) << stderr_;
  EXPECT_TRUE(one == readFile(dir_ / "out" / "two.exe"));
}

TEST_F(Mksetup, BestIsStandardZlibAndNoLarger) {
  files_.push_back({"big/text.txt", "text.txt", text(300000)});
  writeSources();
  const std::string normal = (dir_ / "out" / "normal.exe").string();
  const std::string best = (dir_ / "out" / "best.exe").string();
  ASSERT_EQ(0, run(packArgs(normal))) << stderr_;
  std::vector<std::string> args = packArgs(best);
  args.push_back("--best");
  ASSERT_EQ(0, run(args)) << stderr_;
  Packed a, b;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(normal), &a));
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(best), &b));
  // Chunking depends on sizes alone, so --best keeps the number of chunks and only makes them
  // smaller.
  ASSERT_EQ(a.view.chunkCount, b.view.chunkCount);
  for (uint32_t i = 0; i < b.view.fileCount; ++i) {
    const PayloadFileView entry = payloadFile(b.view, i);
    EXPECT_TRUE(inflateFile(b.view, entry) == files_[i].bytes) << entry.path;
  }
  EXPECT_LT(chunkBytes(b.view), chunkBytes(a.view));
  // The section's raw size is rounded to 0x200, so the file may keep its size, but it must not
  // grow.
  EXPECT_LE(b.file.size(), a.file.size());
  EXPECT_EQ(referenceChecksum(b.file, kOptional + 64), le32(b.file, kOptional + 64));
}

}  // namespace

namespace {

// --finalize: what a code signer does to a file (bytes appended after the
// image, as an Authenticode signature is), done by a shell command.
class Finalize : public Mksetup {
 protected:
  // The same rewrite as in the built-uninstaller test: the last list line becomes an unquoted
  // <uninstaller>. It must run before packing.
  void useBuiltUninstaller() {
    std::string list = readFile(dir_ / "src" / "files.list");
    list.replace(list.find("\"qxuninst.exe\""), std::string::npos, "qxuninst.exe <uninstaller>\n");
    writeFile(dir_ / "src" / "files.list", list);
  }
  std::vector<std::string> finalizeArgs(const std::string& out, const std::string& command) {
    // %1 in the command stands for the file the command is to work on.
    std::vector<std::string> args = packArgs(out);
    args.push_back("--finalize");
    args.push_back(command);
    return args;
  }
};

// Appended by the test commands. sizeof counts the terminating zero, hence the - 1 wherever the
// file's tail is compared.
constexpr char kSignature[] = "SIGNED BY THE TEST";

TEST_F(Finalize, BothExecutablesAreFinalizedAndTheTablesAgreeWithTheSignedUninstaller) {
  useBuiltUninstaller();
  // A folder with a blank and a quote in its name: %1 must reach the
  // command as one word whatever the path holds.
  fs::create_directories(dir_ / "out" / "it's here");
  const std::string out = (dir_ / "out" / "it's here" / "setup.exe").string();
  const std::string alone = (dir_ / "out" / "it's here" / "alone.exe").string();
  const std::string log = (dir_ / "finalized.log").string();
  // Appends the signature to %1, then logs %1 on a line of its own, so the log shows each file
  // given to the command and in what order.
  std::vector<std::string> args = finalizeArgs(
      out, std::string("printf %s '") + kSignature + "' >>%1 && printf '%s\\n' %1 >>'" + log + "'");
  args.push_back("--uninstaller-out");
  args.push_back(alone);
  ASSERT_EQ(0, run(args)) << stderr_;

  // The uninstaller twice (the second time recording the size the first
  // signature gave it), then the setup, each a temporary name beside -o.
  const std::string ran = readFile(log);
  std::vector<std::string> paths;
  // Splits the log into lines; text after the last newline is not taken.
  for (size_t at = 0, end; (end = ran.find('\n', at)) != std::string::npos; at = end + 1)
    paths.push_back(ran.substr(at, end - at));
  ASSERT_EQ(3u, paths.size()) << ran;
  // The uninstaller's two runs use one temporary name beside -o. The setup's own run uses a name
  // that starts with -o and a dot.
  EXPECT_EQ(paths[0], paths[1]);
  EXPECT_EQ(0u, paths[0].rfind(out + ".uninstaller.", 0)) << paths[0];
  EXPECT_EQ(0u, paths[2].rfind(out + ".", 0)) << paths[2];
  // The uninstaller's temporary file must be gone once the run succeeds.
  EXPECT_FALSE(fs::exists(paths[0])) << "the uninstaller's temporary file stays";
  // Only setup.exe and alone.exe remain in the folder.
  EXPECT_EQ(2u, std::distance(fs::directory_iterator(dir_ / "out" / "it's here"),
                              fs::directory_iterator()));

  const std::string signedUninstaller = readFile(alone);
  ASSERT_GT(signedUninstaller.size(), sizeof kSignature);
  EXPECT_EQ(kSignature,
            signedUninstaller.substr(signedUninstaller.size() - (sizeof kSignature - 1)));
  Packed uninstaller;
  ASSERT_NO_FATAL_FAILURE(openPacked(signedUninstaller, &uninstaller));
  const PayloadFileView self = payloadFile(uninstaller.view, uninstaller.view.fileCount - 1);
  EXPECT_STREQ("qxuninst.exe", self.path);
  // The uninstaller's own entry must hold the size of the signed file, as the setup's copy does
  // below.
  EXPECT_EQ(signedUninstaller.size(), self.size) << "its own list records the unsigned size";

  const std::string setupFile = readFile(out);
  EXPECT_EQ(kSignature, setupFile.substr(setupFile.size() - (sizeof kSignature - 1)));
  Packed setup;
  ASSERT_NO_FATAL_FAILURE(openPacked(setupFile, &setup));
  EXPECT_EQ(1, payloadRecord(setup.view).shipsUninstaller);
  const PayloadFileView packed = payloadFile(setup.view, setup.view.fileCount - 1);
  EXPECT_EQ(signedUninstaller.size(), packed.size);
  EXPECT_TRUE(inflateFile(setup.view, packed) == signedUninstaller)
      << "setup does not carry the signed uninstaller";
  // The entry's CRC is the CRC-32 of the signed uninstaller, started from 0.
  EXPECT_EQ(crc32Update(0, reinterpret_cast<const unsigned char*>(signedUninstaller.data()),
                        signedUninstaller.size()),
            packed.crc);

  // The reader takes the signed file as it took the unsigned one.
  std::string printed;
  // --test, --list and --extract must all read the signed setup; the extracted uninstaller is the
  // signed one.
  EXPECT_EQ(0, run({"--test", out}, &printed)) << printed;
  EXPECT_EQ(0, run({"--list", out}, &printed)) << printed;
  EXPECT_EQ(0, run({"--extract", out, (dir_ / "x").string()}, &printed)) << printed;
  EXPECT_EQ(signedUninstaller, readFile(dir_ / "x" / "qxuninst.exe"));
}

TEST_F(Finalize, AFailingOrDamagingCommandFailsTheRunAndLeavesNoOutput) {
  useBuiltUninstaller();
  const std::string out = (dir_ / "out" / "setup.exe").string();
  const std::string alone = (dir_ / "out" / "alone.exe").string();
  // The counter file lives in dir_, not in out, and only the last case uses it.
  const std::string counter = (dir_ / "counter").string();
  // Each command fails in its own way: a nonzero exit; a signal, where $$ is the command's own
  // shell, killed with 15; an emptied or truncated file; one byte overwritten halfway through the
  // setup; or a signer that appends 1, then 2, then 3 zero bytes as its counter grows.
  struct Case {
    std::string command;
    const char* message;
  } cases[] = {
      {"test -f %1 && exit 3", "exited with 3"},
      // The uninstaller passes, the setup does not.
      {"case %1 in *.uninstaller.*) ;; *) exit 4;; esac", "exited with 4"},
      {"kill -TERM $$ # %1", "was ended by signal 15"},
      {": >%1", "left no usable payload"},
      {"truncate -s 2000 %1", "left no usable payload"},
      // One byte in the middle of the setup: inside its chunks.
      {"printf X | dd of=%1 bs=1 seek=$(( $(stat -c %s %1) / 2 )) conv=notrunc 2>/dev/null",
       "left no usable payload: the payload is damaged"},
      // A signer whose output grows on every run never settles on a size.
      {"n=$(( $(cat '" + counter + "' 2>/dev/null || echo 0) + 1 )); echo $n >'" + counter +
           "'; head -c $n /dev/zero >>%1",
       "gives the uninstaller a different size on every run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> args = finalizeArgs(out, c.command);
    args.push_back("--uninstaller-out");
    args.push_back(alone);
    EXPECT_EQ(1, run(args));
    EXPECT_NE(std::string::npos, stderr_.find(c.message)) << stderr_;
    // out starts empty in this fixture and must stay empty after every failure.
    EXPECT_EQ(std::vector<std::string>{}, outFolder());
  }
  // Without %1 the command could not reach the file: a usage error.
  EXPECT_EQ(2, run(finalizeArgs(out, "osslsigncode sign -in setup.exe")));
  EXPECT_NE(std::string::npos, stderr_.find("--finalize needs %1")) << stderr_;
  EXPECT_EQ(std::vector<std::string>{}, outFolder());
}

// A product whose list names its own uninstaller file: only the setup is
// finalized, once.
TEST_F(Finalize, WithoutABuiltUninstallerOnlyTheSetupIsFinalized) {
  const std::string out = (dir_ / "out" / "setup.exe").string();
  const std::string log = (dir_ / "finalized.log").string();
  // The list ships its own qxuninst.exe, so the command runs only once, on the setup, and the
  // record says no uninstaller is built.
  ASSERT_EQ(0, run(finalizeArgs(out, std::string("printf '%s\\n' %1 >>'") + log + "'"))) << stderr_;
  const std::string ran = readFile(log);
  EXPECT_EQ(1, std::count(ran.begin(), ran.end(), '\n')) << ran;
  Packed setup;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(out), &setup));
  EXPECT_EQ(0, payloadRecord(setup.view).shipsUninstaller);
}

}  // namespace

namespace {

// The owned temporary output on its own: the earlier file stays until the
// commit, the temporary goes with the object, and a name already taken is
// never written nor removed.
TEST(PendingOutputTest, OwnsItsTemporaryUntilCommitted) {
  const fs::path dir = fs::temp_directory_path() / "pending-output-test";
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  const std::string final = (dir / "setup.exe").string();
  // The temporary name is the final name plus the process id and .tmp, so two objects in one
  // process aim at the same name.
  const std::string temporary = final + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
  auto names = [&dir] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  std::string error;
  writeFile(final, "earlier");

  {  // Dropped without a commit, written or not, open or closed.
    PendingOutput written, closed;
    ASSERT_EQ(1, written.create(final, PendingOutput::kProgram, &error)) << error;
    EXPECT_EQ(temporary, written.temporaryName());
    std::fputs("half", written.stream());
    // closed asks for the same temporary name while written holds it, so it fails, and the error
    // names that temporary.
    EXPECT_EQ(0, closed.create(final, PendingOutput::kProgram, &error))
        << "the same temporary name twice";
    EXPECT_NE(std::string::npos, error.find("cannot create \"" + temporary + "\"")) << error;
    EXPECT_EQ(
        (std::vector<std::string>{
            "setup.exe", "setup.exe." + std::to_string(static_cast<long>(getpid())) + ".tmp"}),
        names());
  }
  // Leaving the scope removed written's temporary, and the earlier file was never touched.
  EXPECT_EQ(std::vector<std::string>{"setup.exe"}, names());
  EXPECT_EQ("earlier", readFile(final));
  {
    PendingOutput closed;
    ASSERT_EQ(1, closed.create(final, PendingOutput::kProgram, &error)) << error;
    ASSERT_EQ(1, closed.close(&error)) << error;
    EXPECT_TRUE(fs::exists(temporary)) << "a closed output stays for a command to work on";
  }
  EXPECT_EQ(std::vector<std::string>{"setup.exe"}, names());

  // A file someone else left at the temporary name is neither written nor
  // removed.
  writeFile(temporary, "not ours");
  {
    PendingOutput refused;
    // create refuses a name that already exists rather than take over a file it did not make, and
    // that file stays.
    EXPECT_EQ(0, refused.create(final, PendingOutput::kProgram, &error));
  }
  EXPECT_EQ("not ours", readFile(temporary));
  fs::remove(temporary);

  // Committed: the final name holds the new bytes, with the mode asked for.
  const mode_t mask = umask(022);
  struct Case {
    const char* name;
    mode_t mode;
    fs::perms wanted;
  } cases[] = {{"setup.exe", PendingOutput::kProgram, fs::perms(0755)},
               {"setup.d", PendingOutput::kText, fs::perms(0644)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    {
      PendingOutput output;
      ASSERT_EQ(1, output.create(path, c.mode, &error)) << error;
      std::fputs("new", output.stream());
      ASSERT_EQ(1, output.commit(&error)) << error;
    }
    EXPECT_EQ("new", readFile(path));
    EXPECT_EQ(c.wanted, fs::status(path).permissions());
  }
  umask(mask);
  EXPECT_EQ((std::vector<std::string>{"setup.d", "setup.exe"}), names());

  // Two outputs, one of them blocked by a folder: neither is renamed.
  fs::create_directories(dir / "blocked");
  {
    PendingOutput first, second;
    ASSERT_EQ(1, first.create(final, PendingOutput::kProgram, &error)) << error;
    ASSERT_EQ(1, second.create((dir / "blocked").string(), PendingOutput::kProgram, &error));
    std::fputs("newer", first.stream());
    PendingOutput* const both[] = {&first, &second};
    // commitOutputs renames all or none: the folder at second's name fails it, so first's "newer"
    // never replaces "new".
    EXPECT_EQ(0, commitOutputs(both, 2, &error));
    EXPECT_NE(std::string::npos, error.find("a folder stands there")) << error;
  }
  EXPECT_EQ("new", readFile(final));
  // No temporary remains; both went with their objects.
  EXPECT_EQ((std::vector<std::string>{"blocked", "setup.d", "setup.exe"}), names());
  fs::remove_all(dir, ignored);
}

// Cut short by a signal while the finalize command runs on the setup, when
// every output of the run exists under its temporary name: none is left,
// and the earlier files stay as they were.
TEST_F(Finalize, AnInterruptLeavesNoOutput) {
  useBuiltUninstaller();
  writeFile(dir_ / "out" / "setup.exe", "earlier");
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signal : signals) {
    SCOPED_TRACE(signal);
    // $PPID is mksetup, which starts the command.
    const std::string command =
        "case %1 in *.uninstaller.*) ;; *) kill -" + std::to_string(signal) + " $PPID;; esac";
    // mksetup ended by the signal is reported as 128 plus the signal number, and out holds nothing
    // but the earlier setup.
    EXPECT_EQ(128 + signal, runProgram(dir_,
                                       "src/product.desc src/files.list --engine engine.exe "
                                       "--uninstall-engine uninstall-engine.exe -o out/setup.exe "
                                       "--uninstaller-out out/u.exe --finalize '" +
                                           command + "'"))
        << stderr_;
    EXPECT_EQ(std::vector<std::string>{"setup.exe"}, outFolder());
    EXPECT_EQ("earlier", readFile(dir_ / "out" / "setup.exe"));
  }
}

}  // namespace

namespace {

// Each name as one word of a Makefile rule, the way make reads it back.
TEST(DepfileTest, NamesAreEscapedAsMakeReadsThem) {
  struct Case {
    const char* name;
    const char* word;
  } cases[] = {
      {"plain/file.txt", "plain/file.txt"},
      {"read me.txt", "read\\ me.txt"},
      {"tab\there", "tab\\\there"},
      {"two  blanks", "two\\ \\ blanks"},
      {"a#b", "a\\#b"},
      {"cost$5", "cost$$5"},
      {"C:colon", "C\\:colon"},
      {"in\\side", "in\\side"},                  // a backslash before a plain character stays
      {"before\\ blank", "before\\\\\\ blank"},  // N backslashes before a blank: 2N+1
      {"before\\\\#", "before\\\\\\\\\\#"},
      {"ends\\", "ends\\\\"},  // doubled so as not to escape the blank after it
      {"ends\\\\", "ends\\\\\\\\"},
      {"100%.txt", "100%.txt"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Starting from "stale" shows that the word is replaced, not appended to.
    std::string word = "stale";
    EXPECT_EQ(1, makeRuleWord(c.name, &word)) << c.name;
    EXPECT_EQ(c.word, word) << c.name;
  }
  std::string word;
  // A line break cannot be written in a rule, so such names are refused with 0.
  EXPECT_EQ(0, makeRuleWord("line\nbreak", &word));
  EXPECT_EQ(0, makeRuleWord("carriage\rreturn", &word));

  std::string rule, error;
  // The targets share the first line, and each prerequisite takes a continuation line indented two
  // blanks. The repeated "a b" appears once, and $ is doubled.
  ASSERT_EQ(1,
            dependencyRule({"out/set up.exe", "u.exe"}, {"a b", "c", "a b", "d$"}, &rule, &error));
  EXPECT_EQ("out/set\\ up.exe u.exe: \\\n  a\\ b \\\n  c \\\n  d$$\n", rule);
  EXPECT_EQ(0, dependencyRule({"setup.exe"}, {"a", "b\nc"}, &rule, &error));
  EXPECT_EQ("the input \"b\nc\" has a line break, which a depfile cannot hold", error);
  EXPECT_EQ(0, dependencyRule({"set\rup.exe"}, {"a"}, &rule, &error));
  EXPECT_NE(std::string::npos, error.find("the output \"set\rup.exe\"")) << error;
}

// --depfile on inputs whose names hold blanks, "#", "$", ":" and a trailing
// backslash: the rule names every file read, and GNU make, reading it,
// finds the outputs up to date until any one of them changes.
TEST_F(Mksetup, DepfileNamesEveryInputForMake) {
  const fs::path src = dir_ / "my src";
  fs::create_directories(src / "man pages" / "sub dir");
  fs::create_directories(dir_ / "engines #1");
  fs::copy_file(dir_ / "engine.exe", dir_ / "engines #1" / "setup engine.exe");
  writeFile(src / "pro duct.desc", kDescription);
  writeFile(src / "main $1.exe", noise(100, 4));
  // The name holds ':' and ends in a backslash; the list below writes it in double quotes with the
  // backslash doubled.
  writeFile(src / "odd:name\\", "colon and backslash");
  writeFile(src / "man pages" / "a.txt", "a");
  writeFile(src / "man pages" / "sub dir" / "b c.txt", "b");
  writeFile(src / "file list.txt",
            "bin/main.exe \"main $1.exe\"\n"
            "odd.txt \"odd:name\\\\\"\n"
            "man \"man pages\"\n"
            "qxuninst.exe <uninstaller>\n");
  const int ran = runProgram(dir_,
                             "'my src/pro duct.desc' 'my src/file list.txt' "
                             "--engine 'engines #1/setup engine.exe' "
                             "--uninstall-engine uninstall-engine.exe "
                             "-o 'out/my setup.exe' --uninstaller-out out/u.exe "
                             "--depfile 'out/my setup.d'");
  ASSERT_EQ(0, ran) << stderr_;
  // Read in this order: the two inputs, the folders the folder source
  // walked, the sources in list order, the uninstaller engine, the setup
  // engine.
  EXPECT_EQ(
      "out/my\\ setup.exe out/u.exe: \\\n"
      "  my\\ src/pro\\ duct.desc \\\n"
      "  my\\ src/file\\ list.txt \\\n"
      "  my\\ src/man\\ pages \\\n"
      "  my\\ src/man\\ pages/sub\\ dir \\\n"
      "  my\\ src/main\\ $$1.exe \\\n"
      "  my\\ src/odd\\:name\\\\ \\\n"
      "  my\\ src/man\\ pages/a.txt \\\n"
      "  my\\ src/man\\ pages/sub\\ dir/b\\ c.txt \\\n"
      "  uninstall-engine.exe \\\n"
      "  engines\\ \\#1/setup\\ engine.exe\n",
      readFile(dir_ / "out" / "my setup.d"));
  // The depfile is text, written without execute bits.
  EXPECT_EQ(fs::perms::none, fs::status(dir_ / "out" / "my setup.d").permissions() &
                                 (fs::perms::owner_exec | fs::perms::group_exec));

  // make, given the rule and a recipe, finds nothing to do; then each input
  // made newer than the outputs in turn makes it want to pack again. A name
  // it read wrongly would be a missing file to it (exit 2).
  writeFile(dir_ / "Makefile", "include out/my\\ setup.d\nout/my\\ setup.exe:\n\t@echo pack\n");
  // system returns a wait status, and >> 8 gives make's exit code: make -q exits 0 when the target
  // is up to date and 1 when it would rebuild.
  ASSERT_EQ(0, std::system(("cd '" + dir_.string() + "' && make -q").c_str()) >> 8);
  const fs::path inputs[] = {src / "pro duct.desc",
                             src / "file list.txt",
                             src / "man pages",
                             src / "man pages" / "sub dir",
                             src / "main $1.exe",
                             src / "odd:name\\",
                             src / "man pages" / "sub dir" / "b c.txt",
                             dir_ / "uninstall-engine.exe",
                             dir_ / "engines #1" / "setup engine.exe"};
  for (const fs::path& input : inputs) {
    const fs::file_time_type was = fs::last_write_time(input);
    // Each input in turn is made an hour newer than the outputs and then set back, so each check
    // sees exactly one changed input.
    fs::last_write_time(input, fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_EQ(1, std::system(("cd '" + dir_.string() + "' && make -q").c_str()) >> 8) << input;
    fs::last_write_time(input, was);
  }
  // A file added below a folder source changes its folder.
  writeFile(src / "man pages" / "sub dir" / "new.txt", "new");
  EXPECT_EQ(1, std::system(("cd '" + dir_.string() + "' && make -q").c_str()) >> 8);
}

// The depfile is an output like the others: refused where they are, and
// never left behind by a run that fails.
TEST_F(Mksetup, DepfileIsAnOutputLikeTheOthers) {
  // An earlier rule and a link to it; no refused run may change either.
  writeFile(dir_ / "out" / "setup.d", "earlier rule");
  fs::create_symlink("setup.d", dir_ / "out" / "to-rule");
  const std::string inputs =
      "src/product.desc src/files.list --engine engine.exe --uninstall-engine uninstall-engine.exe";
  struct Case {
    const char* what;
    std::string args;
    int exit;
    const char* says;
  } cases[] = {
      {"the list", " -o out/setup.exe --depfile src/files.list", 2,
       "--depfile \"src/files.list\" is the file list"},
      {"a link", " -o out/setup.exe --depfile out/to-rule", 2,
       "--depfile \"out/to-rule\" is a symbolic link"},
      {"the output", " -o out/new.exe --depfile out/new.exe", 2, "name the same file"},
      {"a source", " -o out/new.exe --depfile src/exact.bin", 2, "is the source \"src/exact.bin\""},
      {"no value", " -o out/new.exe --depfile", 2, "option --depfile needs a value"},
      {"a missing source", " -o out/new.exe --depfile out/new.d", 1, "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Moves exact.bin away so this run fails while reading sources; it is put back after the loop.
    if (std::string(c.what) == "a missing source")
      fs::rename(dir_ / "src" / "exact.bin", dir_ / "gone");
    EXPECT_EQ(c.exit, runProgram(dir_, inputs + c.args)) << stderr_;
    EXPECT_NE(std::string::npos, stderr_.find(c.says)) << stderr_;
    std::vector<std::string> left = outFolder();
    std::sort(left.begin(), left.end());
    // Nothing new appears in out: only the earlier setup.d and its link remain.
    EXPECT_EQ((std::vector<std::string>{"setup.d", "to-rule"}), left);
    EXPECT_EQ("earlier rule", readFile(dir_ / "out" / "setup.d"));
  }
  fs::rename(dir_ / "gone", dir_ / "src" / "exact.bin");
  // A folder made at the depfile's name after the check (here by the
  // finalize command) fails the run before any output is renamed.
  EXPECT_EQ(1, runProgram(dir_, inputs + " -o out/new.exe --depfile out/new.d --finalize "
                                         "'mkdir -p out/new.d # %1'"))
      << stderr_;
  EXPECT_NE(std::string::npos, stderr_.find("cannot write \"out/new.d\": a folder stands there"))
      << stderr_;
  std::vector<std::string> left = outFolder();
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"new.d", "setup.d", "to-rule"}), left);
  EXPECT_TRUE(fs::is_empty(dir_ / "out" / "new.d"));
  // Help tells of it.
  EXPECT_EQ(0, runProgram(dir_, "--help"));
  EXPECT_NE(std::string::npos, stdout_.find("--depfile PATH")) << stdout_;
}

TEST(ManifestTest, EachLineSplitsBackAtItsFirstTab) {
  // The fields are payload path, source, a number and the built-uninstaller mark. The marked entry
  // has no source and takes the uninstaller path passed to manifestText.
  std::vector<ListEntry> entries = {
      {"bin/main.exe", "/p/bin/main.exe", 1, false},
      {"docs/read me.txt", "/p/my docs/read me.txt", 2, false},
      {"odd.txt", "/p/tab\there", 3, false},  // a reader splits at the first tab only
      {"qxuninst.exe", "", 4, true},
  };
  std::string text, error;
  ASSERT_EQ(1, manifestText(entries, "/out/u.exe", &text, &error)) << error;
  EXPECT_EQ(
      "bin/main.exe\t/p/bin/main.exe\n"
      "docs/read me.txt\t/p/my docs/read me.txt\n"
      "odd.txt\t/p/tab\there\n"
      "qxuninst.exe\t/out/u.exe\n",
      text);

  struct Case {
    const char* what;
    ListEntry entry;
    const char* says;
  } refused[] = {
      {"a line break in a source", {"a.txt", "/p/line\nbreak", 1, false}, "the source \"/p/line"},
      {"a carriage return in a source", {"a.txt", "/p/cr\r", 1, false}, "has a line break"},
      {"a tab in a payload path", {"a\tb.txt", "/p/a", 1, false}, "the payload path \"a\tb.txt\""},
      {"a built uninstaller without its file",
       {"qxuninst.exe", "", 1, true},
       "\"qxuninst.exe\" is the built uninstaller, and no file was named for it"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    // Each refused entry follows a good one, and no uninstaller path is given.
    EXPECT_EQ(0, manifestText({entries[0], c.entry}, "", &text, &error));
    EXPECT_NE(std::string::npos, error.find(c.says)) << error;
  }
}

// --manifest names every payload entry's file as the run packed it: each
// file below a folder source, a quoted name with blanks, and the written
// uninstaller for <uninstaller>; the build that asks for it must agree with
// the list about the uninstaller.
TEST_F(Mksetup, ManifestNamesTheFileOfEveryPayloadEntry) {
  const fs::path src = dir_ / "src";
  fs::create_directories(src / "man pages" / "sub");
  writeFile(src / "man pages" / "b.txt", "bee");
  writeFile(src / "man pages" / "sub" / "a b.txt", "ay");
  writeFile(src / "my doc.txt", "doc");
  const std::string folderList =
      "bin/main.exe bin/main.exe\n"
      "\"docs/read me.txt\" \"my doc.txt\"\n"
      "man/ \"man pages/\"\n"
      "qxuninst.exe <uninstaller>\n";
  writeFile(src / "files.list", folderList);
  const std::string out = (dir_ / "out" / "setup.exe").string();
  const std::string uninstaller = (dir_ / "out" / "u.exe").string();
  const std::string manifest = (dir_ / "out" / "payload_files.txt").string();
  const std::string depfile = (dir_ / "out" / "setup.d").string();
  std::vector<std::string> args = packArgs(out);
  for (const std::string& more :
       {std::string("--uninstaller-out"), uninstaller, std::string("--manifest"), manifest,
        std::string("--depfile"), depfile})
    args.push_back(more);
  ASSERT_EQ(0, run(args)) << stderr_;
  const std::string base = src.string() + "/";
  // One line per payload entry, with the folder source's files expanded and each source given as
  // its absolute path below src.
  const std::pair<std::string, std::string> lines[] = {
      {"bin/main.exe", base + "bin/main.exe"}, {"docs/read me.txt", base + "my doc.txt"},
      {"man/b.txt", base + "man pages/b.txt"}, {"man/sub/a b.txt", base + "man pages/sub/a b.txt"},
      {"qxuninst.exe", uninstaller},
  };
  std::string expected;
  for (const auto& [payloadPath, source] : lines) expected += payloadPath + "\t" + source + "\n";
  EXPECT_EQ(expected, readFile(manifest));
  // The same entries, in the same order, as the setup carries them.
  Packed setup;
  ASSERT_NO_FATAL_FAILURE(openPacked(readFile(out), &setup));
  ASSERT_EQ(5u, setup.view.fileCount);
  EXPECT_STREQ("man/sub/a b.txt", payloadFile(setup.view, 3).path);
  EXPECT_TRUE(readFile(uninstaller) == inflateFile(setup.view, payloadFile(setup.view, 4)));
  // An output like the others: a target of the rule, as text.
  EXPECT_EQ(0u, readFile(depfile).rfind(out + " " + uninstaller + " " + manifest + ": \\\n", 0))
      << readFile(depfile);
  EXPECT_EQ(fs::perms::none,
            fs::status(manifest).permissions() & (fs::perms::owner_exec | fs::perms::group_exec));

  // What a build states about the uninstaller (by giving --uninstaller-out
  // or not) and what the list says must agree once a manifest is asked for;
  // the refusal leaves every output as it was. Without --manifest both runs
  // are still fine.
  const std::string ownUninstallerList = "bin/main.exe bin/main.exe\nqxuninst.exe qxuninst.exe\n";
  struct Case {
    const char* what;
    std::string list;
    bool uninstallerOut;
    std::string says;
  } cases[] = {
      {"<uninstaller> without --uninstaller-out", folderList, false,
       "files.list:4 names <uninstaller>: --manifest needs --uninstaller-out to name its file"},
      {"--uninstaller-out without <uninstaller>", ownUninstallerList, true,
       "--uninstaller-out \"" + uninstaller +
           "\" with --manifest, but no line of the list has the source <uninstaller>"},
  };
  const std::string earlier = readFile(manifest);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(src / "files.list", c.list);
    std::vector<std::string> refusedArgs = packArgs(out);
    if (c.uninstallerOut) {
      refusedArgs.push_back("--uninstaller-out");
      refusedArgs.push_back(uninstaller);
    }
    // Copied before --manifest is added, so the same build runs again without it and must succeed.
    std::vector<std::string> withoutManifest = refusedArgs;
    refusedArgs.push_back("--manifest");
    refusedArgs.push_back(manifest);
    EXPECT_EQ(2, run(refusedArgs));
    EXPECT_NE(std::string::npos, stderr_.find(c.says)) << stderr_;
    // The refused run left the earlier manifest, and every other output, as it was.
    EXPECT_EQ(earlier, readFile(manifest));
    std::vector<std::string> left = outFolder();
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"payload_files.txt", "setup.d", "setup.exe", "u.exe"}),
              left);
    EXPECT_EQ(0, run(withoutManifest)) << stderr_;
  }

  // Refused where the other outputs are; and help tells of it.
  writeFile(src / "files.list", folderList);
  // Aims --manifest at the file list itself, which is refused like any other output and leaves the
  // list unchanged.
  std::vector<std::string> onTheList = packArgs(out);
  for (const std::string& more : {std::string("--uninstaller-out"), uninstaller,
                                  std::string("--manifest"), (src / "files.list").string()})
    onTheList.push_back(more);
  EXPECT_EQ(2, run(onTheList));
  EXPECT_NE(std::string::npos, stderr_.find("is the file list")) << stderr_;
  EXPECT_EQ(folderList, readFile(src / "files.list"));
  EXPECT_EQ(0, run({"--help"}));
  EXPECT_NE(std::string::npos, stdout_.find("--manifest PATH")) << stdout_;
}

}  // namespace
