// The packer's output: engine bytes, then the payload section streamed in
// file order, then the headers that describe it.
#include "tools/pack_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "common/chunk_inflate.h"
#include "common/crc32.h"
#include "tools/pack_output.h"
#include "tools/payload_builder.h"
#include "tools/payload_image_writer.h"

namespace {

constexpr uint32_t kNoEarlierPiece = UINT32_MAX;

// A piece between the reader and the writer. The reader fills input and
// hands it over by counting it queued; a worker fills output and sets done.
// A piece that looks like an earlier one is not compressed: the writer
// compares it with that one first.
struct Slot {
  std::vector<unsigned char> input;
  size_t size = 0;
  size_t source = 0;
  uint64_t offsetInSource = 0;
  uint32_t earlierChunk = kNoEarlierPiece;  // the chunk of a piece with its fingerprint
  std::vector<unsigned char> output;
  ChunkResult status = kChunkOk;
  bool done = false;
};

// Pieces are compressed out of order on the workers and written in order by
// the caller, through a fixed ring of slots: memory stays a few pieces per
// worker whatever the payload's size, and the output is the same for any
// number of workers.
class PiecePipeline {
 public:
  PiecePipeline(unsigned threads, ChunkMethod method) : slots_(threads * 4 < 4 ? 4 : threads * 4) {
    for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this, method] { work(method); });
  }
  ~PiecePipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  PiecePipeline(const PiecePipeline&) = delete;
  PiecePipeline& operator=(const PiecePipeline&) = delete;

  bool full() const { return queued_ - written_ == slots_.size(); }
  bool empty() const { return queued_ == written_; }
  // The slot the next piece is read into; valid while !full().
  Slot& next() { return slots_[queued_ % slots_.size()]; }
  void queue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      next().done = false;
      ++queued_;
    }
    wake_.notify_one();
  }
  // Waits for the oldest piece not yet written; valid while !empty().
  Slot& oldest() {
    Slot& slot = slots_[written_ % slots_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return slot.done; });
    return slot;
  }
  void release() { ++written_; }

 private:
  void work(ChunkMethod method) {
    ChunkCompressor compressor(method);
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stop_ || taken_ < queued_; });
      if (stop_) return;
      Slot& slot = slots_[taken_++ % slots_.size()];
      lock.unlock();
      ChunkResult status = kChunkOk;
      if (slot.earlierChunk == kNoEarlierPiece)
        status = compressor.compress(slot.input.data(), slot.size, &slot.output);
      lock.lock();
      slot.status = status;
      slot.done = true;
      done_.notify_all();
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  // queued_ and written_ change on the caller's thread only; queued_ and
  // taken_ are read by the workers under the mutex.
  uint64_t queued_ = 0, taken_ = 0, written_ = 0;
  bool stop_ = false;
};

// Reads up to size bytes of a source into slot.input; *got is what came.
int readPiece(const PackSource& source, FILE* file, uint64_t offset, size_t size, Slot* slot,
              size_t* got, std::string* error) {
  slot->input.resize(size);
  if (source.bytes != nullptr) {
    const uint64_t left = source.bytes->size() > offset ? source.bytes->size() - offset : 0;
    *got = left < size ? static_cast<size_t>(left) : size;
    // An empty vector may have no storage at all.
    if (*got > 0) std::memcpy(slot->input.data(), source.bytes->data() + offset, *got);
    return 1;
  }
  *got = std::fread(slot->input.data(), 1, size, file);
  if (*got < size && std::ferror(file)) {
    *error = source.where + "cannot read \"" + source.sourcePath + "\": " + std::strerror(errno);
    return 0;
  }
  return 1;
}

