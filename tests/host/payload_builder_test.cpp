// The payload builder: what it refuses, and that what it packs comes back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/payload_builder.h"
#include "tests/file_contents.h"

namespace fs = std::filesystem;

namespace {

// Content that does not compress, from a fixed seed.
std::string noise(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    out[i] = static_cast<char>(seed >> 24);
  }
  return out;
}

const char kGoodDescription[] =
    "# comment\n"
    "groupName = \"Grp\"\n"
    "displayName = \"Say \\\"hi\\\" \\\\ now\"\n"
    "settingsFileName = \"grp.ini\"\n"
    "offerStartup = 1\n"
    "startupQuestion = \"Line one\\r\\nline two?\"\n"
    "mainProgram = \"main.exe\"\n"
    "startupArguments = \"-icon\"\n"
    "askUserToClose = 0\n"
    "startupMinimized = -1\n";

class BuilderFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("payload-builder-") + info->name());
    std::error_code error;
    fs::remove_all(dir_, error);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  // Runs the tool as its main would, capturing what it prints.
  int run(std::vector<std::string> args, std::string* printed) {
    args.insert(args.begin(), "payload_builder");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    FILE* out = std::tmpfile();
    const int code = runPayloadBuilder(static_cast<int>(argv.size()), argv.data(), out, out);
    std::rewind(out);
    char buffer[4096];
    size_t got = std::fread(buffer, 1, sizeof buffer, out);
    std::fclose(out);
    printed->assign(buffer, got);
    return code;
  }
  fs::path dir_;
};

}  // namespace

TEST(PayloadPathTest, RefusesWhatWindowsCouldNotWriteBeneathTheFolder) {
  struct Case {
    std::string path;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"zelvan.exe", nullptr},
      {"macros/anova1.rmc", nullptr},
      {"a/b/c/d.txt", nullptr},
      {".hidden", nullptr},
      {std::string(1023, 'p'), nullptr},
      {"", "empty"},
      {std::string(1024, 'p'), "1024"},
      {"C:/x.exe", "drive"},
      {"c:x.exe", "drive"},
      {"/x.exe", "starts with a separator"},
      {"macros\\x.rmc", "separator"},
      {"macros//x.rmc", "empty component"},
      {"macros/", "empty component"},
      {"./x.exe", "\".\""},
      {"a/../x.exe", "\"..\""},
      {"..", "\"..\""},
      {"a|b.txt", "character"},
      {"a\tb.txt", "character"},
      {"what?.txt", "character"},
      {"trailing./x", "dot or a blank"},
      {"blank /x", "dot or a blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size() > 40 ? c.path.substr(0, 40) + "..." : c.path);
    const char* problem = payloadPathProblem(c.path);
    if (c.reason == nullptr) {
      EXPECT_EQ(problem, nullptr) << problem;
    } else {
      ASSERT_NE(problem, nullptr);
      EXPECT_NE(std::string(problem).find(c.reason), std::string::npos) << problem;
    }
  }
}

TEST(FileListTest, NamesTheLineAndTheReason) {
  struct Case {
    const char* list;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"a.txt src/a\n# comment\n\n\"b c.txt\" \"src/b c\"\n", nullptr},
      {"a.txt src/a\nA.TXT src/b\n", "files.list:2: \"A.TXT\" names the same file on Windows as line 1"},
      {"macros/x.rmc s\nMACROS src\n", "files.list:2: \"MACROS\" is a folder of the payload path on line 1"},
      {"macros s\nmacros/x.rmc src\n", "files.list:2: \"macros/x.rmc\" needs a folder where line 1 puts a file"},
      {"\n\nonly-one-token\n", "files.list:3: expected \"payload-path source-path\""},
      {"a.txt src/a extra\n", "files.list:1: unexpected text"},
      {"\"a.txt src/a\n", "files.list:1: quoted text is not closed"},
      {"\"a\\t.txt\" src/a\n", "files.list:1: unknown escape"},
      {"x/../y src\n", "files.list:1: \"x/../y\": the payload path has a \"..\" component"},
      {"a.txt \"\"\n", "files.list:1: the source path is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<ListEntry> entries;
    std::string error;
    const int ok = parseFileList(c.list, "files.list", "/base", &entries, &error);
    if (c.message == nullptr) {
      ASSERT_EQ(ok, 1) << error;
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[1].payloadPath, "b c.txt");
      EXPECT_EQ(entries[1].sourcePath, "/base/src/b c");
      EXPECT_EQ(entries[1].line, 4);
    } else {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
  }
}

TEST(DescriptionTest, ReadsEveryFieldWithItsEscapes) {
  ProductDescription d;
  std::string error;
  ASSERT_EQ(parseDescription(kGoodDescription, "p.desc", &d, &error), 1) << error;
  EXPECT_EQ(d.groupName, "Grp");
  EXPECT_EQ(d.displayName, "Say \"hi\" \\ now");
  EXPECT_EQ(d.startupQuestion, "Line one\r\nline two?");
  EXPECT_EQ(d.offerStartup, 1);
  EXPECT_EQ(d.askUserToClose, 0);
  EXPECT_EQ(d.startupMinimized, -1);
  // The emitted record says the same in C++.
  const std::string source = emitProductConfig(d);
  EXPECT_NE(source.find("\"Say \\\"hi\\\" \\\\ now\""), std::string::npos) << source;
  EXPECT_NE(source.find("\"Line one\\015\\012line two?\""), std::string::npos) << source;
}

