// Finding and checking the payload of a packed setup.exe in its bytes, with
// the engines' own parser and path rule. The bytes are untrusted: nothing
// here reads outside them, and nothing is written.
#include "tools/setup_image_reader.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/crc32.h"
#include "common/fixed_names.h"
#include "common/payload_paths.h"
#include "common/pe_sections.h"
#include "common/product_record.h"
#include "common/solid_decoder.h"
#include "tools/payload_builder.h"

namespace {

// The solid decoder's allocation callbacks: plain malloc and free, with the context pointer
// ignored, since every call here passes nullptr for it.
void* allocateForSolid(size_t size, void*) { return std::malloc(size); }
void releaseForSolid(void* block, void*) { std::free(block); }

// Maps a solid decoder result to a one-line reason; any code not listed, including unexpected
// ones, reads as a damaged stream. The texts are string literals, so callers may return the
// pointer without copying it.
const char* solidProblem(int result) {
  switch (result) {
    case kSolidNoMemory: return "out of memory for the LZMA decoder";
    case kSolidEndsEarly: return "the LZMA stream ends before its pieces do";
    case kSolidDataAfterEnd: return "data follows the end of the LZMA stream";
    case kSolidNoEndMark: return "the LZMA stream goes on after its last piece";
    case kSolidBadSettings: return "the LZMA settings are outside what the format allows";
    default: return "the LZMA stream is damaged";
  }
}

}  // namespace

// Asks the header how large the decoded tables are, decodes that many bytes from the front of the
// section, then parses the section against them. *tables and *view are written only after the
// parse succeeds, so any failure leaves both as they were.
std::string readPayloadSection(const unsigned char* section, size_t size, PayloadImageView* view,
                               std::vector<unsigned char>* tables) {
  uint32_t tablesSize = 0;
  if (const char* why = payloadTablesSize(section, size, &tablesSize))
    return std::string("the payload is damaged: ") + why;
  // Zero-filled; with a size of zero nothing is decoded, and the parser receives a size of 0
  // alongside whatever data() returns.
  std::vector<unsigned char> decoded(tablesSize);
  if (tablesSize != 0) {
    const int result = solidDecodeTables(section, decoded.data(), tablesSize, allocateForSolid,
                                         releaseForSolid, nullptr);
    if (result != kSolidOk)
      return std::string("the payload's tables do not decode: ") + solidProblem(result);
  }
  // The parsed view points into decoded's buffer, so decoded has to reach *tables by a move, not a
  // copy, for the view to stay valid.
  PayloadImageView parsed;
  if (const char* why = parsePayloadImage(section, size, decoded.data(), tablesSize, &parsed))
    return std::string("the payload is damaged: ") + why;
  // A vector's bytes stay where they are when it is moved.
  *tables = std::move(decoded);
  *view = parsed;
  return std::string();
}

std::string readSetupImage(const unsigned char* data, size_t size, PayloadImageView* view,
                           std::vector<unsigned char>* tables) {
  if (const char* why = peHeadersProblem(data, size)) return why;
  PeSection section{};
  if (findPeSection(data, size, kPayloadSectionName, &section) == 0)
    return "no .payload section (or more than one): not a packed setup.exe";
  // Added in 64 bits so that a large offset plus a size cannot wrap round and pass, as 0xFFFFFF00
  // + 0x200 would in 32 bits.
  if (static_cast<uint64_t>(section.rawOffset) + section.rawSize > size)
    return "the .payload section lies outside the file (is it cut short?)";
  // The loader maps raw data up to the virtual size and zeros beyond it; a
  // payload never relies on those zeros.
  if (section.virtualSize > section.rawSize)
    return "the .payload section is larger in memory than in the file";
  // The payload is measured by the virtual size, which the check above keeps within the raw data;
  // raw bytes beyond it, such as file-alignment padding, are left out.
  return readPayloadSection(data + section.rawOffset, section.virtualSize, view, tables);
}

