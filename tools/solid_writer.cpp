// The packer's LZMA method: every file's pieces, x86-filtered where that
// pays, as one solid raw LZMA stream, and files with equal bytes stored once.
#include <lzma.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "common/crc32.h"
#include "common/le_bytes.h"
#include "common/payload_image.h"
#include "common/x86_filter.h"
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

// What the first pass learns of a source, so that the tables can be
// written before any piece: its CRC-32 and which of its pieces go through
// the x86 filter.
struct SourceSurvey {
  uint32_t crc = 0;
  std::vector<bool> x86;  // a piece
  bool program = false;   // starts with a PE header
};

// Whether a file's first bytes are a PE program's headers: "MZ", and the
// "PE\0\0" signature where the DOS header points, within the first piece.
bool startsWithPeHeader(const unsigned char* bytes, size_t size) {
  if (size < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const uint32_t at = readLe32(bytes + 0x3C);
  return at <= size - 4 && std::memcmp(bytes + at, "PE\0\0", 4) == 0;
}

// The name's extension, folded to lower case ("" for none).
std::string extensionOf(const std::string& payloadPath) {
  const size_t slash = payloadPath.find_last_of("\\/");
  const size_t dot = payloadPath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = payloadPath.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

// The order of the stream, which is also the tables' order and so the
// order of writing: programs first, grouped by extension, then every other
// file, each group in the list's order. Code resembles code of its own
// kind (programs other programs, libraries other libraries) more than its
// neighbours in a name order, and a match the dictionary can still reach
// is what makes a solid stream small: on Wine's programs and libraries
// this is 1.7% smaller. Other files keep the author's order, which
// usually keeps related files together already (grouping C and C++
// headers by extension made them 0.8% larger).
std::vector<size_t> streamOrder(const std::vector<PackSource>& sources,
                                const std::vector<SourceSurvey>& surveys) {
  std::vector<size_t> order(sources.size());
  for (size_t s = 0; s < order.size(); ++s) order[s] = s;
  std::vector<std::string> keys(sources.size());
  for (size_t s = 0; s < sources.size(); ++s)
    if (surveys[s].program) keys[s] = extensionOf(sources[s].payloadPath);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (surveys[a].program != surveys[b].program) return surveys[a].program;
    return surveys[a].program && keys[a] < keys[b];
  });
  return order;
}

