// Every program that reads payload paths refuses the same ones with the same
// reason: mksetup reading a file list, the engine loading its section, the
// uninstaller planning its removal, and --test and --extract reading a
// setup.exe back. A reader that went its own way would show here as a path
// one of them lets through, or words the others do not use.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/payload_paths.h"
#include "payload/payload_loader.h"
#include "tests/host/captured_output.h"
#include "tests/host/setup_image_fixture.h"
#include "tools/pack_inspect.h"
#include "tools/payload_builder.h"
#include "tools/setup_image_reader.h"
#include "uninstall/removal_plan.h"

namespace {

namespace fs = std::filesystem;
using namespace setup_image_fixture;

constexpr char kEmptyOrLong[] = "a file path is empty or too long";
constexpr char kLeaves[] = "a file path leaves the installation folder";
constexpr char kBadName[] = "a file path has a name Windows does not create as written";
constexpr char kNotAscii[] = "a file path is not plain ASCII";
constexpr char kJournal[] = "a file path takes the name of setup's journal";

struct Case {
  std::string path;
  const char* reason;
};

// One path for each way checkPayloadPath refuses one (but a name with no
// room for its side name, which the length limit already keeps out).
std::vector<Case> badPaths() {
  return {
      {"", kEmptyOrLong},
      {std::string(kLongestPayloadPath + 1, 'a'), kEmptyOrLong},
      {"C:/x.txt", kLeaves},
      {"/x.txt", kLeaves},
      {"a\\..\\..\\x.txt", kLeaves},
      {"../x.txt", kLeaves},
      {"docs/../../x.txt", kLeaves},
      {"a?.txt", kBadName},
      {"docs//x.txt", kBadName},
      {"docs/./x.txt", kBadName},
      {"docs/con.txt", kBadName},
      {"trail./x.txt", kBadName},
      {"d\xFCr/x.txt", kNotAscii},
      {"~QxSetup.Jnl", kJournal},
      {"~qxsetup.jnl/x.txt", kJournal},
  };
}

// The path as a file list writes it: quoted, with its escapes.
std::string listed(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string viaMksetup(const std::string& path) {
  std::vector<ListEntry> entries;
  std::string error;
  if (parseFileList("bin/main.exe src/main\n" + listed(path) + " src/bad\n", "files.list", ".",
                    &entries, &error) == 1)
    return "accepted";
  return error;
}

std::vector<PackedFile> filesWith(const std::string& path) {
  return {packed("bin/main.exe", bytesOf("main")), packed(path, bytesOf("bad"))};
}

void* fromHeap(size_t size, void*) { return std::malloc(size); }
void toHeap(void* block, void*) { std::free(block); }

std::string viaEngine(const std::string& path) {
  const Bytes exe = setupImage(filesWith(path)).bytes;
  const size_t at = payloadSectionAt(exe);
  LoadedPayload payload{};
  const char* reason = nullptr;
  const int result = loadPayloadSection(exe.data() + at, exe.size() - at, fromHeap, nullptr,
                                        &payload, &reason, toHeap);
  std::free(payload.block);
  if (result == kPayloadLoaded) return "accepted";
  return reason != nullptr ? reason : "refused without a reason";
}

DiskEntry everythingAFile(const char*, void*) { return DiskEntry::kFile; }

std::string viaUninstaller(const std::string& path) {
  const char* paths[] = {"bin/main.exe", path.c_str(), "qxuninst.exe"};
  RemovalStep steps[64];
  uint32_t count = 0;
  const char* problem = nullptr;
  if (planRemoval(paths, 3, "qxuninst.exe", everythingAFile, nullptr, steps, 64, &count,
                  &problem) == 1)
    return "accepted";
  return problem != nullptr ? problem : "refused without a reason";
}

class PathReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "path_readers.XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string writeExe(const std::string& path) {
    const Bytes exe = setupImage(filesWith(path)).bytes;
    const std::string name = (dir_ / "setup.exe").string();
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    return name;
  }

  std::string viaTest(const std::string& path) {
    const Bytes exe = setupImage(filesWith(path)).bytes;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const int code = testSetupImage(exe.data(), exe.size(), "setup.exe", out, err);
    readBack(out);
    const std::string said = readBack(err);
    return code == 0 ? "accepted" : said;
  }

  std::string viaExtract(const std::string& path) {
    const std::string exe = writeExe(path);
    const fs::path into = dir_ / "out";
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const int code = runExtract(exe.c_str(), into.c_str(), out, err);
    readBack(out);
    const std::string said = readBack(err);
    return code == 0 ? "accepted" : said;
  }

  fs::path dir_;
};

TEST_F(PathReaders, EveryReaderRefusesABadPathForTheSameReason) {
  for (const Case& c : badPaths()) {
    SCOPED_TRACE(c.path.size() > 40 ? c.path.substr(0, 40) + "..." : c.path);
    ASSERT_NE(nullptr, payloadPathProblem(c.path.c_str()));
    EXPECT_STREQ(c.reason, payloadPathProblem(c.path.c_str()));
    const struct {
      const char* reader;
      std::string said;
    } readers[] = {
        {"mksetup", viaMksetup(c.path)},         {"engine", viaEngine(c.path)},
        {"uninstaller", viaUninstaller(c.path)}, {"--test", viaTest(c.path)},
        {"--extract", viaExtract(c.path)},
    };
    for (const auto& r : readers) {
      EXPECT_NE(std::string::npos, r.said.find(c.reason)) << r.reader << " said: " << r.said;
    }
    // --extract judges every path before it makes anything.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

// And the paths they all take, so that a reader refusing everything fails too.
TEST_F(PathReaders, EveryReaderTakesASoundPath) {
  for (const std::string& path :
       std::vector<std::string>{"docs/readme.txt", "a b/c d.txt", "...x", "sub/~qxsetup.jnl",
                                std::string(kLongestPayloadPath - 4, 'a') + ".txt"}) {
    SCOPED_TRACE(path.substr(0, 40));
    EXPECT_EQ(nullptr, payloadPathProblem(path.c_str()));
    EXPECT_EQ("accepted", viaMksetup(path));
    EXPECT_EQ("accepted", viaEngine(path));
    EXPECT_EQ("accepted", viaUninstaller(path));
    EXPECT_EQ("accepted", viaTest(path));
    EXPECT_EQ("accepted", viaExtract(path));
    fs::remove_all(dir_ / "out");
  }
}

}  // namespace
