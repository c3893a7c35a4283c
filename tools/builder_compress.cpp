// Cutting the sources into chunks and compressing them, on every core.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "tools/chunk_compress.h"
#include "tools/payload_builder.h"
#include "tools/whole_file.h"

namespace {

// One cut of one source file: its index in files and contents, where it starts, and its length,
// which is cutSize except for a file's last, shorter cut.
struct Piece {
  size_t file;
  size_t offset;
  size_t size;
};

struct PieceResult {
  std::vector<unsigned char> bytes;
  ChunkResult status = kChunkOk;
};

}  // namespace

int compressPayload(const std::vector<ListEntry>& files, int cutSize, unsigned threads,
                    CompressedPayload* out, std::string* error) {
  if (cutSize < 1 || cutSize > kLargestCutSize) {
    *error =
        "cut size " + std::to_string(cutSize) + " is outside 1.." + std::to_string(kLargestCutSize);
    return 0;
  }
  // Every file is read before any compression starts, and the pieces point into these buffers, so
  // contents must outlive the workers.
  std::vector<std::vector<unsigned char>> contents(files.size());
  std::vector<Piece> pieces;
  out->blob.clear();
  out->files.assign(files.size(), CompressedFile());
  out->bytesIn = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    std::string why;
    if (!readWholeFile(files[f].sourcePath, &contents[f], &why)) {
      *error = "line " + std::to_string(files[f].line) + ": cannot read \"" + files[f].sourcePath +
               "\": " + why;
      return 0;
    }
    out->files[f].sourceSize = contents[f].size();
    out->bytesIn += contents[f].size();
    // A 10-byte file cut at 4 gives pieces at 0, 4 and 8 of sizes 4, 4 and 2; an empty file gives
    // none, so it gets no chunks and a sourceSize of 0.
    for (size_t at = 0; at < contents[f].size(); at += static_cast<size_t>(cutSize)) {
      size_t left = contents[f].size() - at;
      pieces.push_back(
          {f, at, left < static_cast<size_t>(cutSize) ? left : static_cast<size_t>(cutSize)});
    }
  }

  // Workers take pieces by index and store each result in its own slot, so
  // the order of the output never depends on the scheduling.
  std::vector<PieceResult> results(pieces.size());
  // The atomic increment hands each piece index to exactly one worker; a worker stops once it
  // draws an index past the end.
  std::atomic<size_t> next{0};
  auto work = [&]() {
    // Each worker builds its own compressor, so no compressor state is shared between threads.
    ChunkCompressor compressor(ChunkMethod::kZlibDefault);
    for (size_t p = next++; p < pieces.size(); p = next++)
      results[p].status = compressor.compress(contents[pieces[p].file].data() + pieces[p].offset,
                                              pieces[p].size, &results[p].bytes);
  };
  // The calling thread runs work as well, so only threads - 1 extra threads are started.
  if (threads < 1) threads = 1;
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();

  for (size_t p = 0; p < pieces.size(); ++p) {
    const ListEntry& entry = files[pieces[p].file];
    // The first failing piece in list order is reported, whichever worker met it.
    if (results[p].status != 0) {
      *error = "line " + std::to_string(entry.line) + ": chunk at byte " +
               std::to_string(pieces[p].offset) + " of \"" + entry.sourcePath + "\" " +
               (results[p].status == kChunkNotCompressed ? "could not be compressed"
                                                         : "did not inflate back to its piece");
      return 0;
    }
    CompressedFile& file = out->files[pieces[p].file];
    // Pieces are in file order and then offset order, so each file's chunks land in the blob in
    // sequence.
    file.chunkOffsets.push_back(out->blob.size());
    file.chunkLengths.push_back(static_cast<int32_t>(results[p].bytes.size()));
    out->blob.insert(out->blob.end(), results[p].bytes.begin(), results[p].bytes.end());
    // Swapping with an empty vector frees each piece's buffer once it is copied into the blob.
    std::vector<unsigned char>().swap(results[p].bytes);
  }
  return 1;
}
