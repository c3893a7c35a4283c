// Extraction's interface: its results, and the ExtractIo seam through which
// it touches memory and disk, so that every failure can be staged in a test.
// The header itself needs no Win32.
#pragma once
#include <cstddef>
#include <cstdint>

#include "payload/payload_tables.h"

// Results of extractPayload.
enum ExtractResult : int {
  kExtractCannotCreate = 1,     // a folder on the path or the file itself could not be created,
                                // or the file standing there could not be set aside
  kExtractWriteIncomplete = 2,  // a write or the close of a file did not store everything, or
                                // the earlier file a repeat is copied from did not read back
                                // as written
  kExtractOutOfMemory = 3,      // no work buffer, inflate state or LZMA decoder memory;
                                // nothing was touched, no progress reported
  kExtractSuccess = 4,          // every file written, progress 100 reported
  kExtractPayloadDamaged = 5,   // a chunk was refused by inflateChunk (common/chunk_inflate.h),
                                // or a table was unsound or a file's chunks did not come to
                                // the size its table gives; or the LZMA stream did not decode,
                                // ended early, did not end with the last piece, or decoded
                                // to bytes whose CRC-32 differs from the file table's
};

// Progress sink: (window the caller passed, relative path about to be handled
// or "" at the end, whole percent 0..100). The result is not read.
using ProgressCallback = int (*)(void* window, const char* path, int percent);

// What kind of thing a path names, for ExtractIo::pathKind.
enum PathKind : int {
  kPathAbsent = 0,
  kPathFile = 1,
  kPathFolder = 2,
  kPathOther = 3,
  kPathLink = 4,  // a link, or a path through one: never written, set aside or deleted
};

// Where extraction and rollback get their memory (zlib's included) and touch
// the disk. The defaults use malloc/free and the C runtime, with the
// system's own calls for the files written on Windows; tests hand in failing
// ones.
// Every operation that returns int returns 0 on success.
struct ExtractIo {
  void* (*allocate)(size_t size, void* context);
  void (*release)(void* block, void* context);
  // Creates path for binary writing; null on failure, and when anything
  // (a dangling link too) already stands there.
  void* (*openForWrite)(const char* path, void* context);
  // Returns the number of bytes stored.
  size_t (*write)(void* file, const void* data, size_t size, void* context);
  // Returns 0 when everything written reached the file.
  int (*close)(void* file, void* context);
  // A PathKind; a device name counts as kPathOther. A relative path lies
  // inside the installation folder (the current one), and is kPathLink when
  // it or a folder on the way to it is a link (leadsThroughLink).
  int (*pathKind)(const char* path, void* context);
  // Renames a file within its folder; fails, touching nothing, when to exists.
  int (*rename)(const char* from, const char* to, void* context);
  int (*removeFile)(const char* path, void* context);
  int (*makeFolder)(const char* path, void* context);
  // Removes a folder only when it is empty.
  int (*removeFolder)(const char* path, void* context);
  // Returns 0 once everything written to file is on the disk itself, so that
  // a power loss cannot take it back.
  int (*flush)(void* file, void* context);
  // Opens an existing plain file for binary reading; null on failure.
  void* (*openForRead)(const char* path, void* context);
  // Returns the number of bytes read into data (at most size); 0 at the end
  // or on failure. The file is closed with close.
  size_t (*read)(void* file, void* data, size_t size, void* context);
  void* context;
};

const ExtractIo& defaultExtractIo();

// What one file of the last extraction did to the folder.
struct ExtractFileRecord {
  int32_t sideNumber;   // 0: no earlier file; n: the earlier file waits under its side name n
  int32_t foldersFrom;  // length of the shallowest folder prefix this run made for it; 0: none
  int32_t opened;       // the file was created or truncated by this run
  int32_t sideToTake;   // the side number decided for the earlier file before anything was done
};