TEST(DescriptionTest, RefusesAnIncompleteOrMalformedDescription) {
  const std::string good = kGoodDescription;
  auto without = [&](const std::string& line) {
    std::string text = good;
    text.erase(text.find(line), line.size());
    return text;
  };
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {without("mainProgram = \"main.exe\"\n"), "p.desc: field mainProgram is missing"},
      {without("startupMinimized = -1\n"), "p.desc: field startupMinimized is missing"},
      {good + "groupName = \"Again\"\n", "p.desc:11: field groupName given again (first on line 2)"},
      {good + "colour = \"red\"\n", "p.desc:11: unknown field \"colour\""},
      {"groupName = Grp\n", "p.desc:1: field groupName needs a text in double quotes"},
      {"offerStartup = yes\n", "p.desc:1: field offerStartup needs an integer flag"},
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

TEST(DescriptionTest, RefusesAProductWhoseProgramsAreNotInThePayload) {
  ProductDescription d;
  d.mainProgram = "Main.EXE";
  const std::vector<ListEntry> both = {{"main.exe", "s", 1}, {"qxuninst.exe", "s", 2}};
  const std::vector<ListEntry> noUninstaller = {{"main.exe", "s", 1}, {"sub/qxuninst.exe", "s", 2}};
  const std::vector<ListEntry> noMain = {{"qxuninst.exe", "s", 1}};
  std::string error;
  EXPECT_EQ(checkProductFiles(d, both, "l", &error), 1) << error;
  EXPECT_EQ(checkProductFiles(d, noUninstaller, "l", &error), 0);
  EXPECT_NE(error.find("\"qxuninst.exe\" is not among the payload files"), std::string::npos) << error;
  EXPECT_EQ(checkProductFiles(d, noMain, "l", &error), 0);
  EXPECT_NE(error.find("\"Main.EXE\" is not among"), std::string::npos) << error;
}

class CompressTest : public BuilderFolder {};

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
    writeFile(dir_ / s.name, s.content);
    entries.push_back({s.name, (dir_ / s.name).string(), 1});
  }
  CompressedPayload one, two;
  std::string error;
  ASSERT_EQ(compressPayload(entries, kDefaultCutSize, 1, &one, &error), 1) << error;
  ASSERT_EQ(compressPayload(entries, kDefaultCutSize, 2, &two, &error), 1) << error;
  EXPECT_TRUE(one.blob == two.blob);
  std::vector<unsigned char> buffer(kLargestCutSize);
  for (size_t f = 0; f < entries.size(); ++f) {
    SCOPED_TRACE(sources[f].name);
    const CompressedFile& file = one.files[f];
    ASSERT_EQ(file.chunkOffsets.size(), sources[f].chunks);
    ASSERT_EQ(file.chunkLengths.size(), sources[f].chunks);
    std::string joined;
    for (size_t k = 0; k < file.chunkOffsets.size(); ++k) {
      const unsigned char* chunk = one.blob.data() + file.chunkOffsets[k];
      EXPECT_EQ(chunk[0], 0x78);
      EXPECT_EQ(chunk[1], 0x9C);
      uLongf produced = buffer.size();
      ASSERT_EQ(uncompress(buffer.data(), &produced, chunk, static_cast<uLong>(file.chunkLengths[k])), Z_OK);
      EXPECT_LE(produced, static_cast<uLongf>(kDefaultCutSize));
      joined.append(reinterpret_cast<const char*>(buffer.data()), produced);
    }
    EXPECT_TRUE(joined == sources[f].content);
  }
  EXPECT_EQ(one.bytesIn, 30000u + 30001u + 95003u);
}

class BuilderRunTest : public BuilderFolder {
 protected:
  void writeInputs(const std::string& list) {
    writeFile(dir_ / "p.desc", kGoodDescription);
    writeFile(dir_ / "files.list", list);
    writeFile(dir_ / "main", noise(40000, 3));
    writeFile(dir_ / "uninst", "uninstaller");
  }
  std::vector<std::string> args(const char* cutSize = "30000") {
    return {"--description", (dir_ / "p.desc").string(), "--list", (dir_ / "files.list").string(),
            "--out", (dir_ / "out").string(), "--cut-size", cutSize};
  }
};

