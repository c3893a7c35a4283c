#include "payload/extract.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#if defined(_WIN32)
#include <direct.h>
#endif

namespace {

constexpr size_t kFolderTextSize = 1024;

// What the last extraction reached, so that rollback deletes exactly the
// files it created or truncated and nothing that merely shares a name.
const PayloadTables* extractedTables = nullptr;
int32_t filesOpenedForWrite = 0;

void* allocateFromHeap(size_t size, void*) { return std::malloc(size); }
void releaseToHeap(void* block, void*) { std::free(block); }

void* openRuntimeFile(const char* path, void*) {
  FILE* file = std::fopen(path, "wb");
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

int closeRuntimeFile(void* file, void*) { return std::fclose(static_cast<FILE*>(file)) == 0 ? 0 : 1; }

const ExtractIo kRuntimeIo = {allocateFromHeap, releaseToHeap, openRuntimeFile, writeRuntimeFile,
                              closeRuntimeFile, nullptr};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

int pathExists(const char* path) {
#if defined(_WIN32)
  struct _stat status;
  return _stat(path, &status) == 0;
#else
  struct stat status;
  return stat(path, &status) == 0;
#endif
}

int createFolder(const char* path) {
#if defined(_WIN32)
  return _mkdir(path) == 0;
#else
  return mkdir(path, 0777) == 0;
#endif
}

// The tables come from our own build step, but a damaged or hand-made table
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
  return tables.chunkData != nullptr && tables.chunkLengths != nullptr && tables.filePaths != nullptr &&
         tables.chunkCounts != nullptr;
}

// Inflates and writes every chunk of file i into the open file. Returns 0 when
// all went well, else the extraction code.
int writeChunks(const PayloadTables& tables, int32_t i, const ExtractIo& io, void* file, unsigned char* buffer) {
  const unsigned char* const* data = tables.chunkData[i];
  const int32_t* lengths = tables.chunkLengths[i];
  for (int32_t k = 0; k < tables.chunkCounts[i]; ++k) {
    if (data[k] == nullptr || lengths[k] <= 0) return kExtractPayloadDamaged;
    uLongf produced = kChunkCapacity;
    // Z_BUF_ERROR here means the chunk would inflate past the buffer: as
    // damaged as a chunk that does not inflate at all.
    if (uncompress(buffer, &produced, data[k], static_cast<uLong>(lengths[k])) != Z_OK)
      return kExtractPayloadDamaged;
    if (io.write(file, buffer, produced, io.context) != produced) return kExtractWriteIncomplete;
  }
  return 0;
}

}  // namespace

const ExtractIo& defaultExtractIo() { return kRuntimeIo; }

int makeFolders(const char* path) {
  if (path == nullptr) return 0;
  char folder[kFolderTextSize];
  for (size_t end = 0; path[end] != '\0'; ++end) {
    if (!isSeparator(path[end])) continue;
    if (end >= sizeof folder) return 0;
    for (size_t c = 0; c < end; ++c) folder[c] = path[c];
    folder[end] = '\0';
    if (end >= 2 && folder[1] == ':') continue;  // a drive needs no folder
    if (end == 0 || pathExists(folder)) continue;
    if (!createFolder(folder)) return 0;
  }
  return 1;
}

int extractPayloadFrom(const PayloadTables& tables, const ExtractIo& io, void* window,
                       ProgressCallback progress) {
  extractedTables = &tables;
  filesOpenedForWrite = 0;
  unsigned char* buffer = static_cast<unsigned char*>(io.allocate(kChunkCapacity, io.context));
  if (buffer == nullptr) return kExtractOutOfMemory;
  int result = kExtractSuccess;
  if (!tablesAreSound(tables)) result = kExtractPayloadDamaged;
  for (int32_t i = 0; result == kExtractSuccess && i < tables.fileCount; ++i) {
    if (!fileEntryIsSound(tables, i)) {
      result = kExtractPayloadDamaged;
      break;
    }
    const char* path = tables.filePaths[i];
    // 64-bit product: fileCount * 100 may pass the 32-bit range.
    if (progress != nullptr) progress(window, path, static_cast<int>(int64_t{i} * 100 / tables.fileCount));
    if (!makeFolders(path)) {
      result = kExtractCannotCreate;
      break;
    }
    void* file = io.openForWrite(path, io.context);
    if (file == nullptr) {
      result = kExtractCannotCreate;
      break;
    }
    filesOpenedForWrite = i + 1;
    result = writeChunks(tables, i, io, file, buffer);
    // A close that fails loses data just like a short write does.
    if (io.close(file, io.context) != 0 && result == 0) result = kExtractWriteIncomplete;
    if (result == 0) result = kExtractSuccess;
  }
  io.release(buffer, io.context);
  if (result == kExtractSuccess && progress != nullptr) progress(window, "", 100);
  return result;
}

int extractPayload(void* window, ProgressCallback progress) {
  return extractPayloadFrom(payloadTables, kRuntimeIo, window, progress);
}

int removePayloadFrom(const PayloadTables& tables, void* window, ProgressCallback progress) {
  const int32_t reached = extractedTables == &tables ? filesOpenedForWrite : 0;
  for (int32_t i = 0; i < reached; ++i) {
    const char* path = tables.filePaths[i];
    if (progress != nullptr) progress(window, path, static_cast<int>(int64_t{i} * 100 / tables.fileCount));
    FILE* probe = std::fopen(path, "rb");
    if (probe == nullptr) continue;  // gone already
    std::fclose(probe);
    if (std::remove(path) != 0) return 0;
  }
  if (progress != nullptr) progress(window, "", 100);
  return kExtractSuccess;
}

int removePayload(void* window, ProgressCallback progress) { return removePayloadFrom(payloadTables, window, progress); }
