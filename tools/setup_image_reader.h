// Reading a packed setup.exe back, over the bytes of the whole file: the same
// code serves the mapped file of --list/--test/--extract and the fuzzer. The
// bytes are untrusted; nothing here reads outside them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/chunk_inflate.h"
#include "common/payload_image.h"

// Finds the payload section in the PE headers, checks that its content (raw
// data up to its virtual size) lies inside the file, decodes an LZMA
// payload's tables into *tables (with the engine's decoder, as much as the
// header's bounded T) and parses it. Returns "" and fills *view, which
// points into data and *tables, or a one-line reason with view untouched.
std::string readSetupImage(const unsigned char* data, size_t size, PayloadImageView* view,
                           std::vector<unsigned char>* tables);

// The same for the bytes of a payload section alone.
std::string readPayloadSection(const unsigned char* section, size_t size, PayloadImageView* view,
                               std::vector<unsigned char>* tables);

// The chunk inflater of common/chunk_inflate.h with a buffer of its own, for
// the readers: what a chunk is, and why one is refused, is decided there.
class ReaderInflater {
 public:
  ReaderInflater();
  ~ReaderInflater();
  ReaderInflater(const ReaderInflater&) = delete;
  ReaderInflater& operator=(const ReaderInflater&) = delete;

  // Inflates chunk into the inflater's buffer. Returns null with the bytes in
  // output()[0, *produced), or the reason the chunk is refused (valid until
  // the next call).
  const char* inflate(const PayloadChunkView& chunk, uint32_t* produced);
  const unsigned char* output() const { return buffer_.data(); }

 private:
  std::vector<unsigned char> buffer_;
  ChunkInflater inflater_;
  int started_;       // startChunkInflater's result
  char reason_[128];  // the last refusal, worded
};

// The bytes of a payload's files, whichever its method, read in table order:
// zlib chunks through a ReaderInflater, the LZMA stream through the engine's
// own decoder (common/solid_decoder.h). A file that repeats an earlier
// file's pieces (copyOf(i) != i) is not read again: its bytes are that
// file's.
class PieceReader {
 public:
  explicit PieceReader(const PayloadImageView& view);
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Null, or why the payload cannot be read at all: repeats that match no
  // earlier file, or no memory for the decoder. Call first.
  const char* start();
  uint32_t copyOf(uint32_t file) const { return copyOf_.empty() ? file : copyOf_[file]; }
  // Piece k of file, whose earlier pieces came to position bytes, into
  // output(). The files that are not repeats come in table order, each
  // piece once. Returns null with *produced set, or the reason it is bad.
  const char* piece(const PayloadFileView& file, uint32_t k, uint64_t position, uint32_t* produced);
  const unsigned char* output() const;
  // After the last file: null, or why the stream does not end there.
  const char* finish();

 private:
  struct Solid;
  const PayloadImageView& view_;
  ReaderInflater inflater_;
  Solid* solid_ = nullptr;
  std::vector<uint32_t> copyOf_;
};

// The first file whose path mksetup would refuse, alone or as one of the
// set (common/payload_paths.h, the rule mksetup applies to its file list):
// its index in *file and the reason, or "" when every path can be written.
std::string payloadPathsProblem(const PayloadImageView& view, uint32_t* file);

// Why a file's inflated bytes are not the ones packed: their CRC-32 and the
// one the file table records, for a message.
std::string crcMismatch(uint32_t inflated, uint32_t recorded);

// A text as the description file writes it: in double quotes, with \" \\ \r
// and \n escaped, every other byte as it is.
std::string descriptionText(const char* text);

// A payload path for a message or a listing line: control bytes and the
// backslash escaped, so a crafted path cannot start a line of its own.
std::string shownPath(const char* path);

// --list and --test over the bytes of a file called name (used in messages).
// Results go to out, the one-line reason of a failure to err; both return 0,
// or 1 when the file is not a packed setup.exe or a check fails.
// listSetupImage prints the product record (name = value, as the description
// file writes it), one "size stored chunks path" line a file in table order
// (stored: the bytes of its chunks that no earlier entry holds, so a chunk
// that repeats an earlier one counts 0) and the totals. testSetupImage first checks every path as
// the packer does, alone and as a set, then inflates every chunk and compares each file's bytes
// with its recorded size and CRC-32; it names the first bad file (and chunk) and the reason, or
// prints "OK: N files, M bytes".
int listSetupImage(const unsigned char* data, size_t size, const char* name, FILE* out, FILE* err);
int testSetupImage(const unsigned char* data, size_t size, const char* name, FILE* out, FILE* err);