// A fingerprint of a piece, its length mixed in. It only finds the earlier
// piece to compare with; the bytes decide.
uint64_t pieceFingerprint(const unsigned char* data, size_t size) {
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
  for (size_t at = 0; at < size; at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, data + at, size - at < 8 ? size - at : 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  return hash;
}

// Whether the piece in slot is, byte for byte, what the stored chunk
// inflates to: the very bytes the installer will write for it. Returns 0
// when the stored chunk cannot be read back.
int storesThePiece(PackOutput& output, uint64_t sectionStart, const PayloadImageChunk& chunk,
                   const Slot& slot, std::vector<unsigned char>* work, bool* same) {
  work->resize(kPayloadLongestChunk + kPayloadChunkCapacity);
  unsigned char* stream = work->data();
  unsigned char* piece = work->data() + kPayloadLongestChunk;
  if (!output.readBack(sectionStart + chunk.offset, stream, chunk.length)) return 0;
  // The one inflater setup.exe uses, so a repeat is judged by what it
  // would install.
  ChunkInflater inflater;
  // Without memory for zlib the piece is simply stored again.
  *same = false;
  if (startChunkInflater(&inflater, piece, nullptr, nullptr, nullptr) != kChunkInflated) return 1;
  uint32_t size = 0;
  *same = inflateChunk(&inflater, stream, chunk.length, &size) == kChunkInflated &&
          size == slot.size && std::memcmp(piece, slot.input.data(), slot.size) == 0;
  endChunkInflater(&inflater);
  return 1;
}

// The CRC-32 of a source as the packer will read it, which must still be
// source.size bytes long.
int sourceCrc(const PackSource& source, uint32_t* crc, std::string* error) {
  if (source.bytes != nullptr) {
    *crc = crc32Update(0, source.bytes->data(), source.bytes->size());
    return 1;
  }
  FILE* file = std::fopen(source.sourcePath.c_str(), "rb");
  if (file == nullptr) {
    *error = source.where + "cannot read \"" + source.sourcePath + "\": " + std::strerror(errno);
    return 0;
  }
  std::vector<unsigned char> buffer(1 << 16);
  uint32_t value = 0;
  uint64_t total = 0;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    value = crc32Update(value, buffer.data(), got);
    total += got;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = source.where + "cannot read \"" + source.sourcePath + "\"";
    return 0;
  }
  if (total != source.size) {
    *error = source.where + "\"" + source.sourcePath + "\" changed while it was packed";
    return 0;
  }
  *crc = value;
  return 1;
}

}  // namespace

