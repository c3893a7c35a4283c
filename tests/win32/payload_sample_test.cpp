// The sample product's payload as setup.exe carries it (packed by mksetup into
// this program, loaded from its own section): the files in their order and
// chunk counts, unpacked on Windows byte for byte as their sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "payload/extract.h"
#include "tests/payload_fixture.h"

namespace fs = std::filesystem;

namespace {

struct ManifestLine {
  std::string payloadPath;
  std::string sourcePath;  // as this program must name it
};

std::vector<ManifestLine> readManifest() {
  std::vector<ManifestLine> lines;
  // Wine sees the build machine's root as drive Z:.
  std::ifstream in(std::string("Z:") + SAMPLE_PAYLOAD_MANIFEST);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos)
      lines.push_back({line.substr(0, tab), "Z:" + line.substr(tab + 1)});
  }
  return lines;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(SamplePayloadTest, HoldsTheProductsFilesInInstallationOrder) {
  ASSERT_EQ(fixturePayload().fileCount, 68);
  std::vector<std::string> paths(fixturePayload().filePaths, fixturePayload().filePaths + 68);
  EXPECT_EQ(paths[0], "zelvan.exe");
  EXPECT_EQ(paths[1], "zelvang.exe");
  EXPECT_EQ(paths[67], "qxuninst.exe");
  const std::vector<std::string> macros(paths.begin() + 4, paths.begin() + 67);
  for (const std::string& macro : macros) {
    EXPECT_EQ(macro.rfind("macros/", 0), 0u) << macro;
    EXPECT_EQ(macro.substr(macro.size() - 4), ".rmc") << macro;
  }
  EXPECT_TRUE(std::is_sorted(macros.begin(), macros.end()));
  std::vector<int32_t> counts(fixturePayload().chunkCounts, fixturePayload().chunkCounts + 68);
  const std::vector<int32_t> head = {52, 57, 3, 1};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), counts.begin()));
  EXPECT_TRUE(
      std::all_of(counts.begin() + 4, counts.begin() + 67, [](int32_t n) { return n == 1; }));
  EXPECT_GE(counts[67], 1);  // the engine's uninstaller, built by the packer
}

namespace {

// The open of the last file fails on this run only, as when a running copy
// holds it.
void* openUnlessUninstaller(const char* path, void*) {
  if (std::string(path) == "qxuninst.exe") return nullptr;
  return defaultExtractIo().openForWrite(path, nullptr);
}

std::vector<std::string> filesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), folder).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Over an earlier installation, a run that fails at the last file puts every
// file it replaced back: the Windows runtime's rename, remove and folder calls
// behind the rollback, on the real 68 files.
TEST(SamplePayloadTest, UnpacksByteForByteAndRollsBackOverAnEarlierInstallation) {
  const std::vector<ManifestLine> manifest = readManifest();
  ASSERT_EQ(manifest.size(), 68u);
  const fs::path home = fs::current_path();
  const fs::path scratch = fs::temp_directory_path() / "payload-sample-test";
  std::error_code error;
  fs::remove_all(scratch, error);
  ASSERT_TRUE(fs::create_directories(scratch, error));
  fs::current_path(scratch);

  ExtractJournal journal{};
  EXPECT_EQ(extractPayload(fixturePayload(), &journal, nullptr, nullptr), kExtractSuccess);
  std::vector<std::string> expectedFiles;
  for (const ManifestLine& file : manifest) {
    SCOPED_TRACE(file.payloadPath);
    const std::string written = readFile(file.payloadPath);
    const std::string source = readFile(file.sourcePath);
    EXPECT_FALSE(source.empty());
    EXPECT_TRUE(written == source);
    // What an earlier version would have left: other bytes under each name.
    std::ofstream(file.payloadPath, std::ios::binary) << "earlier " << file.payloadPath;
    expectedFiles.push_back(file.payloadPath);
  }
  std::sort(expectedFiles.begin(), expectedFiles.end());

  ExtractIo io = defaultExtractIo();
  io.openForWrite = openUnlessUninstaller;
  EXPECT_EQ(extractPayloadFrom(fixturePayload(), io, &journal, nullptr, nullptr),
            kExtractCannotCreate);
  EXPECT_EQ(removePayloadFrom(&journal, io, nullptr, nullptr), kExtractSuccess);
  for (const ManifestLine& file : manifest) {
    EXPECT_EQ(readFile(file.payloadPath), "earlier " + file.payloadPath);
  }
  EXPECT_EQ(filesBelow(scratch), expectedFiles);  // no side file left

  // A run that succeeds over it keeps nothing of the earlier files.
  EXPECT_EQ(extractPayload(fixturePayload(), &journal, nullptr, nullptr), kExtractSuccess);
  for (const ManifestLine& file : manifest)
    EXPECT_TRUE(readFile(file.payloadPath) == readFile(file.sourcePath));
  EXPECT_EQ(filesBelow(scratch), expectedFiles);

  fs::current_path(home);
  fs::remove_all(scratch, error);
}