TEST_F(BuilderRunTest, WritesTheSameSourcesEveryTime) {
  writeInputs("main.exe main\nqxuninst.exe uninst\n");
  std::string printed;
  ASSERT_EQ(run(args(), &printed), 0) << printed;
  EXPECT_EQ(printed.rfind("payload_builder: 2 files, 40011 bytes in, ", 0), 0u) << printed;
  const char* const outputs[] = {"product_config.cpp", "payload_tables.cpp", "payload_chunks.S",
                                 "payload_chunks.bin", "payload_files.txt"};
  std::vector<std::string> first;
  for (const char* name : outputs) first.push_back(readFile(dir_ / "out" / name));
  EXPECT_NE(first[1].find("\"qxuninst.exe\""), std::string::npos);
  EXPECT_EQ(first[1].find(dir_.string()), std::string::npos);  // no build paths in what is compiled
  EXPECT_EQ(first[2].find(dir_.string()), std::string::npos);
  ASSERT_EQ(run(args(), &printed), 0) << printed;
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(readFile(dir_ / "out" / outputs[i]) == first[i]) << outputs[i];
}

TEST_F(BuilderRunTest, FailsWithoutLeavingAnyOutput) {
  struct Case {
    const char* name;
    const char* list;
    const char* cutSize;
    const char* message;
  } cases[] = {
      {"bad path", "main.exe main\n../qxuninst.exe uninst\n", "30000", "files.list:2: \"../qxuninst.exe\""},
      {"no uninstaller", "main.exe main\n", "30000", "\"qxuninst.exe\" is not among"},
      {"missing source", "main.exe main\nqxuninst.exe gone\n", "30000", "line 2: cannot read"},
      {"cut size too large", "main.exe main\nqxuninst.exe uninst\n", "32001", "cut size 32001 refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A previous good run leaves outputs that the failing one must take away.
    writeInputs("main.exe main\nqxuninst.exe uninst\n");
    std::string printed;
    ASSERT_EQ(run(args(), &printed), 0) << printed;
    writeInputs(c.list);
    EXPECT_NE(run(args(c.cutSize), &printed), 0);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  }
}

TEST_F(BuilderRunTest, TheLargestCutSizeStillFitsTheInstallersBuffer) {
  writeInputs("main.exe main\nqxuninst.exe uninst\n");
  std::string printed;
  ASSERT_EQ(run(args("32000"), &printed), 0) << printed;
  const std::string blob = readFile(dir_ / "out" / "payload_chunks.bin");
  const std::string tables = readFile(dir_ / "out" / "payload_tables.cpp");
  // main (40000 bytes) is now 32000 + 8000.
  EXPECT_NE(tables.find("    2,\n    1,\n};"), std::string::npos) << tables;
  std::vector<unsigned char> buffer(kLargestCutSize);
  uLongf produced = buffer.size();
  ASSERT_EQ(uncompress(buffer.data(), &produced, reinterpret_cast<const Bytef*>(blob.data()),
                       static_cast<uLong>(blob.size())),
            Z_OK);  // uncompress stops at the first stream's end
  EXPECT_EQ(produced, 32000u);
}

// The sample product as packaged: its record word for word, and its file
// list in the order the installer writes it.
TEST(SampleProductTest, DescriptionAndListAreThoseOfZelvan7) {
  ProductDescription d;
  std::string error;
  ASSERT_EQ(parseDescription(readFile(SAMPLE_PRODUCT_DIR "/zelvan.desc"), "zelvan.desc", &d, &error), 1) << error;
  EXPECT_EQ(d.groupName, "Zelvan7");
  EXPECT_EQ(d.displayName, "Zelvan 7.0");
  EXPECT_EQ(d.settingsFileName, "zelvan7.ini");
  EXPECT_EQ(d.offerStartup, 1);
  EXPECT_EQ(d.startupQuestion,
            "This application is much more useful if it can update your statistics at scheduled times. "
            "In order to do this, it must be  installed in your startup folder. "
            "Do you want Zelvan 7.0 to be installed in your startup folder?");
  EXPECT_EQ(d.mainProgram, "zelvang.exe");
  EXPECT_EQ(d.startupArguments, "-icon");
  EXPECT_EQ(d.askUserToClose, 1);
  EXPECT_EQ(d.startupMinimized, 1);

  std::vector<ListEntry> files;
  ASSERT_EQ(parseFileList(readFile(SAMPLE_PRODUCT_DIR "/files.list"), "files.list", SAMPLE_PRODUCT_DIR, &files,
                          &error),
            1)
      << error;
  ASSERT_EQ(files.size(), 68u);
  EXPECT_EQ(checkProductFiles(d, files, "files.list", &error), 1) << error;
  EXPECT_EQ(files[0].payloadPath, "zelvan.exe");
  EXPECT_EQ(files[1].payloadPath, "zelvang.exe");
  EXPECT_EQ(files[67].payloadPath, "qxuninst.exe");
  for (size_t i = 4; i < 67; ++i) {
    EXPECT_EQ(files[i].payloadPath.rfind("macros/", 0), 0u) << files[i].payloadPath;
    if (i > 4) {
      EXPECT_LT(files[i - 1].payloadPath, files[i].payloadPath);
    }
    EXPECT_TRUE(fs::is_regular_file(files[i].sourcePath)) << files[i].sourcePath;
  }
}