// The buffer holds one full chunk. A failed start is kept in started_ rather than reported here,
// so the first inflate call reports it.
ReaderInflater::ReaderInflater() : buffer_(kPayloadChunkCapacity), inflater_(), reason_() {
  started_ = startChunkInflater(&inflater_, buffer_.data(), nullptr, nullptr, nullptr);
}

ReaderInflater::~ReaderInflater() { endChunkInflater(&inflater_); }

// If the inflater never started, every call returns that start failure's text without looking at
// the chunk. The text is written into reason_, which the next call overwrites.
const char* ReaderInflater::inflate(const PayloadChunkView& chunk, uint32_t* produced) {
  const int result = started_ != kChunkInflated
                         ? started_
                         : inflateChunk(&inflater_, chunk.data, chunk.length, produced);
  if (result == kChunkInflated) return nullptr;
  return chunkRefusalText(inflater_, result, reason_, sizeof reason_);
}

// The LZMA state: the decoder, a buffer for one piece, and the table index of the piece the stream
// must yield next.
struct PieceReader::Solid {
  SolidDecoder decoder;
  std::vector<unsigned char> buffer;
  uint32_t nextPiece = 0;
};

PieceReader::PieceReader(const PayloadImageView& view) : view_(view) {}

// solid_ is non-null only after a successful start, so only an opened decoder is ever closed.
PieceReader::~PieceReader() {
  if (solid_ != nullptr) solidClose(&solid_->decoder);
  delete solid_;
}

// For a non-LZMA payload nothing is set up and copyOf_ stays empty, so copyOf(i) returns i.
// Otherwise each file's copy index is filled in, and the decoder is opened over the stream with
// tablesSize + solidSize bytes expected out.
const char* PieceReader::start() {
  if (view_.method != kPayloadMethodLzma) return nullptr;
  copyOf_.resize(view_.fileCount);
  std::vector<uint32_t> scratch(view_.fileCount);
  if (const char* why = payloadSolidCopies(view_, copyOf_.data(), scratch.data())) return why;
  solid_ = new Solid();
  solid_->buffer.resize(kPayloadChunkCapacity);
  int result = solidOpen(&solid_->decoder, payloadSolidStream(view_), payloadSolidStreamSize(view_),
                         view_.properties, view_.dictionarySize,
                         uint64_t{view_.tablesSize} + view_.solidSize, allocateForSolid,
                         releaseForSolid, nullptr);
  // The tables at the front were decoded already, by readSetupImage.
  if (result == kSolidOk) {
    // The piece buffer doubles as somewhere to throw away the skipped table bytes.
    result = solidSkip(&solid_->decoder, solid_->buffer.data(), view_.tablesSize);
    if (result != kSolidOk) solidClose(&solid_->decoder);
  }
  // On any failure the decoder is already closed, and solid_ goes back to null, so later piece()
  // calls refuse and the destructor has nothing to close.
  if (result != kSolidOk) {
    delete solid_;
    solid_ = nullptr;
    return solidProblem(result);
  }
  return nullptr;
}

const char* PieceReader::piece(const PayloadFileView& file, uint32_t k, uint64_t position,
                               uint32_t* produced) {
  // Zlib chunks stand alone: the chunk is found by its table index, and position is not used.
  if (view_.method != kPayloadMethodLzma)
    return inflater_.inflate(payloadChunk(view_, file.firstChunk + k), produced);
  if (solid_ == nullptr) return "the LZMA decoder is not set up";
  // The stream holds the pieces in table order and nothing else.
  if (file.firstChunk + k != solid_->nextPiece) return "its pieces are not the next in the stream";
  const PayloadPieceView piece = payloadPiece(view_, file.firstChunk + k);
  // The position within the file is narrowed to 32 bits, as the decoder takes it.
  const int result = solidNextPiece(&solid_->decoder, solid_->buffer.data(), piece.length,
                                    piece.flags, static_cast<uint32_t>(position));
  if (result != kSolidOk) return solidProblem(result);
  ++solid_->nextPiece;
  *produced = piece.length;
  return nullptr;
}

