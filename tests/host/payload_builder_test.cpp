// The packer's inputs: what it refuses, and that what it compresses comes back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "common/product_text.h"
#include "driver/install_texts.h"
#include "shell/progman_commands.h"
#include "tests/host/payload_section_packer.h"
#include "tests/host/setup_image_fixture.h"
#include "tools/chunk_compress.h"
#include "tools/payload_builder.h"
#include "tests/file_contents.h"

namespace fs = std::filesystem;

namespace {

const char kGoodDescription[] =
    "# comment\n"
    "groupName = \"Grp\"\n"
    "displayName = \"Grp 1.0\"\n"
    "settingsFileName = \"grp.ini\"\n"
    "offerStartup = 1\n"
    "startupQuestion = \"Say \\\"hi\\\" \\\\ now\\r\\nline two?\"\n"
    "mainProgram = \"main.exe\"\n"
    "startupArguments = \"-icon\"\n"
    "askUserToClose = 0\n"
    "startupMinimized = 1\n";

// Holds each test's files in a folder named after the test, so tests never see each other's files
// and a rerun starts from nothing.
class BuilderFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current test's name keeps the folders of different tests apart.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("payload-builder-") + info->name());
    std::error_code error;
    // The error_code overload makes a missing folder, as on a first run, no failure; it clears
    // what a crashed earlier run left behind.
    fs::remove_all(dir_, error);
    // Creates dir_ and its "out" child in one call; this overload throws if either cannot be made.
    fs::create_directories(dir_ / "out");
  }
  // Cleanup takes an error_code, so a folder that cannot be removed does not turn a passing test
  // into an exception.
  void TearDown() override {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  fs::path dir_;
};

}  // namespace

// Here payloadPathProblem returns a std::string, and an empty result means the path is accepted; a
// refusal only has to contain the case's reason.
TEST(PayloadPathTest, RefusesWhatWindowsCouldNotWriteBeneathTheFolder) {
  // Four 255-character components joined by three slashes, plus one "p", make 4*255 + 3 + 1 = 1024
  // characters.
  const std::string name255(255, 'p');
  struct Case {
    std::string path;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"zelvan.exe", nullptr},
      {"macros/anova1.rmc", nullptr},
      {"a/b/c/d.txt", nullptr},
      {".hidden", nullptr},
      // 148 characters: a folder of 100, "\", the path and ".~setup999"
      // make Windows' 259.
      {std::string(100, 'q') + "/" + std::string(47, 'p'), nullptr},
      {std::string(148, 'p'), nullptr},
      {std::string(149, 'p'), "has 149 characters, more than 148"},
      {"macros/" + std::string(142, 'p'), "has 149 characters, more than 148"},
      {std::string(246, 'p'), "more than 148: installed in a folder of up to 100 characters"},
      {"console.txt", nullptr},
      {"auxiliary/com10.log", nullptr},
      {"lpt.txt", nullptr},
      {"nul_x", nullptr},
      {"", "empty"},
      {name255 + "/" + name255 + "/" + name255 + "/" + name255 + "p", "has 1024 characters"},
      {"C:/x.exe", "drive"},
      {"c:x.exe", "drive"},
      {"/x.exe", "starts with a separator"},
      {"macros\\x.rmc", "'\\' at position 7 as a separator"},
      {"macros//x.rmc", "empty component"},
      {"macros/", "empty component"},
      {"./x.exe", "\".\""},
      {"a/../x.exe", "\"..\""},
      {"..", "\"..\""},
      {"a<b.txt", "has '<' at position 2, which Windows does not allow in names"},
      {"a>b.txt", "'>' at position 2"},
      {"a\"b.txt", "'\"' at position 2"},
      {"a|b.txt", "'|' at position 2"},
      {"what?.txt", "'?' at position 5"},
      {"star*.txt", "'*' at position 5"},
      {"a\tb.txt", "byte 0x09 at position 2"},
      {"trailing./x", "dot or a blank"},
      {"blank /x", "dot or a blank"},
      {"x.txt.", "dot or a blank"},
      // Device names open the device, whatever the extension or the folder.
      {"nul.txt", "device name"},
      {"aux", "device name"},
      {"com1.log", "device name"},
      {"CON", "device name"},
      {"Prn.tar.gz", "device name"},
      {"lPt9", "device name"},
      {"nul .txt", "device name"},
      {"macros/aux/x.rmc", "device name"},
      {"conout$", "device name"},
      // setup.exe keeps its journal under this name at the top of the folder.
      {"~qxsetup.jnl", "journal"},
      {"~QXSetup.JNL", "journal"},
      {"~qxsetup.jnl/x.txt", "journal"},
      {"sub/~qxsetup.jnl", nullptr},
      {"~qxsetup.jnl.txt", nullptr},
      // Their letters would depend on the end user's code page.
      {"data/\xC9t\xE9.txt", "byte 0xC9 at position 6, above 127"},
      {"d\xFCr/x.txt", "byte 0xFC at position 2, above 127"},
  };
  // A case either expects no problem at all, or expects its reason text somewhere in the message.
  for (const Case& c : cases) {
    // Long paths are cut to 40 characters plus "..." so the trace stays readable.
    SCOPED_TRACE(c.path.size() > 40 ? c.path.substr(0, 40) + "..." : c.path);
    const std::string problem = payloadPathProblem(c.path);
    if (c.reason == nullptr) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
  }
}

