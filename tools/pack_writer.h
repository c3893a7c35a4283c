// Writing a setup (or an uninstaller) executable: a prebuilt engine with the
// payload appended as its last section.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/product_config.h"
#include "tools/chunk_compress.h"
#include "tools/pe_append.h"

// One payload file as the packer reads it: from sourcePath, or from memory
// when bytes is set (an uninstaller built in this run).
struct PackSource {
  std::string payloadPath;
  std::string sourcePath;  // for messages too
  const std::vector<unsigned char>* bytes = nullptr;
  uint64_t size = 0;  // as found before packing; the file must still hold it
  std::string where;  // "list:line: ", the start of every message about it
};

// Why a payload cannot be written, whichever method packs it.
inline constexpr char kPayloadTooLarge[] = "the payload would pass the 4 GB an executable can hold";

// The default LZMA dictionary: 8 MB.
inline constexpr uint32_t kDefaultLzmaDictionary = 8u << 20;

struct PackOptions {
  unsigned threads = 1;
  ChunkMethod method = ChunkMethod::kZlibDefault;
  // One solid LZMA stream instead of zlib chunks (threads and method unused).
  bool lzma = false;
  uint32_t lzmaDictionary = kDefaultLzmaDictionary;
  // Called on the writing thread after each chunk with the source bytes done.
  std::function<void(uint64_t)> progress;
};

struct PackTotals {
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;  // all chunks together
  uint64_t fileSize = 0;  // of the written executable
  // Pieces whose entry repeats an earlier chunk's: stored once.
  uint64_t repeatedPieces = 0;
};

// Streams engine + payload section into out, which must be an empty file
// opened for reading and writing: the engine's bytes, the chunks of every
// source cut into kDefaultCutSize pieces and compressed on options.threads
// workers (the bytes do not depend on their number), except that a piece
// identical to an earlier one gets a chunk entry that repeats the earlier
// one's and stores nothing (identity is decided on the bytes: the earlier
// chunk is read back from out and inflated), the tables, and last
// the header of the section and the engine's updated headers, with the PE
// checksum. Holds only a window of pieces and the tables in memory.
// Returns 1, or 0 with a message in *error naming the source or outName;
// out is then incomplete.
int writeSetupImage(const std::vector<unsigned char>& engine, const PeAppendPlan& plan,
                    const ProductConfig& product, const std::vector<PackSource>& sources,
                    const PackOptions& options, FILE* out, const std::string& outName,
                    PackTotals* totals, std::string* error);

// writeSetupImage with options.lzma: a first pass reads every source for its
// size and CRC-32, judges each of its pieces for the x86 filter
// (X86FilterJudge: filtered where its bytes show that this pays), and finds
// the sources whose bytes equal an earlier one's (stored once, named twice);
// the tables then open one raw LZMA stream with its end mark, and a second
// pass puts every piece after them, filtered as judged. A source that reads
// differently the second time is refused by name ("changed while it was
// packed"). bytesOut counts the stream, tables included.
int writeSolidSetupImage(const std::vector<unsigned char>& engine, const PeAppendPlan& plan,
                         const ProductConfig& product, const std::vector<PackSource>& sources,
                         const PackOptions& options, FILE* out, const std::string& outName,
                         PackTotals* totals, std::string* error);

// Builds an uninstaller in memory: engine + a tables-only section (no chunks)
// with the product record and every source's path and size. The entry at
// selfIndex, if in range, is the uninstaller itself and gets selfSize, or
// when that is 0 the image's own size (the tables' length does not depend on
// the sizes in them); a finalize command that signs the image gives the
// size the signed file will have. Returns 1, or 0 with a message in *error.
int buildUninstallerImage(const std::vector<unsigned char>& engine, const PeAppendPlan& plan,
                          const ProductConfig& product, const std::vector<PackSource>& sources,
                          size_t selfIndex, std::vector<unsigned char>* image, std::string* error,
                          uint64_t selfSize = 0);
