// The packer's LZMA method: every file's pieces, x86-filtered where that
// pays, as one solid raw LZMA stream, and files with equal bytes stored once.
#include <lzma.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "common/crc32.h"
#include "tools/pack_output.h"
#include "tools/pack_writer.h"
#include "tools/payload_builder.h"
#include "tools/payload_image_writer.h"
#include "tools/x86_judge.h"

namespace {

// The encoder's settings: liblzma's level 6, its strongest way of finding
// matches (binary tree of 4-byte hashes, optimal parsing); levels 7 to 9
// differ from it only in the dictionary, which is the author's choice here.
// Measured with mksetup on the sample, Wine's DLLs and the C/C++ headers:
// - nice length 128 instead of 64: 0.4% smaller on the DLLs, 0.9% on the
//   headers, for about 9% more time; 273 bought under 0.25% more for 25%.
// - no position bits (pb 0 instead of 2): 0.3% smaller on both, at no cost;
//   x86 code and text have no 4-byte rhythm. lc 1, 2 or 4 moved one set up
//   and the other down by as much: lc stays 3, lp 0.
// The fast mode halves the time but makes the stream 5 to 9% larger.
constexpr uint32_t kPresetLevel = 6;
constexpr uint32_t kNiceLength = 128;
constexpr uint32_t kPositionBits = 0;

// A source's bytes, read front to back.
class SourceReader {
 public:
  explicit SourceReader(const PackSource& source) : source_(source) {
    if (source.bytes == nullptr) {
      file_ = std::fopen(source.sourcePath.c_str(), "rb");
      if (file_ == nullptr) error_ = errno;
    }
  }
  ~SourceReader() {
    if (file_ != nullptr) std::fclose(file_);
  }
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Reads up to size bytes; returns how many came, 0 at the end. Check
  // failed() after.
  size_t read(unsigned char* into, size_t size) {
    if (source_.bytes != nullptr) {
      const size_t left = source_.bytes->size() - offset_;
      const size_t got = left < size ? left : size;
      if (got > 0) std::memcpy(into, source_.bytes->data() + offset_, got);
      offset_ += got;
      return got;
    }
    if (file_ == nullptr) return 0;
    // fread stops short only at the end or on an error: a full piece is
    // what is asked for unless the file ends.
    const size_t got = std::fread(into, 1, size, file_);
    if (got < size && std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
    offset_ += got;
    return got;
  }
  bool failed() const { return error_ != 0; }
  std::string problem() const {
    return source_.where + "cannot read \"" + source_.sourcePath +
           "\": " + std::strerror(error_ != 0 ? error_ : EIO);
  }

 private:
  const PackSource& source_;
  FILE* file_ = nullptr;
  size_t offset_ = 0;
  int error_ = 0;
};

std::string changedWhilePacked(const PackSource& source) {
  return source.where + "\"" + source.sourcePath + "\" changed while it was packed";
}

// The CRC-32 of a whole source, which must hold source.size bytes.
int wholeCrc(const PackSource& source, uint32_t* crc, std::string* error) {
  SourceReader reader(source);
  std::vector<unsigned char> block(1 << 16);
  uint64_t total = 0;
  uint32_t value = 0;
  size_t got;
  while ((got = reader.read(block.data(), block.size())) > 0) {
    value = crc32Update(value, block.data(), got);
    total += got;
  }
  if (reader.failed()) {
    *error = reader.problem();
    return 0;
  }
  if (total != source.size) {
    *error = changedWhilePacked(source);
    return 0;
  }
  *crc = value;
  return 1;
}

// Whether two sources of the same size hold the same bytes: decided on the
// bytes themselves, never on a checksum alone. Returns 1 and *same, or 0.
int sameBytes(const PackSource& a, const PackSource& b, bool* same, std::string* error) {
  SourceReader readA(a), readB(b);
  std::vector<unsigned char> blockA(1 << 16), blockB(1 << 16);
  *same = true;
  while (*same) {
    const size_t gotA = readA.read(blockA.data(), blockA.size());
    const size_t gotB = readB.read(blockB.data(), blockB.size());
    if (readA.failed() || readB.failed()) {
      *error = readA.failed() ? readA.problem() : readB.problem();
      return 0;
    }
    if (gotA != gotB || std::memcmp(blockA.data(), blockB.data(), gotA) != 0) *same = false;
    if (gotA == 0 || gotB == 0) break;
  }
  return 1;
}

// For each source, the earlier source with the same bytes, or itself. Only
// sources of equal size are compared, and only those whose CRC-32 agree are
// read side by side.
int findRepeats(const std::vector<PackSource>& sources, std::vector<size_t>* repeatOf,
                std::vector<uint32_t>* crcs, std::vector<bool>* crcKnown, std::string* error) {
  repeatOf->resize(sources.size());
  crcs->assign(sources.size(), 0);
  crcKnown->assign(sources.size(), false);
  std::map<uint64_t, std::vector<size_t>> bySize;
  auto crcOf = [&](size_t s, uint32_t* crc) {
    if (!(*crcKnown)[s]) {
      if (!wholeCrc(sources[s], &(*crcs)[s], error)) return 0;
      (*crcKnown)[s] = true;
    }
    *crc = (*crcs)[s];
    return 1;
  };
  for (size_t s = 0; s < sources.size(); ++s) {
    (*repeatOf)[s] = s;
    if (sources[s].size == 0) continue;
    std::vector<size_t>& sameSize = bySize[sources[s].size];
    for (size_t earlier : sameSize) {
      uint32_t mine = 0, theirs = 0;
      if (!crcOf(s, &mine) || !crcOf(earlier, &theirs)) return 0;
      if (mine != theirs) continue;
      bool same = false;
      if (!sameBytes(sources[s], sources[earlier], &same, error)) return 0;
      if (same) {
        (*repeatOf)[s] = earlier;
        break;
      }
    }
    if ((*repeatOf)[s] == s) sameSize.push_back(s);
  }
  return 1;
}

// The raw LZMA1 encoder, writing what it makes through a callback.
class SolidEncoder {
 public:
  ~SolidEncoder() { lzma_end(&stream_); }