// parseFileList joins each source path to the base folder and records the line the entry came
// from; on refusal the message starts with "files.list:N:".
TEST(FileListTest, NamesTheLineAndTheReason) {
  struct Case {
    const char* list;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"a.txt src/a\n# comment\n\n\"b c.txt\" \"src/b c\"\n", nullptr},
      {"a.txt src/a\nA.TXT src/b\n",
       "files.list:2: \"A.TXT\" names the same file on Windows as \"a.txt\" on line 1"},
      {"macros/x.rmc s\nMACROS src\n",
       "files.list:2: \"MACROS\" is a folder of the payload path on \"macros/x.rmc\" on line 1"},
      {"macros s\nmacros/x.rmc src\n",
       "files.list:2: \"macros/x.rmc\" needs a folder where \"macros\" on line 1 puts a file"},
      {"\n\nonly-one-token\n", "files.list:3: expected \"payload-path source-path\""},
      {"a.txt src/a extra\n", "files.list:1: unexpected text"},
      {"\"a.txt src/a\n", "files.list:1: quoted text is not closed"},
      {"\"a\\t.txt\" src/a\n", "files.list:1: unknown escape"},
      {"x/../y src\n", "files.list:1: \"x/../y\": the payload path has a \"..\" component"},
      {"a.txt \"\"\n", "files.list:1: the source path is empty"},
      // Both spellings of the same letter are refused before they can collide.
      {"data/\xC9t\xE9.txt s\ndata/\xE9t\xE9.txt s\n",
       "files.list:1: \"data/\xC9t\xE9.txt\": has byte 0xC9 at position 6, above 127"},
      {"\xEF\xBB\xBF"
       "a.txt src/a\n",
       "files.list:1: the file starts with a UTF-8 byte-order mark"},
      {"\xFF\xFE"
       "a\0.\0",
       "files.list:1: the file is UTF-16"},
  };
  // Only the first case is accepted, and the entry checks below are written for that list alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<ListEntry> entries;
    std::string error;
    // Returns 1 and fills entries, or 0 with the message in error.
    const int ok = parseFileList(c.list, "files.list", "/base", &entries, &error);
    if (c.message == nullptr) {
      ASSERT_EQ(ok, 1) << error;
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[1].payloadPath, "b c.txt");
      // "src/b c" is joined to "/base" with a slash, and the blank inside the quotes is kept.
      EXPECT_EQ(entries[1].sourcePath, "/base/src/b c");
      EXPECT_EQ(entries[1].line, 4);
    } else {
      EXPECT_EQ(ok, 0);
      // rfind at position 0 is a prefix test: the message must begin with the file name, line and
      // text given.
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
  }
}

TEST(DescriptionTest, ReadsEveryFieldWithItsEscapes) {
  ProductDescription d;
  std::string error;
  // parseDescription returns 1 on success, or 0 with a message in error.
  ASSERT_EQ(parseDescription(kGoodDescription, "p.desc", &d, &error), 1) << error;
  EXPECT_EQ(d.groupName, "Grp");
  EXPECT_EQ(d.displayName, "Grp 1.0");
  EXPECT_EQ(d.startupQuestion, "Say \"hi\" \\ now\r\nline two?");
  EXPECT_EQ(d.offerStartup, 1);
  EXPECT_EQ(d.askUserToClose, 0);
  EXPECT_EQ(d.startupMinimized, 1);
}

