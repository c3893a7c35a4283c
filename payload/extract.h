#pragma once
#include <cstddef>

#include "payload/payload_tables.h"

// Results of extractPayload.
enum ExtractResult : int {
  kExtractCannotCreate = 1,     // a folder on the path or the file itself could not be created
  kExtractWriteIncomplete = 2,  // a write or the close of a file did not store everything
  kExtractOutOfMemory = 3,      // no work buffer; nothing was touched, no progress reported
  kExtractSuccess = 4,          // every file written, progress 100 reported
  kExtractPayloadDamaged = 5,   // a chunk did not inflate, or inflated past the buffer
};

// Progress sink: (window the caller passed, relative path about to be handled
// or "" at the end, whole percent 0..100). The result is not read.
using ProgressCallback = int (*)(void* window, const char* path, int percent);

// Where extraction gets its memory and writes its files. The defaults use
// malloc/free and the C runtime's files; tests hand in failing ones.
struct ExtractIo {
  void* (*allocate)(size_t size, void* context);
  void (*release)(void* block, void* context);
  // Opens path for binary writing, truncating; null on failure.
  void* (*openForWrite)(const char* path, void* context);
  // Returns the number of bytes stored.
  size_t (*write)(void* file, const void* data, size_t size, void* context);
  // Returns 0 when everything written reached the file.
  int (*close)(void* file, void* context);
  void* context;
};

const ExtractIo& defaultExtractIo();

// Writes every file of tables beneath the current directory, in table order,
// calling progress (when not null) with i*100/fileCount before file i and with
// ("", 100) at the end. Stops at the first failure and returns its code; the
// file being written then stays with what it holds. Records which files this
// run opened for writing, for removePayloadFrom.
int extractPayloadFrom(const PayloadTables& tables, const ExtractIo& io, void* window,
                       ProgressCallback progress);

// The same over the compiled-in payload and the default I/O.
int extractPayload(void* window, ProgressCallback progress);

// Creates every folder named by the components of path before its last one
// ("/" and "\" both separate; a drive prefix such as "C:" is skipped; an
// existing name of any kind is left alone). Returns 1, or 0 when a folder
// could not be created or a prefix does not fit the 1024-byte work text.
int makeFolders(const char* path);

// Deletes the payload files that the last extraction of these tables opened
// for writing (the files it created or truncated, the failing one included),
// in table order, reporting progress like extraction. Files it never reached
// are left alone, even when a file of that name exists. Returns 4, or 0 at the
// first deletion that fails (later files stay).
int removePayloadFrom(const PayloadTables& tables, void* window, ProgressCallback progress);

// The same over the compiled-in payload.
int removePayload(void* window, ProgressCallback progress);
