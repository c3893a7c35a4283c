// The journal file: writing its lines ahead of each change, and reading one
// back as untrusted input. What the lines mean, and what is done with them,
// is extract.cpp's business; this file knows only the format.
#include "payload/install_journal.h"

#include <cstring>

#include "common/bounded_text.h"
#include "common/fixed_names.h"
#include "common/path_separator.h"
#include "common/text_sizes.h"

namespace {

constexpr char kJournalHeader[] = "~qxsetup journal 1\n";
constexpr size_t kJournalHeaderLength = sizeof kJournalHeader - 1;
// The longest line: sum, kind, two numbers and a path shorter than
// kPathBufferSize, with room to spare.
constexpr size_t kJournalLineCapacity = kPathBufferSize + 48;
constexpr size_t kJournalSumDigits = 8;

// FNV-1a: a few instructions, and enough to tell a line that was torn or
// damaged on its way to the disk from the one that was written.
uint32_t journalSum(const char* text, size_t length) {
  uint32_t sum = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    sum ^= static_cast<unsigned char>(text[i]);
    sum *= 16777619u;
  }
  return sum;
}

// Appends a line; with flush, waits until it is on the disk itself.
int appendJournalLine(const ExtractIo& io, void* file, const char* body, bool flush = true) {
  char line[kJournalLineCapacity];
  const size_t bodyLength = std::strlen(body);
  if (!formatText(line, sizeof line, "%08x %s\n",
                  static_cast<unsigned>(journalSum(body, bodyLength)), body)) {
    return 1;
  }
  const size_t length = std::strlen(line);
  if (io.write(file, line, length, io.context) != length) return 1;
  return flush && io.flush(file, io.context) != 0 ? 1 : 0;
}

// Reads a decimal of 1 to maxDigits digits at *at, followed by one blank.
bool readJournalNumber(const char* line, size_t length, size_t* at, size_t maxDigits,
                       int32_t* value) {
  int32_t number = 0;
  size_t digits = 0;
  while (*at < length && line[*at] >= '0' && line[*at] <= '9') {
    if (++digits > maxDigits) return false;
    number = number * 10 + (line[*at] - '0');
    ++*at;
  }
  if (digits == 0 || *at >= length || line[*at] != ' ') return false;
  ++*at;
  *value = number;
  return true;
}

// The index of the payload path that is exactly text, looking from *cursor
// on and then from the start (the lines come in table order), or -1.
int32_t findJournalPath(const char* const* paths, int32_t pathCount, const char* text,
                        size_t length, int32_t* cursor) {
  for (int32_t step = 0; step < pathCount; ++step) {
    const int32_t i = (*cursor + step) % pathCount;
    const char* path = paths[i];
    if (path == nullptr || std::strncmp(path, text, length) != 0 || path[length] != '\0') continue;
    *cursor = (i + 1) % pathCount;
    return i;
  }
  return -1;
}

enum LineVerdict { kLineEntry, kLineSkipped, kLineDone, kLineBad };

// Judges one line (without its "\n").
LineVerdict parseJournalLine(const char* line, size_t length, const char* const* paths,
                             int32_t pathCount, int32_t* cursor, JournalEntry* entry) {
  if (length < kJournalSumDigits + 2 || line[kJournalSumDigits] != ' ') return kLineBad;
  uint32_t sum = 0;
  for (size_t i = 0; i < kJournalSumDigits; ++i) {
    const char c = line[i];
    const uint32_t digit = (c >= '0' && c <= '9')   ? static_cast<uint32_t>(c - '0')
                           : (c >= 'a' && c <= 'f') ? static_cast<uint32_t>(c - 'a' + 10)
                                                    : 16u;
    if (digit > 15) return kLineBad;
    sum = sum << 4 | digit;
  }
  const char* body = line + kJournalSumDigits + 1;
  const size_t bodyLength = length - kJournalSumDigits - 1;
  if (journalSum(body, bodyLength) != sum) return kLineBad;
  if (bodyLength == 4 && std::memcmp(body, "done", 4) == 0) return kLineDone;
  if (bodyLength < 5 || body[4] != ' ') return kLineBad;
  const bool gone = std::memcmp(body, "gone", 4) == 0;
  if (!gone && std::memcmp(body, "step", 4) != 0) return kLineBad;
  size_t at = 5;
  int32_t foldersFrom = 0;
  int32_t side = 0;
  if (!gone && !readJournalNumber(body, bodyLength, &at, 4, &foldersFrom)) return kLineBad;
  if (!readJournalNumber(body, bodyLength, &at, 3, &side)) return kLineBad;
  const size_t pathLength = bodyLength - at;
  if (pathLength == 0 || pathLength >= kPathBufferSize) return kLineBad;
  if (std::memchr(body + at, '\0', pathLength) != nullptr) return kLineBad;
  if (side > kLongestSideNumber || (gone && side == 0)) return kLineBad;
  const int32_t index = findJournalPath(paths, pathCount, body + at, pathLength, cursor);
  if (index < 0) return kLineSkipped;  // another product's or version's: not ours to touch
  // The folders a run made start at one of the path's separators.
  if (foldersFrom != 0 && (static_cast<size_t>(foldersFrom) >= pathLength ||
                           !isPathSeparator(body[at + foldersFrom]))) {
    return kLineBad;
  }
  *entry = JournalEntry{index, foldersFrom, side, gone ? 1 : 0};
  return kLineEntry;
}