int writeSetupImage(const std::vector<unsigned char>& engine, const PeAppendPlan& plan,
                    const ProductConfig& product, const std::vector<PackSource>& sources,
                    const PackOptions& options, FILE* out, const std::string& outName,
                    PackTotals* totals, std::string* error) {
  if (options.lzma)
    return writeSolidSetupImage(engine, plan, product, sources, options, out, outName, totals,
                                error);
  PackOutput output(out, outName);
  const uint64_t sectionStart = plan.rawOffset;
  const uint64_t largest = largestPayloadSection(plan);
  // Engine as it is (its headers are rewritten last), padding, header gap.
  if (!output.write(engine.data(), engine.size()) ||
      !output.zeros(sectionStart - engine.size() + kPayloadHeaderSize)) {
    *error = output.problem();
    return 0;
  }
  PeChecksum sum;
  std::vector<PayloadImageFile> files(sources.size());
  std::vector<PayloadImageChunk> chunks;
  uint64_t position = kPayloadHeaderSize;  // in the section
  uint32_t chunkBytesCrc = 0;
  PackTotals counted;

  // The first chunk of each fingerprint, by the chunk's number: a later
  // piece with that fingerprint is compared with it, and when the bytes are
  // the same its entry repeats that chunk's instead of storing it again.
  // One candidate a fingerprint keeps the work linear.
  std::unordered_map<uint64_t, uint32_t> firstOfFingerprint;
  uint64_t piecesRead = 0;
  std::vector<unsigned char> comparing;
  std::unique_ptr<ChunkCompressor> ownCompressor;

  PiecePipeline pipeline(options.threads < 1 ? 1 : options.threads, options.method);
  // Writes the oldest piece once it is compressed.
  auto writeOldest = [&]() {
    Slot& slot = pipeline.oldest();
    const PackSource& source = sources[slot.source];
    if (slot.earlierChunk != kNoEarlierPiece) {
      const PayloadImageChunk earlier = chunks[slot.earlierChunk];
      bool same = false;
      if (!storesThePiece(output, sectionStart, earlier, slot, &comparing, &same)) {
        *error = output.problem();
        return 0;
      }
      if (same) {
        chunks.push_back(earlier);
        counted.bytesIn += slot.size;
        ++counted.repeatedPieces;
        pipeline.release();
        if (options.progress) options.progress(counted.bytesIn);
        return 1;
      }
      // Alike by fingerprint alone: stored as any piece is.
      if (!ownCompressor) ownCompressor = std::make_unique<ChunkCompressor>(options.method);
      slot.status = ownCompressor->compress(slot.input.data(), slot.size, &slot.output);
    }
    if (slot.status != kChunkOk) {
      *error = source.where + "chunk at byte " + std::to_string(slot.offsetInSource) + " of \"" +
               source.sourcePath + "\" " +
               (slot.status == kChunkNotCompressed ? "could not be compressed"
                                                   : "did not inflate back to its piece");
      return 0;
    }
    if (position + slot.output.size() > largest) {
      *error = kPayloadTooLarge;
      return 0;
    }
    chunks.push_back({static_cast<uint32_t>(position), static_cast<uint32_t>(slot.output.size())});
    sum.add(sectionStart + position, slot.output.data(), slot.output.size());
    chunkBytesCrc = crc32Update(chunkBytesCrc, slot.output.data(), slot.output.size());
    if (!output.write(slot.output.data(), slot.output.size())) {
      *error = output.problem();
      return 0;
    }
    position += slot.output.size();
    counted.bytesIn += slot.size;
    counted.bytesOut += slot.output.size();
    pipeline.release();
    if (options.progress) options.progress(counted.bytesIn);
    return 1;
  };

  for (size_t s = 0; s < sources.size(); ++s) {
    const PackSource& source = sources[s];
    FILE* file = nullptr;
    if (source.bytes == nullptr) {
      file = std::fopen(source.sourcePath.c_str(), "rb");
      if (file == nullptr) {
        *error =
            source.where + "cannot read \"" + source.sourcePath + "\": " + std::strerror(errno);
        return 0;
      }
    }
    files[s].path = source.payloadPath;
    uint64_t offset = 0;
    int ok = 1;
    while (ok) {
      if (pipeline.full() && !writeOldest()) {
        ok = 0;
        break;
      }
      Slot& slot = pipeline.next();
      size_t got = 0;
      if (!readPiece(source, file, offset, kDefaultCutSize, &slot, &got, error)) {
        ok = 0;
        break;
      }
      if (got == 0) break;
      files[s].crc = crc32Update(files[s].crc, slot.input.data(), got);
      slot.size = got;
      slot.source = s;
      slot.offsetInSource = offset;
      slot.earlierChunk = kNoEarlierPiece;
      if (piecesRead < kNoEarlierPiece) {
        const auto known = firstOfFingerprint.emplace(pieceFingerprint(slot.input.data(), got),
                                                      static_cast<uint32_t>(piecesRead));
        if (!known.second) slot.earlierChunk = known.first->second;
      }
      ++piecesRead;
      pipeline.queue();
      offset += got;
      ++files[s].chunkCount;
      if (got < static_cast<size_t>(kDefaultCutSize)) break;
    }
    if (file != nullptr) std::fclose(file);
    if (!ok) return 0;
    if (offset != source.size) {
      *error = source.where + "\"" + source.sourcePath + "\" changed while it was packed (" +
               std::to_string(source.size) + " bytes before, " + std::to_string(offset) + " now)";
      return 0;
    }
    files[s].size = offset;
  }
  while (!pipeline.empty()) {
    if (!writeOldest()) return 0;
  }
  // Chunk numbers follow the file order: each file's run starts where the
  // previous one ended.
  uint32_t firstChunk = 0;
  for (PayloadImageFile& file : files) {
    file.firstChunk = firstChunk;
    firstChunk += file.chunkCount;
  }

  std::vector<unsigned char> tables;
  unsigned char header[kPayloadHeaderSize];
  // position is within largest, so it fits the 32 bits of the tables.
  if (!encodePayloadTables(product, files, chunks, static_cast<uint32_t>(position), 0,
                           chunkBytesCrc, &tables, header, error))
    return 0;
  const uint64_t contentSize = position + tables.size();
  if (contentSize > largest) {
    *error = kPayloadTooLarge;
    return 0;
  }
  const uint32_t content = static_cast<uint32_t>(contentSize);
  sum.add(sectionStart + position, tables.data(), tables.size());
  sum.add(sectionStart, header, sizeof header);
  std::vector<unsigned char> headers = engine;
  finishPackHeaders(plan, content, sum, &headers);
  if (!output.write(tables.data(), tables.size()) ||
      !output.zeros(payloadRawSize(plan, content) - content) || !output.seek(sectionStart) ||
      !output.write(header, sizeof header) || !output.seek(0) ||
      !output.write(headers.data(), headers.size()) || !output.flush()) {
    *error = output.problem();
    return 0;
  }
  counted.fileSize = sectionStart + payloadRawSize(plan, content);
  *totals = counted;
  return 1;
}