// Reads a whole source, which must hold source.size bytes, a piece at a
// time as the second pass will.
int surveySource(const PackSource& source, X86FilterJudge* judge, SourceSurvey* survey,
                 std::string* error) {
  SourceReader reader(source);
  std::vector<unsigned char> piece(kDefaultCutSize);
  uint64_t total = 0;
  uint32_t value = 0;
  size_t got;
  while ((got = reader.read(piece.data(), piece.size())) > 0) {
    if (total == 0) survey->program = startsWithPeHeader(piece.data(), got);
    value = crc32Update(value, piece.data(), got);
    // The one place the filter is decided; the bytes it filters here are
    // not kept.
    survey->x86.push_back(judge->filterIfItPays(piece.data(), got, static_cast<uint32_t>(total)));
    total += got;
    if (got < piece.size()) break;
  }
  if (reader.failed()) {
    *error = reader.problem();
    return 0;
  }
  if (total != source.size) {
    *error = changedWhilePacked(source);
    return 0;
  }
  survey->crc = value;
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
// sources of equal size and CRC-32 are read side by side.
int findRepeats(const std::vector<PackSource>& sources, const std::vector<SourceSurvey>& surveys,
                std::vector<size_t>* repeatOf, std::string* error) {
  repeatOf->resize(sources.size());
  std::map<uint64_t, std::vector<size_t>> bySize;
  for (size_t s = 0; s < sources.size(); ++s) {
    (*repeatOf)[s] = s;
    if (sources[s].size == 0) continue;
    std::vector<size_t>& sameSize = bySize[sources[s].size];
    for (size_t earlier : sameSize) {
      if (surveys[s].crc != surveys[earlier].crc) continue;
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

}  // namespace

int writeSolidSetupImage(const std::vector<unsigned char>& engine, const PeAppendPlan& plan,
                         const ProductConfig& product, const std::vector<PackSource>& listed,
                         const PackOptions& options, FILE* out, const std::string& outName,
                         PackTotals* totals, std::string* error) {
  PackOutput output(out, outName);
  const uint64_t sectionStart = plan.rawOffset;
  const uint64_t largest = largestPayloadSection(plan);

  // First pass: the tables go at the front of the stream, so every size,
  // checksum, repeat and filter decision is known before a piece is coded.
  std::vector<SourceSurvey> listedSurveys(listed.size());
  X86FilterJudge judge;
  for (size_t s = 0; s < listed.size(); ++s)
    if (!surveySource(listed[s], &judge, &listedSurveys[s], error)) return 0;
  std::vector<PackSource> sources;
  std::vector<SourceSurvey> surveys;
  for (size_t s : streamOrder(listed, listedSurveys)) {
    sources.push_back(listed[s]);
    surveys.push_back(std::move(listedSurveys[s]));
  }
  // Repeats are found in the stream's order: the first copy there is the one stored.
  std::vector<size_t> repeatOf;
  if (!findRepeats(sources, surveys, &repeatOf, error)) return 0;
  std::vector<PayloadImageFile> files(sources.size());
  std::vector<PayloadImageChunk> pieces;
  for (size_t s = 0; s < sources.size(); ++s) {
    PayloadImageFile& file = files[s];
    file.path = sources[s].payloadPath;
    file.size = sources[s].size;
    file.crc = surveys[s].crc;
    if (repeatOf[s] != s) {
      file.firstChunk = files[repeatOf[s]].firstChunk;
      file.chunkCount = files[repeatOf[s]].chunkCount;
      continue;
    }
    file.firstChunk = static_cast<uint32_t>(pieces.size());
    const uint64_t cut = kDefaultCutSize;
    for (uint64_t at = 0; at < file.size; at += cut) {
      const uint64_t left = file.size - at;
      pieces.push_back({static_cast<uint32_t>(left < cut ? left : cut),
                        surveys[s].x86[file.chunkCount] ? kPayloadPieceX86 : 0});
      ++file.chunkCount;
    }
  }
  PayloadMethodFields method;
  method.method = kPayloadMethodLzma;
  method.dictionarySize = options.lzmaDictionary;
  std::vector<unsigned char> tables;
  unsigned char header[kPayloadHeaderSize];
  // The tables do not depend on where the stream ends; the header does, and
  // is made again below.
  if (!encodePayloadTables(product, files, pieces, kPayloadHeaderSize, 0, 0, &tables, header, error,
                           method))
    return 0;
  if (tables.size() > kLzmaLargestTables) {
    *error = kPayloadTooLarge;
    return 0;
  }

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
  method.properties = properties;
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
    *error = tooLarge ? kPayloadTooLarge : why[0] != '\0' ? why : output.problem();
    return 0;
  };
  std::vector<unsigned char> planes = tables;
  std::vector<unsigned char> scratch(payloadPlanesScratch(static_cast<uint32_t>(files.size()),
                                                          static_cast<uint32_t>(pieces.size())));
  payloadTablePlanes(planes.data(), static_cast<uint32_t>(files.size()),
                     static_cast<uint32_t>(pieces.size()), scratch.data(), true);
  if (const char* why = encoder.feed(planes.data(), planes.size(), false, sink))
    return encodeFailure(why);

  // Second pass: the pieces, each source held to what the first pass found.
  PackTotals counted;
  std::vector<unsigned char> piece(kDefaultCutSize);
  for (size_t s = 0; s < sources.size(); ++s) {
    const PackSource& source = sources[s];
    if (repeatOf[s] != s) {
      counted.bytesIn += source.size;
      if (options.progress) options.progress(counted.bytesIn);
      continue;
    }
    SourceReader reader(source);
    const std::vector<bool>& x86 = surveys[s].x86;
    uint32_t crc = 0;
    size_t k = 0;
    uint64_t offset = 0;
    while (true) {
      const size_t got = reader.read(piece.data(), piece.size());
      if (reader.failed()) {
        *error = reader.problem();
        return 0;
      }
      if (got == 0) break;
      crc = crc32Update(crc, piece.data(), got);
      // More pieces than the first pass found: the check below refuses it.
      if (k < x86.size() && x86[k])
        x86FilterEncode(piece.data(), got, static_cast<uint32_t>(offset));
      ++k;
      if (const char* why = encoder.feed(piece.data(), got, false, sink)) return encodeFailure(why);
      offset += got;
      counted.bytesIn += got;
      if (options.progress) options.progress(counted.bytesIn);
      if (got < piece.size()) break;
    }
    // The tables already promise the first pass's size and checksum.
    if (offset != source.size || crc != surveys[s].crc) {
      *error = changedWhilePacked(source);
      return 0;
    }
  }
  if (const char* why = encoder.feed(nullptr, 0, true, sink)) return encodeFailure(why);
  counted.bytesOut = position - kPayloadHeaderSize;
  if (position + tables.size() > UINT32_MAX || position + kPayloadLzmaRoom > largest) {
    *error = kPayloadTooLarge;
    return 0;
  }
  const uint32_t content = static_cast<uint32_t>(position);
  // The section goes on, in zeros, for as far as the decoder may read ahead.
  const uint32_t section = content + kPayloadLzmaRoom;
  std::vector<unsigned char> sameTables;
  if (!encodePayloadTables(product, files, pieces, content, 0, streamCrc, &sameTables, header,
                           error, method))
    return 0;
  sum.add(sectionStart, header, sizeof header);
  std::vector<unsigned char> headers = engine;
  finishPackHeaders(plan, section, sum, &headers);
  if (!output.zeros(payloadRawSize(plan, section) - content) || !output.seek(sectionStart) ||
      !output.write(header, sizeof header) || !output.seek(0) ||
      !output.write(headers.data(), headers.size()) || !output.flush()) {
    *error = output.problem();
    return 0;
  }
  counted.fileSize = sectionStart + payloadRawSize(plan, section);
  *totals = counted;
  return 1;
}