// The LZMA buffer while that decoder is set up; otherwise the inflater's own buffer.
const unsigned char* PieceReader::output() const {
  return solid_ != nullptr ? solid_->buffer.data() : inflater_.output();
}

const char* PieceReader::finish() {
  // Zlib chunks have no stream whose end needs checking.
  if (solid_ == nullptr) return nullptr;
  const int result = solidFinish(&solid_->decoder);
  return result == kSolidOk ? nullptr : solidProblem(result);
}

// Two stages: each path on its own, returning the first refused index, then the whole set for
// clashes. For a clash, *file is the later file and the text names the earlier one.
std::string payloadPathsProblem(const PayloadImageView& view, uint32_t* file) {
  std::vector<const char*> paths(view.fileCount);
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    paths[i] = payloadFile(view, i).path;
    const std::string problem = payloadPathRefusal(paths[i]);
    if (!problem.empty()) {
      *file = i;
      return problem;
    }
  }
  std::vector<uint32_t> order(view.fileCount);
  const PayloadPathSetCheck clash = checkPayloadPathSet(paths.data(), view.fileCount, order.data());
  if (clash.clash == kNoPathClash) return std::string();
  *file = clash.later;
  // Messages count files from 1, so index 0 reads as "file 1".
  const std::string earlier = std::to_string(clash.earlier + 1);
  switch (clash.clash) {
    case kPathSameFile: return "it names the same file on Windows as file " + earlier;
    case kPathBelowAFile: return "it needs a folder where file " + earlier + " puts a file";
    default: return "it names a folder that the path of file " + earlier + " needs";
  }
}

std::string crcMismatch(uint32_t inflated, uint32_t recorded) {
  // 128 bytes are ample for the fixed text plus two 8-digit hex fields.
  char text[128];
  std::snprintf(text, sizeof text,
                "its bytes do not match the file table's checksum (CRC-32 %08" PRIX32
                ", the table says %08" PRIX32 ")",
                inflated, recorded);
  return text;
}

std::string descriptionText(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out.push_back(*p);
    }
  }
  return out + "\"";
}