// What the last extraction reached, owned by the caller and handed from
// extractPayloadFrom to removePayloadFrom. Start from an empty one ({}).
// records (one per file, from io.allocate) exists only after a failed
// extraction, until removePayloadFrom releases it.
struct ExtractJournal {
  const PayloadTables* tables;
  ExtractFileRecord* records;
  int32_t filesReached;  // records [0, filesReached) say what happened
  int32_t journalFile;   // 1: this run wrote a journal file, which rollback removes when done
  int32_t leftovers;     // 1: it also names side files of an earlier run, so it stays
  int32_t chunkRefusal;  // code 5 from a chunk: why it was refused (common/chunk_inflate.h);
                         // 0 when the damage lay in the tables
};

// Writes every file of tables beneath the current directory, in table order,
// calling progress (when not null) with i*100/fileCount before file i and with
// ("", 100) at the end. A plain file that stands where a payload file goes is
// first renamed aside to "<path>.~setup<n>" in its own folder (the smallest
// n naming nothing on disk and nothing of the payload); when that rename
// fails the result is 1 and the file is left as it was. A link where a
// payload file or folder goes (kPathLink) ends the run the same way, before
// anything is set aside or written through it.
// Before anything else it repairs after an earlier run that a journal file
// shows was cut short (repairInterruptedRun; when that cannot be done the
// result is 1 and nothing is touched), and then keeps a journal file of its
// own: each set-aside and create is written there, and flushed, before it is
// done, and "done" once every file is written.
// On success the set-aside files and then the journal file are deleted (a
// side file that cannot be deleted keeps the journal, so that a later run
// deletes it) and journal is left empty. On failure extraction stops at once
// (the file being written stays with what it holds) and journal holds what
// removePayloadFrom needs to undo the run.
int extractPayloadFrom(const PayloadTables& tables, const ExtractIo& io, ExtractJournal* journal,
                       void* window, ProgressCallback progress);

// The same with the default I/O.
int extractPayload(const PayloadTables& tables, ExtractJournal* journal, void* window,
                   ProgressCallback progress);

// Creates every folder named by the components of path before its last one
// ("/" and "\" both separate; a drive prefix such as "C:" is skipped; an
// existing name of any kind is left alone). Returns 1, or 0 when a folder
// could not be created, a prefix is a link (kPathLink) or does not fit the
// 1024-byte work text.
int makeFolders(const char* path);

// Undoes a failed extraction recorded in journal, last file first: deletes
// each file it created, puts each file it set aside back under its own name,
// and removes the folders it made (one that something else filled stays, and
// counts as not undone). Progress is reported per file reached, in that
// order, and ("", 100) when all was undone. Goes on past anything it cannot
// undo (a side file whose name cannot be taken back stays where it is, bytes
// intact) and then returns 0, keeping the journal file for the next run;
// returns 4 when everything was undone, the journal file deleted. Releases
// the records and empties journal.
int removePayloadFrom(ExtractJournal* journal, const ExtractIo& io, void* window,
                      ProgressCallback progress);

// The same with the default I/O.
int removePayload(ExtractJournal* journal, void* window, ProgressCallback progress);

// Puts the current directory right after a run that its journal file shows
// was cut short (killed, or the power lost). paths are the payload paths of
// this product (pathCount of them): the journal is untrusted, and nothing but
// these paths and their side names is touched through it.
//   - A run that had not written every file is undone, last step first: each
//     file it set aside gets its name back (the file in its place is
//     deleted), each file it created is deleted, and the folders it made go
//     when empty.
//   - A run that had written them all keeps them; its side files are deleted.
// runningProgram (a payload path, or null) is the calling program's own
// file: it stays as it is, and a file set aside for it is deleted rather
// than put back. The journal file is deleted once nothing it names is left.
// Returns 4 when no journal file is left, or only one naming side files that
// could not be deleted; 1 when something else has the journal's name, or a
// set-aside file could not be put back (the journal file stays, for a later
// run to finish); 3 when the memory to read it cannot be had (nothing done).
int repairInterruptedRun(const char* const* paths, int32_t pathCount, const char* runningProgram,
                         const ExtractIo& io);