int buildUninstallerImage(const std::vector<unsigned char>& engine, const PeAppendPlan& plan,
                          const ProductConfig& product, const std::vector<PackSource>& sources,
                          size_t selfIndex, std::vector<unsigned char>* image, std::string* error,
                          uint64_t selfSize) {
  std::vector<PayloadImageFile> files;
  for (size_t i = 0; i < sources.size(); ++i) {
    // The uninstaller's own entry keeps 0: its bytes hold this very table.
    uint32_t crc = 0;
    if (i != selfIndex && !sourceCrc(sources[i], &crc, error)) return 0;
    files.push_back({sources[i].payloadPath, sources[i].size, 0, 0, crc});
  }
  std::vector<unsigned char> tables;
  unsigned char header[kPayloadHeaderSize];
  if (!encodePayloadTables(product, files, {}, kPayloadHeaderSize, kPayloadTablesOnly, 0, &tables,
                           header, error))
    return 0;
  const uint64_t contentSize = kPayloadHeaderSize + tables.size();
  if (contentSize > largestPayloadSection(plan)) {
    *error = kPayloadTooLarge;
    return 0;
  }
  const uint32_t content = static_cast<uint32_t>(contentSize);
  const uint64_t fileSize = static_cast<uint64_t>(plan.rawOffset) + payloadRawSize(plan, content);
  if (selfIndex < files.size()) {
    files[selfIndex].size = selfSize != 0 ? selfSize : fileSize;
    if (!encodePayloadTables(product, files, {}, kPayloadHeaderSize, kPayloadTablesOnly, 0, &tables,
                             header, error))
      return 0;
  }
  image->assign(engine.begin(), engine.end());
  image->resize(fileSize, 0);
  std::memcpy(image->data() + plan.rawOffset, header, sizeof header);
  std::memcpy(image->data() + plan.rawOffset + kPayloadHeaderSize, tables.data(), tables.size());
  PeChecksum sum;
  sum.add(plan.rawOffset, image->data() + plan.rawOffset, content);
  std::vector<unsigned char> headers = engine;
  finishPackHeaders(plan, content, sum, &headers);
  std::memcpy(image->data(), headers.data(), headers.size());
  return 1;
}