// Bytes below 32, byte 127 and the backslash become \xNN; a tab, for example, shows as \x09 and a
// backslash as \x5C, so every backslash in the output starts an escape. Bytes from 128 up pass
// through unchanged.
std::string shownPath(const char* path) {
  std::string out;
  for (const char* p = path; *p != '\0'; ++p) {
    const unsigned char u = static_cast<unsigned char>(*p);
    if (u < 32 || u == 127 || *p == '\\') {
      // Holds the four characters of \xNN and the terminating NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

int listSetupImage(const unsigned char* data, size_t size, const char* name, FILE* out, FILE* err) {
  PayloadImageView view;
  std::vector<unsigned char> tables;
  const std::string problem = readSetupImage(data, size, &view, &tables);
  if (!problem.empty()) {
    std::fprintf(err, "mksetup: %s: %s\n", name, problem.c_str());
    return 1;
  }
  const ProductConfig p = payloadRecord(view);
  // The described fields as the description writes them; an optional text
  // only when given, so that the lines still read as a description.
#define PRODUCT_LIST_Text(name)                                                            \
  if (p.name[0] != '\0' || kProductFields[product_field::name].presence != kFieldOptional) \
    std::fprintf(out, "%s = %s\n", #name, descriptionText(p.name).c_str());
#define PRODUCT_LIST_Flag(name) std::fprintf(out, "%s = %d\n", #name, static_cast<int>(p.name));
#define PRODUCT_LIST_Required(kind, name) PRODUCT_LIST_##kind(name)
#define PRODUCT_LIST_Optional(kind, name) PRODUCT_LIST_##kind(name)
#define PRODUCT_LIST_Packer(kind, name)
// Each line of the .def expands by presence and then by kind: Packer fields print nothing, while
// Required and Optional fields print as Text or Flag.
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) PRODUCT_LIST_##presence(kind, name)
#include "common/product_fields.def"
#undef PRODUCT_FIELD
#undef PRODUCT_LIST_Text
#undef PRODUCT_LIST_Flag
#undef PRODUCT_LIST_Required
#undef PRODUCT_LIST_Optional
#undef PRODUCT_LIST_Packer
  if (p.shipsUninstaller != 0)
    std::fprintf(out, "# %s is the uninstaller mksetup built: listed among installed programs\n",
                 kUninstallerFileName);
  const bool tablesOnly = (view.flags & kPayloadTablesOnly) != 0;
  std::fprintf(out, "\n%14s %14s %7s  %s\n", "size", "stored", "chunks", "path");
  uint64_t bytes = 0;
  uint64_t packed = 0;
  uint32_t repeats = 0;
  // Files own consecutive runs of the chunk table, so this meets every entry
  // in table order: one that starts before the end of the last new one
  // repeats an earlier one (the parser saw to that) and stores nothing.
  uint64_t chunksEnd = kPayloadHeaderSize;
  // In one LZMA stream no file has bytes of its own to show; a file that
  // repeats an earlier one is the only thing known to store nothing.
  const bool solid = view.method == kPayloadMethodLzma;
  // Counts the pieces that new files have claimed so far. A file whose first piece falls below
  // that count reuses earlier pieces: if file A takes pieces 0 to 2 (count 3), a later file
  // starting at piece 0 is a repeat. Empty files never count as repeats.
  uint64_t piecesSeen = 0;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    uint64_t stored = 0;
    if (solid) {
      const bool repeat = file.chunkCount != 0 && file.firstChunk < piecesSeen;
      if (repeat)
        ++repeats;
      else
        piecesSeen += file.chunkCount;
      std::fprintf(out, "%14" PRIu64 " %14s %7" PRIu32 "  %s\n", file.size, repeat ? "0" : "-",
                   file.chunkCount, shownPath(file.path).c_str());
      bytes += file.size;
      continue;
    }
    for (uint32_t k = 0; k < file.chunkCount; ++k) {
      const PayloadChunkView chunk = payloadChunk(view, file.firstChunk + k);
      // The chunk's offset within the section. chunksEnd starts at the header size, so the first
      // chunk is always new.
      const uint64_t offset = static_cast<uint64_t>(chunk.data - view.base);
      // With one chunk at 100 of length 50, chunksEnd is 150; a later chunk at 100 lies below it,
      // so it repeats and stores nothing.
      if (offset < chunksEnd) {
        ++repeats;
        continue;
      }
      chunksEnd = offset + chunk.length;
      stored += chunk.length;
    }
    std::fprintf(out, "%14" PRIu64 " %14" PRIu64 " %7" PRIu32 "  %s\n", file.size, stored,
                 file.chunkCount, shownPath(file.path).c_str());
    bytes += file.size;
    packed += stored;
  }
  // Solid files added nothing to packed, so the total becomes the size of the whole stream.
  if (solid) packed = payloadSolidStreamSize(view);
  char repeated[64] = "";
  // In solid mode repeats counts files, otherwise chunks, and the wording follows.
  if (repeats != 0)
    std::snprintf(repeated, sizeof repeated,
                  solid ? "; %" PRIu32 " files repeat an earlier one"
                        : "; %" PRIu32 " chunks repeat an earlier one",
                  repeats);
  // Which pieces mksetup judged to be code: the filter's choice is made on
  // each piece's bytes, so the author cannot tell it from the names.
  char filtered[64] = "";
  if (solid) {
    uint32_t x86 = 0;
    // Counts every piece in the table flagged for the x86 filter, repeats' pieces being shared
    // rather than listed twice.
    for (uint32_t c = 0; c < view.chunkCount; ++c)
      if ((payloadPiece(view, c).flags & kPayloadPieceX86) != 0) ++x86;
    std::snprintf(filtered, sizeof filtered, "; %" PRIu32 " through the x86 filter", x86);
  }
  std::fprintf(out,
               "%" PRIu32 " files, %" PRIu64 " bytes in %" PRIu32 " %s of %" PRIu64
               " compressed bytes%s%s%s\n",
               view.fileCount, bytes, view.chunkCount,
               solid ? "pieces of one LZMA stream" : "chunks", packed, filtered, repeated,
               tablesOnly ? " (paths only: an uninstaller's copy without contents)" : "");
  return 0;
}

// Stops at the first failure, in this order: parse, contents present, paths, reader start, each
// file, then the end of the stream.
int testSetupImage(const unsigned char* data, size_t size, const char* name, FILE* out, FILE* err) {
  PayloadImageView view;
  std::vector<unsigned char> tables;
  const std::string problem = readSetupImage(data, size, &view, &tables);
  if (!problem.empty()) {
    std::fprintf(err, "mksetup: %s: %s\n", name, problem.c_str());
    return 1;
  }
  if ((view.flags & kPayloadTablesOnly) != 0) {
    std::fprintf(err, "mksetup: %s: the payload holds paths only, no file contents\n", name);
    return 1;
  }
  uint32_t refused = 0;
  const std::string pathProblem = payloadPathsProblem(view, &refused);
  if (!pathProblem.empty()) {
    std::fprintf(err, "mksetup: %s: file %" PRIu32 " \"%s\": %s\n", name, refused + 1,
                 shownPath(payloadFile(view, refused).path).c_str(), pathProblem.c_str());
    return 1;
  }
  // The reader keeps a reference to view, which is why both are locals of this one call.
  PieceReader reader(view);
  if (const char* why = reader.start()) {
    std::fprintf(err, "mksetup: %s: %s\n", name, why);
    return 1;
  }
  uint64_t total = 0;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    const std::string path = shownPath(file.path);
    // A repeat's bytes are the earlier file's, checked there; start() held
    // it to that file's size and checksum.
    if (reader.copyOf(i) != i) {
      total += file.size;
      continue;
    }
    uint64_t bytes = 0;
    uint32_t crc = 0;
    for (uint32_t k = 0; k < file.chunkCount; ++k) {
      uint32_t produced = 0;
      // bytes, the file's output so far, is the position the decoder is told this piece starts at.
      if (const char* why = reader.piece(file, k, bytes, &produced)) {
        std::fprintf(err,
                     "mksetup: %s: file %" PRIu32 " \"%s\", chunk %" PRIu32 " of %" PRIu32 ": %s\n",
                     name, i + 1, path.c_str(), k + 1, file.chunkCount, why);
        return 1;
      }
      bytes += produced;
      crc = crc32Update(crc, reader.output(), produced);
    }
    // The size is compared before the checksum, so a short file is reported as short rather than
    // as a checksum mismatch.
    if (bytes != file.size) {
      std::fprintf(err,
                   "mksetup: %s: file %" PRIu32 " \"%s\": its chunks inflate to %" PRIu64
                   " bytes, the file table says %" PRIu64 "\n",
                   name, i + 1, path.c_str(), bytes, file.size);
      return 1;
    }
    if (crc != file.crc) {
      std::fprintf(err, "mksetup: %s: file %" PRIu32 " \"%s\": %s\n", name, i + 1, path.c_str(),
                   crcMismatch(crc, file.crc).c_str());
      return 1;
    }
    total += bytes;
  }
  // Only after every file: an LZMA stream must end exactly after its last piece.
  if (const char* why = reader.finish()) {
    std::fprintf(err, "mksetup: %s: %s\n", name, why);
    return 1;
  }
  std::fprintf(out, "OK: %" PRIu32 " files, %" PRIu64 " bytes\n", view.fileCount, total);
  return 0;
}
