// Writing the payload's files into the installation folder, journalled so
// that a run cut short is put right by the next. Extraction touches memory
// and disk only through ExtractIo (its defaults are here too); nothing is
// written through a link, and an earlier file is set aside, never overwritten.
#include "payload/extract.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "common/bounded_text.h"
#include "common/chunk_inflate.h"
#include "common/crc32.h"
#include "common/fixed_names.h"
#include "common/name_fold.h"
#include "common/path_separator.h"
#include "common/payload_image.h"
#include "common/solid_decoder.h"
#include "common/text_sizes.h"
#include "payload/install_journal.h"
#if defined(_WIN32)
#include "payload/link_check.h"
#endif
#include "payload/progress_text.h"

namespace {

void* allocateFromHeap(size_t size, void*) { return std::malloc(size); }
void releaseToHeap(void* block, void*) { std::free(block); }

#if defined(_WIN32)
// The system's own file calls rather than the runtime's stdio, which is
// only a buffered layer over them: these writes are unbuffered anyway (a
// full disk must show in the write that reports it, not hide in a buffer
// until the close), and the engine imports four functions fewer. The share
// mode is the one the runtime's fopen asks for, but for the journal: a run
// holds it unshared, so that a second setup started on the same folder
// cannot read it and stops, rather than undo a run that is still going.
// Only a new file: whatever stands there was set aside first, and a link
// that points nowhere looks absent under Wine, where CREATE_ALWAYS would
// create its target.
void* openRuntimeFile(const char* path, void*) {
  const DWORD share =
      std::strcmp(path, kJournalFileName) == 0 ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

size_t writeRuntimeFile(void* file, const void* data, size_t size, void*) {
  DWORD written = 0;
  if (!WriteFile(static_cast<HANDLE>(file), data, static_cast<DWORD>(size), &written, nullptr))
    return 0;
  return written;
}

int closeRuntimeFile(void* file, void*) { return CloseHandle(static_cast<HANDLE>(file)) ? 0 : 1; }

int flushRuntimeFile(void* file, void*) {
  return FlushFileBuffers(static_cast<HANDLE>(file)) ? 0 : 1;
}

void* openRuntimeFileForRead(const char* path, void*) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

size_t readRuntimeFile(void* file, void* data, size_t size, void*) {
  DWORD read = 0;
  if (!ReadFile(static_cast<HANDLE>(file), data, static_cast<DWORD>(size), &read, nullptr))
    return 0;
  return read;
}
#else
void* openRuntimeFile(const char* path, void*) {
  // "x": only a new file, never the target of a link that points nowhere.
  FILE* file = std::fopen(path, "wbx");
  if (file == nullptr) return nullptr;
  // Unbuffered: every chunk goes to the system in the write that reports
  // it, so a full disk shows in that write's count instead of hiding in a
  // buffer until the close.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

size_t writeRuntimeFile(void* file, const void* data, size_t size, void*) {
  return std::fwrite(data, 1, size, static_cast<FILE*>(file));
}

int closeRuntimeFile(void* file, void*) {
  return std::fclose(static_cast<FILE*>(file)) == 0 ? 0 : 1;
}

int flushRuntimeFile(void* file, void*) {
  FILE* stream = static_cast<FILE*>(file);
  return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0 ? 0 : 1;
}

void* openRuntimeFileForRead(const char* path, void*) { return std::fopen(path, "rb"); }

size_t readRuntimeFile(void* file, void* data, size_t size, void*) {
  return std::fread(data, 1, size, static_cast<FILE*>(file));
}
#endif

bool isRelativePath(const char* path) {
  return path[0] != '\0' && !isPathSeparator(path[0]) && path[1] != ':';
}

#if !defined(_WIN32)
// Whether path or a folder on the way to it is a symbolic link.
bool crossesSymbolicLink(const char* path) {
  char prefix[kPathBufferSize];
  for (size_t end = 0;; ++end) {
    if (path[end] != '\0' && !isPathSeparator(path[end])) continue;
    if (end >= sizeof prefix) return true;
    std::memcpy(prefix, path, end);
    prefix[end] = '\0';
    struct stat status;
    if (end > 0 && lstat(prefix, &status) == 0 && S_ISLNK(status.st_mode)) return true;
    if (path[end] == '\0') return false;
  }
}
#endif

int runtimePathKind(const char* path, void*) {
#if defined(_WIN32)
  struct _stat status;
  if (_stat(path, &status) != 0) return kPathAbsent;
#else
  struct stat status;
  if (stat(path, &status) != 0) {
    // A link that points nowhere is no absence: something stands there.
    return lstat(path, &status) == 0 ? kPathLink : kPathAbsent;
  }
#endif
  int kind = kPathOther;
  if ((status.st_mode & S_IFMT) == S_IFREG) kind = kPathFile;
  if ((status.st_mode & S_IFMT) == S_IFDIR) kind = kPathFolder;
  if (kind == kPathOther || !isRelativePath(path)) return kind;
#if defined(_WIN32)
  return leadsThroughLink(".", path) ? kPathLink : kind;
#else
  return crossesSymbolicLink(path) ? kPathLink : kind;
#endif
}

int runtimeRename(const char* from, const char* to, void*) {
#if defined(_WIN32)
  // The runtime's rename is a move without replacing: it refuses an existing
  // target, and a file that another process holds open without sharing.
  return std::rename(from, to) == 0 ? 0 : 1;
#else
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : 1;
#endif
}

int runtimeRemoveFile(const char* path, void*) {
#if defined(_WIN32)
  return std::remove(path) == 0 ? 0 : 1;
#else
  return unlink(path) == 0 ? 0 : 1;  // remove() would take an empty folder too
#endif
}

int runtimeMakeFolder(const char* path, void*) {
#if defined(_WIN32)
  // The system's calls, which the runtime's _mkdir and _rmdir wrap: two
  // imports fewer.
  return CreateDirectoryA(path, nullptr) ? 0 : 1;
#else
  return mkdir(path, 0777) == 0 ? 0 : 1;
#endif
}

int runtimeRemoveFolder(const char* path, void*) {
#if defined(_WIN32)
  return RemoveDirectoryA(path) ? 0 : 1;
#else
  return rmdir(path) == 0 ? 0 : 1;
#endif
}

const ExtractIo kRuntimeIo = {allocateFromHeap,  releaseToHeap,
                              openRuntimeFile,   writeRuntimeFile,
                              closeRuntimeFile,  runtimePathKind,
                              runtimeRename,     runtimeRemoveFile,
                              runtimeMakeFolder, runtimeRemoveFolder,
                              flushRuntimeFile,  openRuntimeFileForRead,
                              readRuntimeFile,   nullptr};

// The tables come from the loader's checks, but a damaged or hand-made table
// must end in code 5, never in a wild read.
bool fileEntryIsSound(const PayloadTables& tables, int32_t i) {
  const int32_t chunks = tables.chunkCounts[i];
  if (tables.filePaths[i] == nullptr || chunks < 0) return false;
  if (chunks == 0) return true;
  return tables.chunkData[i] != nullptr && tables.chunkLengths[i] != nullptr;
}

bool tablesAreSound(const PayloadTables& tables) {
  if (tables.fileCount < 0) return false;
  if (tables.fileCount == 0) return true;
  return tables.chunkData != nullptr && tables.chunkLengths != nullptr &&
         tables.filePaths != nullptr && tables.chunkCounts != nullptr &&
         tables.fileSizes != nullptr;
}

// zlib's memory comes from io too, so a test's failing allocator reaches it.
voidpf allocateForZlib(voidpf io, uInt items, uInt size) {
  if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
  const ExtractIo* from = static_cast<const ExtractIo*>(io);
  return from->allocate(static_cast<size_t>(items) * size, from->context);
}
void releaseForZlib(voidpf io, voidpf block) {
  const ExtractIo* from = static_cast<const ExtractIo*>(io);
  from->release(block, from->context);
}

// Readies the LZMA decoder of a solid payload, its memory from io, before
// anything is touched, and passes over the tables at the front of the
// stream (through buffer), which the loader decoded already. Returns
// kSolidOk or kSolidNoMemory, or another SolidResult; the caller closes it.
int openSolidDecoder(const PayloadTables& tables, const ExtractIo& io, SolidDecoder* decoder,
                     unsigned char* buffer) {
  const PayloadSolid& solid = *tables.solid;
  const int opened =
      solidOpen(decoder, solid.stream, solid.streamSize, solid.properties, solid.dictionarySize,
                solid.tablesSize + solid.decodedSize, io.allocate, io.release, io.context);
  return opened != kSolidOk ? opened : solidSkip(decoder, buffer, solid.tablesSize);
}

// Writes file i of a solid payload that repeats an earlier file, from that
// file as this run wrote it: read back through io and held to the size and
// CRC-32 the table gives, so a file changed or cut in the meantime is not
// copied on. Returns an extraction code.
int copyEarlierFile(const PayloadTables& tables, int32_t i, int32_t from, const ExtractIo& io,
                    void* file, unsigned char* buffer) {
  void* earlier = io.openForRead(tables.filePaths[from], io.context);
  if (earlier == nullptr) return kExtractWriteIncomplete;
  const uint64_t expected = tables.fileSizes[i];
  uint64_t total = 0;
  uint32_t crc = 0;
  int result = kExtractSuccess;
  size_t got;
  while (result == kExtractSuccess &&
         (got = io.read(earlier, buffer, kPayloadChunkCapacity, io.context)) > 0) {
    total += got;
    if (total > expected) break;
    crc = crc32Update(crc, buffer, got);
    if (io.write(file, buffer, got, io.context) != got) result = kExtractWriteIncomplete;
  }
  io.close(earlier, io.context);
  if (result == kExtractSuccess && (total != expected || crc != solidFileCrc(*tables.solid, i)))
    result = kExtractWriteIncomplete;
  return result;
}

// Writes every piece of file i into the open file: each zlib chunk inflated
// by the one inflater the extraction keeps, or the file's own pieces of a
// solid payload, the next ones of the stream from *nextPiece on, decoded
// into the work buffer; a file of a solid payload that repeats an earlier
// one is a copy of that file. Returns an extraction code, kExtractSuccess
// when the pieces came to exactly the size the table gives (and, for a solid
// payload, its CRC-32); a chunk the inflater refuses is damage, and why it
// was refused goes to *refusal.
int writeFilePieces(const PayloadTables& tables, int32_t i, const ExtractIo& io, void* file,
                    ChunkInflater* inflater, SolidDecoder* decoder, int32_t* nextPiece,
                    int32_t* refusal) {
  const PayloadSolid* solid = tables.solid;
  unsigned char* buffer = inflater->output;
  if (solid != nullptr && solid->copyOf[i] != i) {
    const int32_t from = solid->copyOf[i];
    if (from < 0 || from > i) return kExtractPayloadDamaged;
    return copyEarlierFile(tables, i, from, io, file, buffer);
  }
  const uint64_t expected = tables.fileSizes[i];
  uint64_t total = 0;
  uint32_t crc = 0;
  for (int32_t k = 0; k < tables.chunkCounts[i]; ++k) {
    uint32_t produced = 0;
    if (solid != nullptr) {
      if (*nextPiece >= solid->pieceCount) return kExtractPayloadDamaged;
      const unsigned char* entry = solid->pieceTable + *nextPiece * kPayloadChunkEntrySize;
      ++*nextPiece;
      produced = readLe32(entry);
      if (produced == 0 || produced > kPayloadChunkCapacity ||
          solidNextPiece(decoder, buffer, produced, readLe32(entry + 4),
                         static_cast<uint32_t>(total)) != kSolidOk)
        return kExtractPayloadDamaged;
      crc = crc32Update(crc, buffer, produced);
    } else {
      const unsigned char* data = tables.chunkData[i][k];
      const int32_t length = tables.chunkLengths[i][k];
      if (data == nullptr || length <= 0) return kExtractPayloadDamaged;
      const int inflated = inflateChunk(inflater, data, static_cast<uint32_t>(length), &produced);
      if (inflated != kChunkInflated) {
        *refusal = inflated;
        return kExtractPayloadDamaged;
      }
    }
    // Stop before writing more than the file may hold: the pieces of a
    // damaged table could otherwise fill the disk.
    total += produced;
    if (total > expected) return kExtractPayloadDamaged;
    if (io.write(file, buffer, produced, io.context) != produced) return kExtractWriteIncomplete;
  }
  // LZMA has no check of its own, as each zlib chunk has: the file table's
  // CRC-32 stands in for it, so that a damaged stream cannot install wrong
  // bytes quietly.
  if (total != expected || (solid != nullptr && crc != solidFileCrc(*solid, i)))
    return kExtractPayloadDamaged;
  return kExtractSuccess;
}

// Whether name, as Windows compares names, is a payload path or one of the
// folders on one. A side file under such a name would be taken for part of
// the payload by a later step of this run.
bool payloadUsesName(const PayloadTables& tables, const char* name) {
  for (int32_t i = 0; i < tables.fileCount; ++i) {
    const char* path = tables.filePaths[i];
    if (path == nullptr) continue;
    size_t k = 0;
    while (name[k] != '\0' && path[k] != '\0' && foldPathChar(name[k]) == foldPathChar(path[k]))
      ++k;
    if (name[k] == '\0' && (path[k] == '\0' || isPathSeparator(path[k]))) return true;
  }
  return false;
}

int formatSideName(char* buf, size_t size, const char* path, int32_t number) {
  return formatText(buf, size, kSideNameFormat, path, static_cast<int>(number));
}

// The side name an earlier file at path is to take: the smallest number that
// names nothing on disk and nothing of the payload. Returns kExtractSuccess
// with *number set, or kExtractCannotCreate when there is none.
int chooseSideNumber(const PayloadTables& tables, const ExtractIo& io, const char* path,
                     int32_t* number) {
  char side[kPathBufferSize];
  for (int32_t n = 1; n <= kLongestSideNumber; ++n) {
    if (!formatSideName(side, sizeof side, path, n)) return kExtractCannotCreate;
    if (io.pathKind(side, io.context) != kPathAbsent || payloadUsesName(tables, side)) continue;
    *number = n;
    return kExtractSuccess;
  }
  return kExtractCannotCreate;
}

// Renames the plain file at path to its side name number in the same folder.
// A rename needs no disk space and leaves the bytes where they are; it
// fails for a file that another process has locked, before anything changed.
// Returns kExtractSuccess, or kExtractCannotCreate with the file untouched.
int setAsideEarlierFile(const ExtractIo& io, const char* path, int32_t number,
                        ExtractFileRecord* record) {
  char side[kPathBufferSize];
  if (!formatSideName(side, sizeof side, path, number) || io.rename(path, side, io.context) != 0)
    return kExtractCannotCreate;
  record->sideNumber = number;
  return kExtractSuccess;
}

// Walks the folder prefixes of path past known (a separator's position, or
// 0: those up to it are folders already; a drive such as "C:" needs none).
// With foldersFrom null it only looks: it returns the length of the first
// prefix that is not there yet, 0 when none. Otherwise it is makeFolders
// through io: it creates each prefix that is not there, sets *foldersFrom
// (when 0) to the length of the first one it creates, so that rollback
// knows which folders are its own, and returns 1, or 0 when a folder could
// not be made, is a link or does not fit the work text.
int32_t walkFolders(const char* path, const ExtractIo& io, size_t known, int32_t* foldersFrom) {
  char folder[kPathBufferSize];
  for (size_t end = known; path[end] != '\0'; ++end) {
    if (!isPathSeparator(path[end])) continue;
    if (end >= sizeof folder) return 0;
    for (size_t c = 0; c < end; ++c) folder[c] = path[c];
    folder[end] = '\0';
    if ((end >= 2 && folder[1] == ':') || end <= known) continue;
    const int kind = io.pathKind(folder, io.context);
    if (foldersFrom == nullptr) {
      if (kind == kPathAbsent) return static_cast<int32_t>(end);
      continue;
    }
    // Nothing is made or written through a link.
    if (kind == kPathLink) return 0;
    if (kind != kPathAbsent) continue;
    if (io.makeFolder(folder, io.context) != 0) return 0;
    if (*foldersFrom == 0) *foldersFrom = static_cast<int32_t>(end);
  }
  return foldersFrom == nullptr ? 0 : 1;
}

// The folders of the last file a run created (or planned): every prefix of
// path that ends at a separator is a folder that this run made or found and
// checked, so the next file of the same folder needs no question about
// them. The payload lists a folder's files together, and one payload path
// is all the memory that takes.
struct KnownFolders {
  const char* path;  // a payload path, which lives as long as the tables
  size_t length;     // of its folders; 0: nothing known
  size_t madeFrom;   // the shallowest of them this run made; 0: none
};

// The length of the longest folder prefix of path that known covers (the
// position of a separator of path), or 0. Bytes are compared exactly: a
// prefix spelled otherwise is merely looked at again.
size_t knownFolderLength(const KnownFolders& known, const char* path) {
  size_t matched = 0;
  for (size_t k = 0;; ++k) {
    if (k > 0 && (k == known.length || isPathSeparator(known.path[k])) && isPathSeparator(path[k]))
      matched = k;
    if (k == known.length || path[k] != known.path[k]) return matched;
  }
}

// Remembers the folders of path (all but its last component), made by this
// run from the prefix of length made on (0: none made for path itself).
void rememberFolders(KnownFolders* known, const char* path, size_t made) {
  // Whatever lies inside a folder this run made is the run's own too.
  if (made == 0 && known->madeFrom <= knownFolderLength(*known, path)) made = known->madeFrom;
  size_t folder = 0;
  for (size_t k = 0; path[k] != '\0'; ++k)
    if (isPathSeparator(path[k])) folder = k;
  *known = KnownFolders{path, folder, made};
}

// Decides the steps of the files from first on, writes them to the journal
// and flushes it once, before the first of them is done: a flush waits for
// the disk itself, milliseconds, more than a small file costs to write, and
// each flush also waits for the files written since the last one. Each
// file's state is asked once, here, and not at all in a folder this run
// made, where nothing stands but what the run wrote. mksetup never names a
// file twice; in a crafted payload that does, the second was decided on
// before the first was written, and creating or setting it aside fails,
// code 1 (the steps of both undo the two). The steps end before a file that
// cannot go ahead (damaged, a link, no side name), which then starts the
// next steps and fails there, as the first of its own. Each file's side
// number goes to its record's sideToTake; *end is the file after the last
// step. Returns an extraction code.
int planSteps(const PayloadTables& tables, const ExtractIo& io, void* journalFile, int32_t first,
              const KnownFolders& known, ExtractFileRecord* records, int32_t* end) {
  KnownFolders planned = known;
  int32_t j = first;
  for (; j < tables.fileCount; ++j) {
    if (!fileEntryIsSound(tables, j)) break;
    const char* path = tables.filePaths[j];
    const size_t folders = knownFolderLength(planned, path);
    const int32_t firstNew = walkFolders(path, io, folders, nullptr);
    KnownFolders after = planned;
    rememberFolders(&after, path, static_cast<size_t>(firstNew));
    // A folder standing there stays and makes the open fail; a device name
    // is no file to keep; a link is neither set aside nor written through,
    // and refused like a locked file.
    const int kind = after.madeFrom != 0 ? kPathAbsent : io.pathKind(path, io.context);
    int32_t side = 0;
    int result = kind == kPathLink ? kExtractCannotCreate : kExtractSuccess;
    if (kind == kPathFile) result = chooseSideNumber(tables, io, path, &side);
    if (result != kExtractSuccess) {
      if (j == first) return result;
      break;
    }
    // What this file's steps will do is on the disk before any of them is.
    if (journalStep(io, journalFile, path, firstNew, side) != 0) return kExtractWriteIncomplete;
    records[j].sideToTake = side;
    planned = after;
  }
  if (j == first) return kExtractPayloadDamaged;
  if (journalFlush(io, journalFile) != 0) return kExtractWriteIncomplete;
  *end = j;
  return kExtractSuccess;
}

// Removes the folders file record made for path, deepest first. Returns 0
// when one of them is still there.
int removeOwnFolders(const char* path, const ExtractFileRecord& record, const ExtractIo& io) {
  if (record.foldersFrom <= 0) return 1;
  char folder[kPathBufferSize];
  int removed = 1;
  for (size_t end = std::strlen(path); end > 0; --end) {
    if (end < static_cast<size_t>(record.foldersFrom)) break;
    if (!isPathSeparator(path[end])) continue;
    if (end >= sizeof folder) continue;  // makeFolders made nothing this long
    for (size_t c = 0; c < end; ++c) folder[c] = path[c];
    folder[end] = '\0';
    // A folder beyond the one whose creation failed was never made.
    if (io.pathKind(folder, io.context) != kPathFolder) continue;
    if (io.removeFolder(folder, io.context) != 0) removed = 0;
  }
  return removed;
}

// Whether a and b name one file, as Windows compares names.
bool sameFileName(const char* a, const char* b) {
  size_t k = 0;
  while (a[k] != '\0' && foldPathChar(a[k]) == foldPathChar(b[k])) ++k;
  return a[k] == '\0' && b[k] == '\0';
}

// Undoes one step of a run that was cut short, from what the disk shows now:
// a side file that is there means the earlier file was set aside (and what
// stands at path is this run's), none means it never left. Returns 0 when
// the earlier file cannot have its name back.
int undoJournalStep(const char* path, const JournalEntry& entry, const char* runningProgram,
                    const ExtractIo& io) {
  const bool running = runningProgram != nullptr && sameFileName(path, runningProgram);
  int undone = 1;
  char side[kPathBufferSize];
  if (entry.sideNumber > 0) {
    if (!formatSideName(side, sizeof side, path, entry.sideNumber)) return 0;
    if (io.pathKind(side, io.context) == kPathFile) {
      const int standing = io.pathKind(path, io.context);
      if (running) {
        // The program that repairs is the file in its place: it stays, and
        // the earlier one is not wanted any more.
        undone = io.removeFile(side, io.context) == 0;
      } else if ((standing == kPathFile && io.removeFile(path, io.context) != 0) ||
                 (standing != kPathFile && standing != kPathAbsent) ||
                 io.rename(side, path, io.context) != 0) {
        undone = 0;
      }
    }
  } else if (!running && io.pathKind(path, io.context) == kPathFile &&
             io.removeFile(path, io.context) != 0) {
    undone = 0;
  }
  // A folder this run made that now holds something else stays, and is no
  // reason to keep the journal.
  removeOwnFolders(path, ExtractFileRecord{entry.sideNumber, entry.foldersFrom, 1, 0}, io);
  return undone;
}

// repairInterruptedRun, leaving in *leftovers the journal's side files that
// could not be deleted (each as a "gone" entry; the journal file stays while
// there are any). The caller releases *leftovers.
int repairFromJournal(const char* const* paths, int32_t pathCount, const char* runningProgram,
                      const ExtractIo& io, JournalContents* leftovers) {
  JournalContents contents;
  *leftovers = JournalContents{nullptr, 0, 0};
  switch (readJournal(paths, pathCount, io, &contents)) {
    case kJournalAbsent: return kExtractSuccess;
    case kJournalForeign: return kExtractCannotCreate;
    case kJournalNoMemory: return kExtractOutOfMemory;
    default: break;
  }
  int restored = 1;
  // Last step first, as rollback goes: a name two steps touched gets back
  // what stood there before the first of them.
  for (int32_t k = contents.entryCount; !contents.complete && k-- > 0;) {
    const JournalEntry& entry = contents.entries[k];
    if (entry.gone == 0 && !undoJournalStep(paths[entry.pathIndex], entry, runningProgram, io))
      restored = 0;
  }
  // What is set aside for good: the side files of a completed run, and those
  // an earlier run left.
  int32_t remaining = 0;
  char side[kPathBufferSize];
  for (int32_t k = 0; k < contents.entryCount; ++k) {
    JournalEntry entry = contents.entries[k];
    if (entry.sideNumber == 0 || (entry.gone == 0 && !contents.complete)) continue;
    if (!formatSideName(side, sizeof side, paths[entry.pathIndex], entry.sideNumber)) continue;
    if (io.pathKind(side, io.context) != kPathFile || io.removeFile(side, io.context) == 0)
      continue;
    entry.gone = 1;
    contents.entries[remaining++] = entry;
  }
  contents.entryCount = remaining;
  if (!restored) {
    releaseJournal(&contents, io);
    return kExtractCannotCreate;
  }
  if (remaining == 0) {
    releaseJournal(&contents, io);
    return io.removeFile(kJournalFileName, io.context) == 0 ? kExtractSuccess
                                                            : kExtractCannotCreate;
  }
  *leftovers = contents;
  return kExtractSuccess;
}

// Before the run touches anything: repairs after an earlier one and starts
// this run's journal, naming first the side files an earlier run left.
// Returns an extraction code and, on success, the open journal file.
int openRunJournal(const PayloadTables& tables, const ExtractIo& io, void** journalFile,
                   int32_t* leftovers) {
  JournalContents earlier;
  const int repaired = repairFromJournal(tables.filePaths, tables.fileCount, nullptr, io, &earlier);
  if (repaired != kExtractSuccess) return repaired;
  *leftovers = earlier.entryCount > 0 ? 1 : 0;
  // An earlier journal that stays for its leftovers gives way to this one,
  // which names them first.
  if (*leftovers) io.removeFile(kJournalFileName, io.context);
  void* file = startJournal(io);
  int result = file != nullptr ? kExtractSuccess : kExtractCannotCreate;
  for (int32_t k = 0; file != nullptr && k < earlier.entryCount; ++k) {
    const JournalEntry& entry = earlier.entries[k];
    if (journalGone(io, file, tables.filePaths[entry.pathIndex], entry.sideNumber) != 0) {
      io.close(file, io.context);
      file = nullptr;
      result = kExtractWriteIncomplete;
    }
  }
  releaseJournal(&earlier, io);
  *journalFile = file;
  return result;
}

}  // namespace

const ExtractIo& defaultExtractIo() { return kRuntimeIo; }

int makeFolders(const char* path) {
  if (path == nullptr) return 0;
  int32_t foldersFrom = 0;
  return walkFolders(path, kRuntimeIo, 0, &foldersFrom);
}

int extractPayloadFrom(const PayloadTables& tables, const ExtractIo& io, ExtractJournal* journal,
                       void* window, ProgressCallback progress) {
  *journal = ExtractJournal{&tables, nullptr, 0, 0, 0, 0};
  unsigned char* buffer =
      static_cast<unsigned char*>(io.allocate(kPayloadChunkCapacity, io.context));
  if (buffer == nullptr) return kExtractOutOfMemory;
  ChunkInflater inflater;
  if (startChunkInflater(&inflater, buffer, allocateForZlib, releaseForZlib,
                         const_cast<ExtractIo*>(&io)) != kChunkInflated) {
    io.release(buffer, io.context);
    return kExtractOutOfMemory;
  }
  int result = kExtractSuccess;
  SolidDecoder solid{};
  int32_t nextPiece = 0;
  if (tables.solid != nullptr) {
    const int opened = openSolidDecoder(tables, io, &solid, buffer);
    if (opened == kSolidNoMemory) {
      endChunkInflater(&inflater);
      io.release(buffer, io.context);
      return kExtractOutOfMemory;
    }
    if (opened != kSolidOk) result = kExtractPayloadDamaged;
  }
  ExtractFileRecord* records = nullptr;
  if (!tablesAreSound(tables)) {
    result = kExtractPayloadDamaged;
  } else if (tables.fileCount > 0) {
    // One block for the whole run, sized before anything is touched.
    if (static_cast<uint64_t>(tables.fileCount) > SIZE_MAX / sizeof(ExtractFileRecord)) {
      solidClose(&solid);
      endChunkInflater(&inflater);
      io.release(buffer, io.context);
      return kExtractOutOfMemory;
    }
    const size_t size = static_cast<size_t>(tables.fileCount) * sizeof(ExtractFileRecord);
    records = static_cast<ExtractFileRecord*>(io.allocate(size, io.context));
    if (records == nullptr) {
      solidClose(&solid);
      endChunkInflater(&inflater);
      io.release(buffer, io.context);
      return kExtractOutOfMemory;
    }
    std::memset(records, 0, size);
  }
  void* journalFile = nullptr;
  if (result == kExtractSuccess) {
    result = openRunJournal(tables, io, &journalFile, &journal->leftovers);
    journal->journalFile = journalFile != nullptr ? 1 : 0;
  }
  KnownFolders known = {nullptr, 0, 0};
  int32_t stepsEnd = 0;
  for (int32_t i = 0; result == kExtractSuccess && i < tables.fileCount; ++i) {
    if (!fileEntryIsSound(tables, i)) {
      result = kExtractPayloadDamaged;
      break;
    }
    const char* path = tables.filePaths[i];
    ExtractFileRecord* record = &records[i];
    if (progress != nullptr) progress(window, path, wholePercent(i, tables.fileCount));
    if (i == stepsEnd) {
      result = planSteps(tables, io, journalFile, i, known, records, &stepsEnd);
      if (result != kExtractSuccess) break;
    }
    const int32_t side = record->sideToTake;
    journal->filesReached = i + 1;
    if (!walkFolders(path, io, knownFolderLength(known, path), &record->foldersFrom)) {
      result = kExtractCannotCreate;
      break;
    }
    if (side > 0) {
      result = setAsideEarlierFile(io, path, side, record);
      if (result != kExtractSuccess) break;
    }
    void* file = io.openForWrite(path, io.context);
    if (file == nullptr) {
      result = kExtractCannotCreate;
      break;
    }
    record->opened = 1;
    result =
        writeFilePieces(tables, i, io, file, &inflater, &solid, &nextPiece, &journal->chunkRefusal);
    // A close that fails loses data just like a short write does.
    if (io.close(file, io.context) != 0 && result == kExtractSuccess)
      result = kExtractWriteIncomplete;
    // The file is there, so its folders are.
    rememberFolders(&known, path, static_cast<size_t>(record->foldersFrom));
  }
  // The stream must end where its last piece does, as a zlib chunk must.
  if (result == kExtractSuccess && tables.solid != nullptr &&
      (nextPiece != tables.solid->pieceCount || solidFinish(&solid) != kSolidOk))
    result = kExtractPayloadDamaged;
  solidClose(&solid);
  endChunkInflater(&inflater);
  io.release(buffer, io.context);
  // From "done" on, a run cut short is finished rather than undone; without
  // it on the disk the earlier files must stay.
  if (result == kExtractSuccess && journalDone(io, journalFile) != 0)
    result = kExtractWriteIncomplete;
  if (journalFile != nullptr) io.close(journalFile, io.context);
  if (result != kExtractSuccess) {
    journal->records = records;
    return result;
  }
  // Installed: the earlier files are no longer needed. One that cannot be
  // deleted stays under its side name, and the journal with it, so that a
  // later run deletes it; the installation stands.
  int keepJournal = journal->leftovers;
  char side[kPathBufferSize];
  for (int32_t i = 0; i < journal->filesReached; ++i) {
    if (records[i].sideNumber > 0 &&
        formatSideName(side, sizeof side, tables.filePaths[i], records[i].sideNumber) &&
        io.removeFile(side, io.context) != 0)
      keepJournal = 1;
  }
  if (!keepJournal) io.removeFile(kJournalFileName, io.context);
  if (records != nullptr) io.release(records, io.context);
  *journal = ExtractJournal{nullptr, nullptr, 0, 0, 0, 0};
  if (progress != nullptr) progress(window, "", 100);
  return kExtractSuccess;
}

int extractPayload(const PayloadTables& tables, ExtractJournal* journal, void* window,
                   ProgressCallback progress) {
  return extractPayloadFrom(tables, kRuntimeIo, journal, window, progress);
}

int removePayloadFrom(ExtractJournal* journal, const ExtractIo& io, void* window,
                      ProgressCallback progress) {
  const PayloadTables* tables = journal->tables;
  ExtractFileRecord* records = journal->records;
  const int32_t reached = records != nullptr ? journal->filesReached : 0;
  int undone = 1;
  char side[kPathBufferSize];
  // Last step first: a name that two steps touched gets back what stood
  // there before the first of them, and the folders a file made are empty
  // once its own file and every later one are gone.
  for (int32_t i = reached; i-- > 0;) {
    const char* path = tables->filePaths[i];
    const ExtractFileRecord& record = records[i];
    if (progress != nullptr) progress(window, path, wholePercent(i, tables->fileCount));
    const int kind = record.opened ? io.pathKind(path, io.context) : kPathAbsent;
    if (kind != kPathAbsent && (kind == kPathLink || io.removeFile(path, io.context) != 0)) {
      // The earlier file cannot have its name back; it keeps its bytes
      // under the side name. A link that took the file's place meanwhile
      // is not deleted through.
      undone = 0;
    } else if (record.sideNumber > 0 &&
               (!formatSideName(side, sizeof side, path, record.sideNumber) ||
                io.rename(side, path, io.context) != 0)) {
      undone = 0;
    }
    if (!removeOwnFolders(path, record, io)) undone = 0;
  }
  if (records != nullptr) io.release(records, io.context);
  // Kept while anything it names is left to do, for the next run.
  if (undone && journal->journalFile && !journal->leftovers)
    io.removeFile(kJournalFileName, io.context);
  *journal = ExtractJournal{nullptr, nullptr, 0, 0, 0, 0};
  if (!undone) return 0;
  if (progress != nullptr) progress(window, "", 100);
  return kExtractSuccess;
}

int removePayload(ExtractJournal* journal, void* window, ProgressCallback progress) {
  return removePayloadFrom(journal, kRuntimeIo, window, progress);
}

int repairInterruptedRun(const char* const* paths, int32_t pathCount, const char* runningProgram,
                         const ExtractIo& io) {
  JournalContents leftovers;
  const int result = repairFromJournal(paths, pathCount, runningProgram, io, &leftovers);
  releaseJournal(&leftovers, io);
  return result;
}
