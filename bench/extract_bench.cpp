// Times extractPayload, over the payload packed into this program, against
// the barest loop that writes the same files: uncompress and fwrite over the
// same chunks, in the same process, into a second scratch folder. Prints the
// ratio and the output rate.
//   extract_bench.exe NAME SCRATCH_FOLDER [ROUNDS]
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "payload/extract.h"
#include "tests/payload_fixture.h"

namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reference: what any extraction has to do at the least.
int bareLoop(const PayloadTables& tables, unsigned char* buffer) {
  for (int32_t i = 0; i < tables.fileCount; ++i) {
    FILE* file = std::fopen(tables.filePaths[i], "wb");
    if (file == nullptr) return 0;
    for (int32_t k = 0; k < tables.chunkCounts[i]; ++k) {
      uLongf produced = kPayloadChunkCapacity;
      uncompress(buffer, &produced, tables.chunkData[i][k],
                 static_cast<uLong>(tables.chunkLengths[i][k]));
      std::fwrite(buffer, 1, produced, file);
    }
    std::fclose(file);
  }
  return 1;
}

void emptyFolder(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: extract_bench NAME SCRATCH_FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::string name = argv[1];
  const fs::path scratch = argv[2];
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const fs::path ours = scratch / "extract", bare = scratch / "bare";
  unsigned char* buffer = static_cast<unsigned char*>(std::malloc(kPayloadChunkCapacity));
  if (buffer == nullptr) return 1;

  double bestOurs = 1e30, bestBare = 1e30;
  for (int round = 0; round < rounds; ++round) {
    // Turn about, so neither side always finds the disk cache warmed by the
    // other; both start from an empty folder and create every file.
    for (int side = 0; side < 2; ++side) {
      const bool oursNow = (side == 0) == (round % 2 == 0);
      emptyFolder(oursNow ? ours : bare);
      fs::current_path(oursNow ? ours : bare);
      if (oursNow) {
        const auto start = std::chrono::steady_clock::now();
        ExtractJournal journal{};
        const int result = extractPayload(fixturePayload(), &journal, nullptr, nullptr);
        const double seconds = secondsSince(start);
        if (result != kExtractSuccess) {
          std::fprintf(stderr, "extract_bench: extraction failed with %d\n", result);
          return 1;
        }
        if (seconds < bestOurs) bestOurs = seconds;
      } else {
        // The bare loop makes no folders itself; give it the same ones, untimed.
        for (int32_t i = 0; i < fixturePayload().fileCount; ++i)
          makeFolders(fixturePayload().filePaths[i]);
        const auto start = std::chrono::steady_clock::now();
        if (!bareLoop(fixturePayload(), buffer)) {
          std::fprintf(stderr, "extract_bench: the bare loop could not create a file\n");
          return 1;
        }
        const double seconds = secondsSince(start);
        if (seconds < bestBare) bestBare = seconds;
      }
    }
  }
  uint64_t bytesOut = 0;
  for (const auto& entry : fs::recursive_directory_iterator(ours))
    if (entry.is_regular_file()) bytesOut += entry.file_size();
  fs::current_path(scratch);
  emptyFolder(ours);
  emptyFolder(bare);
  std::free(buffer);
  std::printf(
      "extract %s: %d files, %.1f MB out, extractPayload %.3f s, bare uncompress+fwrite %.3f s, "
      "ratio %.3f, %.1f MB/s (best of %d)\n",
      name.c_str(), fixturePayload().fileCount, bytesOut / 1e6, bestOurs, bestBare,
      bestOurs / bestBare, bytesOut / 1e6 / bestOurs, rounds);
  return 0;
}