  // Returns null, or why liblzma would not start.
  const char* start(uint32_t dictionary, uint32_t* properties) {
    if (lzma_lzma_preset(&options_, kPresetLevel)) return "liblzma has no such preset";
    options_.dict_size = dictionary;
    options_.nice_len = kNiceLength;
    options_.pb = kPositionBits;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    // A raw LZMA1 stream carries no size, so liblzma ends it with the end
    // mark, which the installer holds it to.
    if (lzma_raw_encoder(&stream_, filters) != LZMA_OK)
      return "liblzma cannot set up its LZMA encoder (out of memory?)";
    *properties = options_.lc + options_.lp * 9 + options_.pb * 45;
    return nullptr;
  }

  // Feeds size bytes (finish: none, the end) and hands every full output
  // block to sink. Returns null or why not.
  template <typename Sink>
  const char* feed(const unsigned char* data, size_t size, bool finish, Sink&& sink) {
    stream_.next_in = data;
    stream_.avail_in = size;
    while (true) {
      stream_.next_out = block_;
      stream_.avail_out = sizeof block_;
      const lzma_ret status = lzma_code(&stream_, finish ? LZMA_FINISH : LZMA_RUN);
      const size_t made = sizeof block_ - stream_.avail_out;
      if (made > 0 && !sink(block_, made)) return "";
      if (status == LZMA_STREAM_END) return nullptr;
      if (status != LZMA_OK) return "liblzma failed to encode (out of memory?)";
      if (!finish && stream_.avail_in == 0 && stream_.avail_out != 0) return nullptr;
    }
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  lzma_options_lzma options_{};
  unsigned char block_[1 << 16];
};

const char kTooLarge[] = "the payload would pass the 4 GB an executable can hold";

}  // namespace

int writeSolidSetupImage(const std::vector<unsigned char>& engine, const PeAppendPlan& plan,
                         const ProductConfig& product, const std::vector<PackSource>& sources,
                         const PackOptions& options, FILE* out, const std::string& outName,
                         PackTotals* totals, std::string* error) {
  PackOutput output(out, outName);
  const uint64_t sectionStart = plan.rawOffset;
  const uint64_t largest = largestPayloadSection(plan);
  std::vector<size_t> repeatOf;
  std::vector<uint32_t> knownCrcs;
  std::vector<bool> crcKnown;
  if (!findRepeats(sources, &repeatOf, &knownCrcs, &crcKnown, error)) return 0;
  if (!output.write(engine.data(), engine.size()) ||
      !output.zeros(sectionStart - engine.size() + kPayloadHeaderSize)) {
    *error = output.problem();
    return 0;
  }
  SolidEncoder encoder;
  uint32_t properties = 0;
  if (const char* why = encoder.start(options.lzmaDictionary, &properties)) {
    *error = why;
    return 0;
  }
  PeChecksum sum;
  uint64_t position = kPayloadHeaderSize;  // in the section
  uint32_t streamCrc = 0;
  bool tooLarge = false;
  auto sink = [&](const unsigned char* bytes, size_t size) {
    if (position + size > largest) {
      tooLarge = true;
      return false;
    }
    sum.add(sectionStart + position, bytes, size);
    streamCrc = crc32Update(streamCrc, bytes, size);
    position += size;
    return output.write(bytes, size);
  };
  auto encodeFailure = [&](const char* why) {
    *error = tooLarge ? kTooLarge : why[0] != '\0' ? why : output.problem();
    return 0;
  };

  std::vector<PayloadImageFile> files(sources.size());
  std::vector<PayloadImageChunk> pieces;
  PackTotals counted;
  std::vector<unsigned char> piece(kDefaultCutSize);
  X86FilterJudge judge;
  for (size_t s = 0; s < sources.size(); ++s) {
    const PackSource& source = sources[s];
    PayloadImageFile& file = files[s];
    file.path = source.payloadPath;
    if (repeatOf[s] != s) {
      const PayloadImageFile& earlier = files[repeatOf[s]];
      file.size = earlier.size;
      file.crc = earlier.crc;
      file.firstChunk = earlier.firstChunk;
      file.chunkCount = earlier.chunkCount;
      counted.bytesIn += file.size;
      if (options.progress) options.progress(counted.bytesIn);
      continue;
    }
    file.firstChunk = static_cast<uint32_t>(pieces.size());
    SourceReader reader(source);
    uint64_t offset = 0;
    while (true) {
      const size_t got = reader.read(piece.data(), piece.size());
      if (reader.failed()) {
        *error = reader.problem();
        return 0;
      }
      if (got == 0) break;
      file.crc = crc32Update(file.crc, piece.data(), got);
      const bool filtered = judge.filterIfItPays(piece.data(), got, static_cast<uint32_t>(offset));
      if (const char* why = encoder.feed(piece.data(), got, false, sink)) return encodeFailure(why);
      pieces.push_back({static_cast<uint32_t>(got), filtered ? kPayloadPieceX86 : 0});
      ++file.chunkCount;
      offset += got;
      counted.bytesIn += got;
      if (options.progress) options.progress(counted.bytesIn);
      if (got < piece.size()) break;
    }
    // A repeat was matched to these bytes before they were read again.
    if (offset != source.size || (crcKnown[s] && knownCrcs[s] != file.crc)) {
      *error = changedWhilePacked(source);
      return 0;
    }
    file.size = offset;
  }
  if (const char* why = encoder.feed(nullptr, 0, true, sink)) return encodeFailure(why);
  counted.bytesOut = position - kPayloadHeaderSize;

  std::vector<unsigned char> tables;
  unsigned char header[kPayloadHeaderSize];
  PayloadMethodFields method;
  method.method = kPayloadMethodLzma;
  method.dictionarySize = options.lzmaDictionary;
  method.properties = properties;
  if (!encodePayloadTables(product, files, pieces, static_cast<uint32_t>(position), 0, streamCrc,
                           &tables, header, error, method))
    return 0;
  const uint64_t contentSize = position + tables.size();
  if (contentSize > largest) {
    *error = kTooLarge;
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