// Reads on into buffer[*have, capacity). Returns false at the end.
bool readMoreJournal(const ExtractIo& io, void* file, char* buffer, size_t capacity, size_t* have) {
  if (*have >= capacity) return true;
  const size_t got = io.read(file, buffer + *have, capacity - *have, io.context);
  *have += got;
  return got > 0;
}

}  // namespace

int readJournal(const char* const* paths, int32_t pathCount, const ExtractIo& io,
                JournalContents* out) {
  *out = JournalContents{nullptr, 0, 0};
  const int kind = io.pathKind(kJournalFileName, io.context);
  if (kind == kPathAbsent) return kJournalAbsent;
  if (kind != kPathFile) return kJournalForeign;
  if (pathCount < 0 || (pathCount > 0 && paths == nullptr)) pathCount = 0;
  // A path has at most one step of a run, and every gone line names a side
  // file of a step before; anything beyond this is not from us.
  const uint64_t entryRoom = uint64_t{static_cast<uint32_t>(pathCount)} * 2 + 16;
  const uint64_t lineBudget = entryRoom * 2;
  if (entryRoom > INT32_MAX || entryRoom * sizeof(JournalEntry) > SIZE_MAX) return kJournalNoMemory;
  void* file = io.openForRead(kJournalFileName, io.context);
  if (file == nullptr) return kJournalForeign;
  char buffer[kJournalLineCapacity * 2];
  size_t have = 0;
  bool more = true;
  while (more && have < kJournalHeaderLength)
    more = readMoreJournal(io, file, buffer, sizeof buffer, &have);
  const size_t headerSeen = have < kJournalHeaderLength ? have : kJournalHeaderLength;
  if (std::memcmp(buffer, kJournalHeader, headerSeen) != 0) {
    io.close(file, io.context);
    return kJournalForeign;
  }
  // An empty file, or one whose first line was cut: the run that made it had
  // changed nothing yet.
  if (headerSeen < kJournalHeaderLength) {
    io.close(file, io.context);
    return kJournalRead;
  }
  JournalEntry* entries =
      static_cast<JournalEntry*>(io.allocate(entryRoom * sizeof(JournalEntry), io.context));
  if (entries == nullptr) {
    io.close(file, io.context);
    return kJournalNoMemory;
  }
  int32_t count = 0;
  int32_t cursor = 0;
  int32_t complete = 0;
  size_t start = kJournalHeaderLength;
  for (uint64_t lines = 0; lines < lineBudget && count < static_cast<int64_t>(entryRoom);) {
    const char* end = static_cast<const char*>(std::memchr(buffer + start, '\n', have - start));
    if (end == nullptr) {
      if (have - start >= kJournalLineCapacity || !more) break;  // too long, or cut
      std::memmove(buffer, buffer + start, have - start);
      have -= start;
      start = 0;
      more = readMoreJournal(io, file, buffer, sizeof buffer, &have);
      continue;
    }
    const size_t length = static_cast<size_t>(end - (buffer + start));
    ++lines;
    JournalEntry entry;
    const LineVerdict verdict =
        parseJournalLine(buffer + start, length, paths, pathCount, &cursor, &entry);
    start += length + 1;
    if (verdict == kLineBad) break;
    if (verdict == kLineDone) {
      complete = 1;
      break;
    }
    if (verdict == kLineEntry) entries[count++] = entry;
  }
  io.close(file, io.context);
  if (count == 0) {
    io.release(entries, io.context);
    entries = nullptr;
  }
  *out = JournalContents{entries, count, complete};
  return kJournalRead;
}

void releaseJournal(JournalContents* contents, const ExtractIo& io) {
  if (contents->entries != nullptr) io.release(contents->entries, io.context);
  *contents = JournalContents{nullptr, 0, 0};
}

void* startJournal(const ExtractIo& io) {
  void* file = io.openForWrite(kJournalFileName, io.context);
  if (file == nullptr) return nullptr;
  if (io.write(file, kJournalHeader, kJournalHeaderLength, io.context) == kJournalHeaderLength)
    return file;
  io.close(file, io.context);
  io.removeFile(kJournalFileName, io.context);
  return nullptr;
}

int journalStep(const ExtractIo& io, void* file, const char* path, int32_t foldersFrom,
                int32_t sideNumber) {
  char body[kJournalLineCapacity];
  if (!formatText(body, sizeof body, "step %d %d %s", static_cast<int>(foldersFrom),
                  static_cast<int>(sideNumber), path)) {
    return 1;
  }
  return appendJournalLine(io, file, body, false);
}

int journalFlush(const ExtractIo& io, void* file) {
  return io.flush(file, io.context) != 0 ? 1 : 0;
}

int journalGone(const ExtractIo& io, void* file, const char* path, int32_t sideNumber) {
  char body[kJournalLineCapacity];
  if (!formatText(body, sizeof body, "gone %d %s", static_cast<int>(sideNumber), path)) return 1;
  return appendJournalLine(io, file, body);
}

int journalDone(const ExtractIo& io, void* file) { return appendJournalLine(io, file, "done"); }