// displayVersion and publisher go only into the installed-programs entry:
// left out, nothing is written there; given, they are held to the texts'
// rules like every other field.
TEST(DescriptionTest, TheInstalledProgramsTextsAreOptionalAndChecked) {
  {
    // The good description has neither displayVersion nor publisher, so both stay empty.
    ProductDescription d;
    std::string error;
    ASSERT_EQ(parseDescription(kGoodDescription, "p.desc", &d, &error), 1) << error;
    EXPECT_EQ(d.displayVersion, "");
    EXPECT_EQ(d.publisher, "");
    // With its second argument left out, productRecordOf gives shipsUninstaller 0; passing true
    // sets it to 1.
    const ProductConfig record = productRecordOf(d);
    EXPECT_STREQ(record.displayVersion, "");
    EXPECT_EQ(record.shipsUninstaller, 0);
    EXPECT_EQ(productRecordOf(d, true).shipsUninstaller, 1);
  }
  {
    ProductDescription d;
    std::string error;
    // A 255-character publisher is accepted, while a 256-character displayVersion is refused in
    // the cases below.
    const std::string text = std::string(kGoodDescription) +
                             "displayVersion = \"7.0.1\"\npublisher = \"" + std::string(255, 'p') +
                             "\"\n";
    ASSERT_EQ(parseDescription(text, "p.desc", &d, &error), 1) << error;
    EXPECT_EQ(d.displayVersion, "7.0.1");
    EXPECT_EQ(d.publisher, std::string(255, 'p'));
    const ProductConfig record = productRecordOf(d);
    EXPECT_STREQ(record.displayVersion, "7.0.1");
    // EXPECT_EQ on two char pointers compares addresses, so the record must point at d's own text.
    // A record is only good while d lives and is unchanged.
    EXPECT_EQ(record.publisher, d.publisher.c_str());
  }
  struct Case {
    std::string lines;
    const char* message;
  } cases[] = {
      {"displayVersion = \"\"\n", "p.desc:11: field displayVersion \"\": it is empty"},
      {"publisher = \"\"\n", "p.desc:11: field publisher \"\": it is empty"},
      {"publisher = \"A\\r\\nB\"\n",
       "p.desc:11: field publisher \"A\\x0D\\x0AB\": it holds a control"},
      {"displayVersion = \"" + std::string(256, 'v') + "\"\n", "p.desc:11: field displayVersion"},
      {"displayVersion = \"1\"\ndisplayVersion = \"2\"\n",
       "p.desc:12: field displayVersion given again (first on line 11)"},
      {"publisher = 1\n", "p.desc:11: field publisher needs a text in double quotes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ProductDescription d;
    std::string error;
    EXPECT_EQ(parseDescription(kGoodDescription + c.lines, "p.desc", &d, &error), 0);
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

// Fields missing from the description are reported without a line number. Faults found on a line
// are reported with that line's number, and they win over missing fields.
TEST(DescriptionTest, RefusesAnIncompleteOrMalformedDescription) {
  const std::string good = kGoodDescription;
  // Erases the first occurrence of a line. The line must be present in good: erase at npos throws
  // std::out_of_range.
  auto without = [&](const std::string& line) {
    std::string text = good;
    text.erase(text.find(line), line.size());
    return text;
  };
  // Single-line texts such as "groupName = Grp" report their line-1 fault rather than the fields
  // that are missing.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {without("mainProgram = \"main.exe\"\n"), "p.desc: field mainProgram is missing"},
      {without("startupMinimized = 1\n"), "p.desc: field startupMinimized is missing"},
      {good + "groupName = \"Again\"\n",
       "p.desc:11: field groupName given again (first on line 2)"},
      {good + "colour = \"red\"\n", "p.desc:11: unknown field \"colour\""},
      {"groupName = Grp\n", "p.desc:1: field groupName needs a text in double quotes"},
      {"offerStartup = yes\n",
       "p.desc:1: field offerStartup is a flag and must be 0 or 1, not \"yes\""},
      {"groupName = \"a\\qb\"\n", "p.desc:1: field groupName: unknown escape"},
      {"groupName \"Grp\"\n", "p.desc:1: expected \"field = value\""},
      {"groupName = \"Grp\" trailing\n", "p.desc:1: unexpected text after the value of groupName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ProductDescription d;
    std::string error;
    EXPECT_EQ(parseDescription(c.text, "p.desc", &d, &error), 0);
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

// The main program is looked up without regard to case ("Main.EXE" finds "main.exe"), and the
// message quotes it as the description spells it. The uninstaller must sit at the top of the
// payload: "sub/qxuninst.exe" does not count.
TEST(DescriptionTest, RefusesAProductWhoseProgramsAreNotInThePayload) {
  ProductDescription d;
  d.mainProgram = "Main.EXE";
  const std::vector<ListEntry> both = {{"main.exe", "s", 1}, {"qxuninst.exe", "s", 2}};
  const std::vector<ListEntry> noUninstaller = {{"main.exe", "s", 1}, {"sub/qxuninst.exe", "s", 2}};
  const std::vector<ListEntry> noMain = {{"qxuninst.exe", "s", 1}};
  // error is reused across the calls; each refusal's message is checked right after the call that
  // set it.
  std::string error;
  EXPECT_EQ(checkProductFiles(d, both, "l", &error), 1) << error;
  EXPECT_EQ(checkProductFiles(d, noUninstaller, "l", &error), 0);
  EXPECT_NE(error.find("\"qxuninst.exe\" is not among the payload files"), std::string::npos)
      << error;
  EXPECT_EQ(checkProductFiles(d, noMain, "l", &error), 0);
  EXPECT_NE(error.find("\"Main.EXE\" is not among"), std::string::npos) << error;
}

// Needs only the per-test folder that BuilderFolder gives.
class CompressTest : public BuilderFolder {};

// The expected chunk counts fit a cut of 30000 bytes. 30000 bytes make 1 chunk and 30001 make 2.
// 95003 bytes make 4: three full chunks of 30000 and 5003 left over. An empty file has no chunks
// at all.
TEST_F(CompressTest, ChunksInflateBackToTheSourceWhateverTheWorkerCount) {
  struct Source {
    const char* name;
    std::string content;
    size_t chunks;
  } sources[] = {
      {"empty", "", 0},
      {"exact", noise(30000, 1), 1},
      {"over", noise(30001, 2), 2},
      {"text", std::string(95000, 'x') + "end", 4},
  };
  std::vector<ListEntry> entries;
  for (const Source& s : sources) {
    // Each source is written into the test folder, and its payload path is its own name.
    writeFile(dir_ / s.name, s.content);
    entries.push_back({s.name, (dir_ / s.name).string(), 1});
  }
  const ProductConfig& product = setup_image_fixture::kProduct;
  // Packed with one worker and then two. The two sections must be byte for byte the same, so the
  // output cannot depend on how the work is split.
  const std::vector<unsigned char> one = packPayloadSection(product, entries, 1);
  const std::vector<unsigned char> two = packPayloadSection(product, entries, 2);
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(one == two);
  PayloadImageView view;
  // parsePayloadImage returns nullptr when the image parses and a reason otherwise; the view then
  // lists files in the order they were given.
  ASSERT_EQ(nullptr, parsePayloadImage(one.data(), one.size(), &view));
  ASSERT_EQ(view.fileCount, entries.size());
  // Sized to the installer's chunk capacity; a chunk that inflated to more would make uncompress
  // fail here.
  std::vector<unsigned char> buffer(kPayloadChunkCapacity);
  uint64_t bytesIn = 0;
  for (size_t f = 0; f < entries.size(); ++f) {
    SCOPED_TRACE(sources[f].name);
    // File f of the image matches sources[f], since the entries were pushed in that order.
    const PayloadFileView file = payloadFile(view, static_cast<uint32_t>(f));
    ASSERT_EQ(file.chunkCount, sources[f].chunks);
    std::string joined;
    for (uint32_t k = 0; k < file.chunkCount; ++k) {
      // A file's chunks are numbered consecutively from firstChunk.
      const PayloadChunkView chunk = payloadChunk(view, file.firstChunk + k);
      // 0x78 0x9C is the standard zlib header for a 32K window at the default level, so each chunk
      // is a full zlib stream.
      EXPECT_EQ(chunk.data[0], 0x78);
      EXPECT_EQ(chunk.data[1], 0x9C);
      // uncompress reads produced as the room available and writes back the number of bytes it
      // made.
      uLongf produced = buffer.size();
      ASSERT_EQ(uncompress(buffer.data(), &produced, chunk.data, chunk.length), Z_OK);
      EXPECT_LE(produced, static_cast<uLongf>(kDefaultCutSize));
      joined.append(reinterpret_cast<const char*>(buffer.data()), produced);
    }
    EXPECT_TRUE(joined == sources[f].content);
    // file.size is the uncompressed size; the three non-empty sources add to 30000 + 30001 + 95003
    // = 155004.
    bytesIn += file.size;
  }
  EXPECT_EQ(bytesIn, 30000u + 30001u + 95003u);
}

// The checks that every packaging run makes, called as mksetup calls them:
// the description and list read from files in a folder of their own, so the
// messages name them as the author wrote them.
class InputCheckTest : public BuilderFolder {
 protected:
  // Writes both input files and the two sources the lists name. Source paths resolve against dir_,
  // so "main" is dir_/main, 40000 noise bytes.
  void writeInputs(const std::string& list) {
    writeFile(dir_ / "p.desc", kGoodDescription);
    writeFile(dir_ / "files.list", list);
    writeFile(dir_ / "main", noise(40000, 3));
    writeFile(dir_ / "uninst", "uninstaller");
  }
  // Parses and checks both files; 1, or 0 with the message in *printed.
  int check(std::string* printed) {
    // Each file is passed under its full path, so every message begins with that path.
    ProductDescription product;
    std::vector<ListEntry> files;
    const std::string description = (dir_ / "p.desc").string();
    const std::string list = (dir_ / "files.list").string();
    // Cleared so a message from an earlier call cannot be mistaken for this one's.
    printed->clear();
    // && stops at the first failure. The description is read before the list, and the product
    // check runs only when both parse, so a fault in both files is reported from p.desc.
    return parseDescription(readFile(description), description, &product, printed) &&
           parseFileList(readFile(list), list, dir_.string(), &files, printed) &&
           checkProductFiles(product, files, list, printed);
  }
};

// The good description with one field's line given another value (as it is
// written in the file).
std::string descriptionWith(const std::string& field, const std::string& value) {
  std::string text = kGoodDescription;
  const size_t start = text.find("\n" + field + " = ") + 1;
  const size_t end = text.find('\n', start);
  return text.replace(start, end - start, field + " = " + value);
}

// Adds the quotes only; texts passed in must hold no quote or backslash, which would need
// escaping.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Every refusal names the file and line and the reason.
TEST_F(InputCheckTest, RefusesUnsafeDescriptions) {
  // Message fragments shared by many cases below.
  const char* const kNameChars = "which Windows does not allow in names";
  const char* const kDevice = "device name";
  const char* const kStartupGroup = "the shell's Startup group";
  const char* const kTrimmed = "begins or ends with white space";
  // Each value is written as it stands in the file, quotes and escapes included. Positions in the
  // messages count from 1 in the decoded text: in "Inj)][DeleteGroup(Victim", ']' is character 5.
  struct Case {
    std::string field;
    std::string value;
    std::string where;  // file:line: and the start of the message
    const char* reason;
  } const cases[] = {
      // Texts that would end a Program Manager command, named with their place.
      {"groupName", R"v("Inj)][DeleteGroup(Victim")v", "p.desc:2: field groupName",
       "has ']' at position 5, which would end a Program Manager command even in quotes"},
      {"groupName", R"v("[Grp]")v", "p.desc:2: field groupName", "'[' at position 1"},
      {"groupName", R"v("Say \"hi\"")v", "p.desc:2: field groupName", "'\"' at position 5"},
      {"groupName", "\"G\trp\"", "p.desc:2: field groupName \"G\\x09rp\"",
       "byte 0x09 at position 2"},
      {"displayName", R"v("Inj 1.0)][DeleteGroup(Victim")v", "p.desc:3: field displayName",
       "']' at position 9"},
      {"displayName", R"v("Say \"hi\" now")v", "p.desc:3: field displayName", "'\"' at position 5"},
      {"displayName", R"v("Two\r\nlines")v", "p.desc:3: field displayName",
       "byte 0x0D at position 4"},
      {"displayName", R"v("")v", "p.desc:3: field displayName", "empty"},
      // The arguments share their field with the quoted program path.
      {"startupArguments", R"v("-icon)]")v", "p.desc:8: field startupArguments",
       "')' at position 6: the startup arguments share their Program Manager field"},
      {"startupArguments", R"v("-a,-b")v", "p.desc:8: field startupArguments", "',' at position 3"},
      {"startupArguments", R"v("\"x\"")v", "p.desc:8: field startupArguments",
       "'\"' at position 1"},
      {"startupArguments", R"v("-icon\n")v", "p.desc:8: field startupArguments",
       "byte 0x0A at position 6"},
      // The group is also the default folder's name.
      {"groupName", R"v("")v", "p.desc:2: field groupName", "empty"},
      {"groupName", R"v(".")v", "p.desc:2: field groupName", "\".\" or \"..\""},
      {"groupName", R"v("..")v", "p.desc:2: field groupName", "\".\" or \"..\""},
      {"groupName", R"v("..\\windows")v", "p.desc:2: field groupName", "has '\\' at position 3"},
      {"groupName", R"v("a/b")v", "p.desc:2: field groupName",
       "has '/' at position 2, which Windows"},
      {"groupName", R"v("C:b")v", "p.desc:2: field groupName", "':' at position 2"},
      {"groupName", R"v("a*b")v", "p.desc:2: field groupName", kNameChars},
      {"groupName", R"v("a?b")v", "p.desc:2: field groupName", kNameChars},
      {"groupName", R"v("a<b")v", "p.desc:2: field groupName", kNameChars},
      {"groupName", R"v("a>b")v", "p.desc:2: field groupName", kNameChars},
      {"groupName", R"v("a|b")v", "p.desc:2: field groupName", kNameChars},
      {"groupName", R"v("Grp.")v", "p.desc:2: field groupName", "ends in a dot or a blank"},
      {"groupName", R"v("Grp ")v", "p.desc:2: field groupName", "ends in a dot or a blank"},
      {"groupName", R"v("CON")v", "p.desc:2: field groupName", kDevice},
      {"groupName", R"v("nul.txt")v", "p.desc:2: field groupName", kDevice},
      {"groupName", R"v("com1")v", "p.desc:2: field groupName", kDevice},
      {"groupName", R"v("Lpt9.log")v", "p.desc:2: field groupName", kDevice},
      // The shell's own Startup group, and names the shell trims into another.
      {"groupName", R"v("Startup")v", "p.desc:2: field groupName \"Startup\"", kStartupGroup},
      {"groupName", R"v("STARTUP")v", "p.desc:2: field groupName", kStartupGroup},
      {"groupName", R"v("StartUp")v", "p.desc:2: field groupName", kStartupGroup},
      {"groupName", R"v("autostart")v", "p.desc:2: field groupName", kStartupGroup},
      {"groupName", R"v("Esecuzione Automatica")v", "p.desc:2: field groupName", kStartupGroup},
      {"groupName", "\"D\xE9marrage\"", "p.desc:2: field groupName", "a byte above 127"},
      {"groupName", R"v(" Zelvan7")v", "p.desc:2: field groupName \" Zelvan7\"", kTrimmed},
      {"groupName", R"v("  Grp")v", "p.desc:2: field groupName", kTrimmed},
      // The folder rule speaks first for a blank at the end.
      {"groupName", R"v("Zelvan7 ")v", "p.desc:2: field groupName", "ends in a dot or a blank"},
      // The settings file is a bare name in the Windows directory.
      {"settingsFileName", R"v("")v", "p.desc:4: field settingsFileName", "empty"},
      {"settingsFileName", R"v("..\\..\\evil.ini")v", "p.desc:4: field settingsFileName",
       kNameChars},
      {"settingsFileName", R"v("sub/evil.ini")v", "p.desc:4: field settingsFileName", kNameChars},
      {"settingsFileName", R"v("C:evil.ini")v", "p.desc:4: field settingsFileName", kNameChars},
      {"settingsFileName", R"v("..")v", "p.desc:4: field settingsFileName", "\".\" or \"..\""},
      {"settingsFileName", R"v("evil.ini.")v", "p.desc:4: field settingsFileName",
       "ends in a dot or a blank"},
      {"settingsFileName", R"v("nul.ini")v", "p.desc:4: field settingsFileName", kDevice},
      {"settingsFileName", quoted(std::string(252, 's') + ".ini"),
       "p.desc:4: field settingsFileName", "longer than 255"},
      {"mainProgram", R"v("../main.exe")v", "p.desc:7: field mainProgram", "\"..\" component"},
      {"mainProgram", R"v("aux.exe")v", "p.desc:7: field mainProgram", kDevice},
      {"startupQuestion", R"v("")v", "p.desc:6: field startupQuestion", "must not be empty"},
      // Flags are 0 or 1; larger numbers used to wrap.
      {"offerStartup", "4294967296", "p.desc:5: field offerStartup", "must be 0 or 1"},
      {"offerStartup", "2147483648", "p.desc:5: field offerStartup", "must be 0 or 1"},
      {"offerStartup", "2", "p.desc:5: field offerStartup", "must be 0 or 1"},
      {"askUserToClose", "-1", "p.desc:9: field askUserToClose", "must be 0 or 1"},
      {"startupMinimized", "01", "p.desc:10: field startupMinimized", "must be 0 or 1"},
      // Lengths, each over the limit of the place named.
      {"displayName", quoted(std::string(500, 'd')), "p.desc:3: too long for the window title",
       "with displayName it needs 501 bytes (with its NUL) of a buffer of 256"},
      {"groupName", quoted(std::string(243, 'g')), "p.desc:2: too long for the default folder",
       "it needs 261 bytes (with its NUL) of a buffer of 260"},
      {"startupQuestion", quoted(std::string(1024, 'q')),
       "p.desc:6: too long for the add-to-startup question", "of a buffer of 1024"},
      {"mainProgram", quoted(std::string(255, 'm') + "/" + std::string(245, 'm')),
       "p.desc:7: field mainProgram", "the payload path has 501 characters, more than 148"},
      {"startupArguments", quoted(std::string(500, 'a')),
       "p.desc:2: too long for Program Manager command 10: with groupName + mainProgram + "
       "startupArguments",
       "of a buffer of 1024"},
  };
  // Written once; each case below rewrites only p.desc, so files.list stays valid and any refusal
  // comes from the description.
  writeInputs("main.exe main\nqxuninst.exe uninst\n");
  for (const Case& c : cases) {
    // The trace shows the field and at most 40 characters of its value.
    SCOPED_TRACE(c.field + " = " + c.value.substr(0, 40));
    writeFile(dir_ / "p.desc", descriptionWith(c.field, c.value));
    std::string printed;
    EXPECT_EQ(check(&printed), 0);
    // The message must begin with the description's full path, the field's line and the start of
    // the message.
    EXPECT_EQ(printed.rfind((dir_ / c.where).string(), 0), 0u) << printed;
    // The reason may appear anywhere after that prefix.
    EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
  }
  // Names near the reserved ones are the author's to take.
  for (const char* fine :
       {"Zelvan7", "Startup Tools", "Startups", "My Startup", "Restart", "Zelvan 7 Autostart"}) {
    // Names that contain or resemble the reserved Startup names, but are not one of them, pass
    // every check.
    SCOPED_TRACE(fine);
    // Each is written with its quotes, as the field needs.
    writeFile(dir_ / "p.desc", descriptionWith("groupName", quoted(fine)));
    std::string printed;
    EXPECT_EQ(check(&printed), 1) << printed;
  }
  // A byte-order mark is refused in either file.
  writeFile(dir_ / "p.desc", std::string("\xEF\xBB\xBF") + kGoodDescription);
  std::string printed;
  EXPECT_EQ(check(&printed), 0);
  EXPECT_NE(printed.find("p.desc:1: the file starts with a UTF-8 byte-order mark"),
            std::string::npos)
      << printed;
}

// Every refused path is the third line of files.list, after two valid lines for the main program
// and the uninstaller, so each message starts with the list's path and ":3: ".
TEST_F(InputCheckTest, RefusesPayloadPathsWindowsWouldNotCreateAsWritten) {
  // Both programs are in the list, so the product check would pass; only the third line can fail.
  const std::string head = "main.exe main\nqxuninst.exe uninst\n";
  struct Case {
    std::string line3;
    const char* reason;
  } const cases[] = {
      {"nul.txt", "component \"nul.txt\" cannot be created on Windows: it is a device name"},
      {"aux", "component \"aux\" cannot be created on Windows: it is a device name"},
      {"com1.log", "component \"com1.log\" cannot be created on Windows: it is a device name"},
      {"macros/LPT3/x.rmc", "component \"LPT3\" cannot be created on Windows: it is a device name"},
      {"data./x.txt",
       "component \"data.\" cannot be created on Windows: it ends in a dot or a blank"},
      {"\"data /x.txt\"",
       "component \"data \" cannot be created on Windows: it ends in a dot or a blank"},
      {std::string(256, 'n'), "has 256 characters, more than 148"},
      {"a<b", "has '<' at position 2, which Windows does not allow in names"},
      {"a>b", "has '>' at position 2, which Windows does not allow in names"},
      {"x/a:b", "has ':' at position 4, which Windows does not allow in names"},
      {"\"a\\\"b\"", "has '\"' at position 2, which Windows does not allow in names"},
      {"a|b", "has '|' at position 2, which Windows does not allow in names"},
      {"a?b", "has '?' at position 2, which Windows does not allow in names"},
      {"a*b", "has '*' at position 2, which Windows does not allow in names"},
      {"\"a\tb\"", "has byte 0x09 at position 2, which Windows does not allow in names"},
      {"data/\xC9t\xE9.txt", "byte 0xC9 at position 6, above 127: setup.exe writes names through"},
  };
  // The paths with a blank, a tab or a quote are written quoted and escaped, since an unquoted
  // token would end at the blank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line3.substr(0, 40));
    // Rewrites all four inputs; the good description always parses, so the refusal comes from the
    // list.
    writeInputs(head + c.line3 + " main\n");
    std::string printed;
    EXPECT_EQ(check(&printed), 0);
    EXPECT_EQ(printed.rfind((dir_ / "files.list").string() + ":3: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
  }
  writeInputs("\xEF\xBB\xBF" + head);
  std::string printed;
  EXPECT_EQ(check(&printed), 0);
  EXPECT_NE(printed.find("files.list:1: the file starts with a UTF-8 byte-order mark"),
            std::string::npos)
      << printed;
  // The same inputs without the faults pass.
  writeInputs(head);
  // check clears printed, so a pass here says nothing of the earlier message.
  EXPECT_EQ(check(&printed), 1) << printed;
}

// A piece as large as the installer's buffer is compressed and checked by
// the installer's own inflater; one byte more is refused before anything
// is written.
TEST(ChunkCompressorTest, TakesPiecesUpToTheInstallersBuffer) {
  // One byte longer than the capacity, so the prefix of every size below can be taken from the
  // same noise.
  const std::string full = noise(kPayloadChunkCapacity + 1, 3);
  const auto* bytes = reinterpret_cast<const unsigned char*>(full.data());
  struct Case {
    ChunkMethod method;
    size_t size;
    ChunkResult result;
  } cases[] = {
      {ChunkMethod::kZlibDefault, 1, kChunkOk},
      {ChunkMethod::kZlibDefault, kPayloadChunkCapacity, kChunkOk},
      {ChunkMethod::kBest, kPayloadChunkCapacity, kChunkOk},
      {ChunkMethod::kZlibDefault, kPayloadChunkCapacity + 1, kChunkNotCompressed},
      {ChunkMethod::kBest, kPayloadChunkCapacity + 1, kChunkNotCompressed},
      {ChunkMethod::kZlibDefault, 0, kChunkNotCompressed},
  };
  // Both methods take exactly the capacity. One byte more, or zero bytes, gives
  // kChunkNotCompressed, and no output is checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.method == ChunkMethod::kBest ? " best" : ""));
    ChunkCompressor compressor(c.method);
    std::vector<unsigned char> chunk;
    // compress reports its result and fills chunk only on kChunkOk.
    ASSERT_EQ(c.result, compressor.compress(bytes, c.size, &chunk));
    if (c.result != kChunkOk) continue;
    // A buffer of exactly the capacity: a chunk that inflated to more would make uncompress fail
    // here.
    std::vector<unsigned char> back(kPayloadChunkCapacity);
    uLongf produced = back.size();
    ASSERT_EQ(Z_OK, uncompress(back.data(), &produced, chunk.data(), chunk.size()));
    // The inflated bytes must equal the first c.size bytes of the noise.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), produced),
              full.substr(0, c.size));
  }
}

// The sample product as packaged: its record word for word, and its file
// list in the order the installer writes it.
TEST(SampleProductTest, DescriptionAndListAreThoseOfZelvan7) {
  // The sample files are read from SAMPLE_PRODUCT_DIR, which is joined to a string literal and so
  // must itself be a string literal.
  ProductDescription d;
  std::string error;
  // The name given for messages is the bare file name, not the full path.
  ASSERT_EQ(
      parseDescription(readFile(SAMPLE_PRODUCT_DIR "/zelvan.desc"), "zelvan.desc", &d, &error), 1)
      << error;
  EXPECT_EQ(d.groupName, "Zelvan7");
  EXPECT_EQ(d.displayName, "Zelvan 7.0");
  EXPECT_EQ(d.settingsFileName, "zelvan7.ini");
  EXPECT_EQ(d.offerStartup, 1);
  // Compared character for character with the text in zelvan.desc.
  EXPECT_EQ(
      d.startupQuestion,
      "This application is much more useful if it can update your statistics at scheduled times. "
      "In order to do this, it must be  installed in your startup folder. "
      "Do you want Zelvan 7.0 to be installed in your startup folder?");
  EXPECT_EQ(d.mainProgram, "zelvang.exe");
  EXPECT_EQ(d.startupArguments, "-icon");
  EXPECT_EQ(d.askUserToClose, 1);
  EXPECT_EQ(d.startupMinimized, 1);

  std::vector<ListEntry> files;
  // Source paths are resolved against the sample folder itself.
  ASSERT_EQ(parseFileList(readFile(SAMPLE_PRODUCT_DIR "/files.list"), "files.list",
                          SAMPLE_PRODUCT_DIR, &files, &error),
            1)
      << error;
  // 68 entries. The first two are the programs and the last is the uninstaller. Entries 2 and 3
  // are not checked.
  ASSERT_EQ(files.size(), 68u);
  EXPECT_EQ(checkProductFiles(d, files, "files.list", &error), 1) << error;
  EXPECT_EQ(files[0].payloadPath, "zelvan.exe");
  EXPECT_EQ(files[1].payloadPath, "zelvang.exe");
  EXPECT_EQ(files[67].payloadPath, "qxuninst.exe");
  // Entries 4 to 66 all lie under "macros/". Each sorts strictly after the one before, which also
  // rules out duplicates, and each source is an existing regular file.
  for (size_t i = 4; i < 67; ++i) {
    EXPECT_EQ(files[i].payloadPath.rfind("macros/", 0), 0u) << files[i].payloadPath;
    if (i > 4) {
      EXPECT_LT(files[i - 1].payloadPath, files[i].payloadPath);
    }
    EXPECT_TRUE(fs::is_regular_file(files[i].sourcePath)) << files[i].sourcePath;
  }
}

// The tightest limits, as the README lists them: a product at every one of
// them is accepted and then fits every message and command of setup.exe with
// the longest folder; one character more anywhere is refused.
TEST(DescriptionLimitsTest, TextsAtTheirLimitsFitEveryMessageAndCommand) {
  // Each text sits at its limit. The arguments get 479 - 242 - 148 = 89 characters, so group,
  // program and arguments together take the 479 that command 10 leaves them.
  const std::string group(242, 'g');                                               // default folder
  const std::string display(255, 'd');                                             // window title
  const std::string program = std::string(100, 'm') + "/" + std::string(47, 'm');  // 148: paths
  const std::string arguments(479 - 242 - 148, 'a');                               // command 10
  const std::string question(1023, 'q');                                           // message buffer
  // Builds a complete description from the five texts, with fixed values for the other fields.
  auto description = [&](const std::string& g, const std::string& d, const std::string& m,
                         const std::string& a, const std::string& q) {
    return "groupName = \"" + g + "\"\ndisplayName = \"" + d +
           "\"\nsettingsFileName = \"p.ini\"\n" + "offerStartup = 1\nstartupQuestion = \"" + q +
           "\"\nmainProgram = \"" + m + "\"\n" + "startupArguments = \"" + a +
           "\"\naskUserToClose = 1\nstartupMinimized = 1\n";
  };
  ProductDescription d;
  std::string error;
  ASSERT_EQ(parseDescription(description(group, display, program, arguments, question), "p.desc",
                             &d, &error),
            1)
      << error;
  // Each text is one character over its limit, with the others unchanged.
  const std::string overLimit[] = {
      description(group + "g", display, program, arguments, question),
      description(group, display + "d", program, arguments, question),
      description(group, display, program + "m", arguments, question),
      description(group, display, program, arguments + "a", question),
      description(group, display, program, arguments, question + "q"),
  };
  for (const std::string& text : overLimit) {
    ProductDescription refused;
    EXPECT_EQ(parseDescription(text, "p.desc", &refused, &error), 0);
    // The longer program path is refused by the payload-path rule ("more than 148"); the other
    // four are refused as "too long".
    EXPECT_TRUE(error.find("too long") != std::string::npos ||
                error.find("more than 148") != std::string::npos)
        << error;
  }

  // The record used for every format below is built from the description accepted at the limits.
  const ProductConfig config = productRecordOf(d);
  // "C:\" plus kLongestInstallFolder - 3 characters is a folder of exactly kLongestInstallFolder
  // characters.
  const std::string folder = "C:\\" + std::string(kLongestInstallFolder - 3, 'f');
  InstallPaths paths{};
  // copyText returns 1 only when the folder and its NUL fit installDir.
  ASSERT_EQ(copyText(paths.installDir, sizeof paths.installDir, folder.c_str()), 1);
  // The other paths are derived from installDir, so they too are at their longest.
  ASSERT_EQ(buildInstallPaths(config, &paths), 1);
  char buf[kPathBufferSize];
  // Each Program Manager command, 1 to 10, must fit a kPathBufferSize buffer with every text at
  // its limit.
  for (int number = 1; number <= 10; ++number)
    EXPECT_EQ(formatProgmanCommand(number, config, paths, buf, sizeof buf), 1)
        << "command " << number;
  EXPECT_EQ(formatStartCommand(buf, sizeof buf, paths.programPath), 1);
  using namespace product_format;
  // These messages name the product twice, and at 255 characters each must still fit.
  EXPECT_EQ(
      formatText(buf, sizeof buf, kCloseCopiesWarning, config.displayName, config.displayName), 1);
  EXPECT_EQ(formatText(buf, sizeof buf, kInstalledQuestion, config.displayName, config.displayName),
            1);
  EXPECT_EQ(formatText(buf, sizeof buf, kFailedCaption, config.displayName), 1);
  EXPECT_EQ(formatText(buf, sizeof buf, kClosingNotice, config.displayName), 1);
  EXPECT_EQ(formatText(buf, sizeof buf, kNotAFolder, config.groupName), 1);
  // The default folder built from the longest group must fit the longest install folder and its
  // NUL.
  EXPECT_EQ(formatText(buf, kLongestInstallFolder + 1, kDefaultFolder, config.groupName), 1);
  // Strictly less, so each text leaves room for its NUL in its buffer.
  EXPECT_LT(d.displayName.size(), kWindowTitleBufferSize);
  EXPECT_LT(d.startupQuestion.size(), kPathBufferSize);
}
