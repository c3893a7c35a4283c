// Any bytes as the engine's own payload section, as they come and resealed
// (fuzz_reseal.h): the engine's loader, then extraction into a folder that
// lives in memory (an ExtractIo that records what is written and never
// touches the disk), then rollback of a failed run. Beyond not crashing:
//   - a section loads only when the shared parser accepts it and every path
//     passes mksetup's rule;
//   - each file's chunks get one verdict: extraction fails with code 5 at the
//     first file whose chunks the reader's inflater (mksetup --test's)
//     refuses or that do not come to its size, and only there;
//   - code 1 comes only from paths that clash as a set, a file where a
//     folder must be;
//   - a successful run leaves exactly the payload's files (one per name as
//     Windows compares them), each of its recorded size and holding the
//     bytes of the last entry of that name, and no side file;
//   - a failed run, rolled back, leaves the folder empty as it was found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/name_fold.h"
#include "common/payload_paths.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_reseal.h"
#include "payload/extract.h"
#include "payload/payload_loader.h"
#include "tools/setup_image_reader.h"

namespace {

// ---- a folder in memory ----------------------------------------------------

struct Entry {
  bool folder;
  uint64_t size;
  uint32_t crc;  // of the bytes written, in order
};

struct OpenFile {
  std::string key;
};

// Names as Windows compares them: letter case folded.
struct MemoryFolder {
  std::map<std::string, Entry> entries;
  int openFiles = 0;
  size_t liveBlocks = 0;
};

std::string keyOf(const char* path) {
  std::string key;
  for (const char* p = path; *p != '\0'; ++p) key.push_back(foldPathChar(*p));
  return key;
}

MemoryFolder& folderOf(void* context) { return *static_cast<MemoryFolder*>(context); }

// The folder a path lies in exists (the top one always does).
bool parentExists(const MemoryFolder& folder, const std::string& key) {
  const size_t slash = key.rfind('/');
  if (slash == std::string::npos) return true;
  auto parent = folder.entries.find(key.substr(0, slash));
  return parent != folder.entries.end() && parent->second.folder;
}

void* allocateBlock(size_t size, void* context) {
  void* block = std::malloc(size);
  if (block != nullptr) ++folderOf(context).liveBlocks;
  return block;
}

void releaseBlock(void* block, void* context) {
  if (block != nullptr) --folderOf(context).liveBlocks;
  std::free(block);
}

void* openForWrite(const char* path, void* context) {
  MemoryFolder& folder = folderOf(context);
  const std::string key = keyOf(path);
  if (!parentExists(folder, key)) return nullptr;
  auto found = folder.entries.find(key);
  if (found != folder.entries.end() && found->second.folder) return nullptr;
  folder.entries[key] = Entry{false, 0, 0};  // created or truncated
  ++folder.openFiles;
  return new OpenFile{key};
}

size_t writeFile(void* file, const void* data, size_t size, void* context) {
  Entry& entry = folderOf(context).entries.at(static_cast<OpenFile*>(file)->key);
  entry.crc = crc32Update(entry.crc, static_cast<const unsigned char*>(data), size);
  entry.size += size;
  return size;
}

int closeFile(void* file, void* context) {
  --folderOf(context).openFiles;
  delete static_cast<OpenFile*>(file);
  return 0;
}

int pathKind(const char* path, void* context) {
  const MemoryFolder& folder = folderOf(context);
  auto found = folder.entries.find(keyOf(path));
  if (found == folder.entries.end()) return kPathAbsent;
  return found->second.folder ? kPathFolder : kPathFile;
}

int renameFile(const char* from, const char* to, void* context) {
  MemoryFolder& folder = folderOf(context);
  const std::string source = keyOf(from);
  const std::string target = keyOf(to);
  auto found = folder.entries.find(source);
  if (found == folder.entries.end() || found->second.folder) return 1;
  if (folder.entries.count(target) != 0 || !parentExists(folder, target)) return 1;
  const Entry moved = found->second;
  folder.entries.erase(found);
  folder.entries[target] = moved;
  return 0;
}

int removeFile(const char* path, void* context) {
  MemoryFolder& folder = folderOf(context);
  auto found = folder.entries.find(keyOf(path));
  if (found == folder.entries.end() || found->second.folder) return 1;
  folder.entries.erase(found);
  return 0;
}

int makeFolder(const char* path, void* context) {
  MemoryFolder& folder = folderOf(context);
  const std::string key = keyOf(path);
  if (folder.entries.count(key) != 0 || !parentExists(folder, key)) return 1;
  folder.entries[key] = Entry{true, 0, 0};
  return 0;
}

int removeFolder(const char* path, void* context) {
  MemoryFolder& folder = folderOf(context);
  const std::string key = keyOf(path);
  auto found = folder.entries.find(key);
  if (found == folder.entries.end() || !found->second.folder) return 1;
  auto next = std::next(found);
  if (next != folder.entries.end() && next->first.compare(0, key.size() + 1, key + "/") == 0)
    return 1;  // not empty
  folder.entries.erase(found);
  return 0;
}

int flushFile(void*, void*) { return 0; }

// The folder starts empty: there is never an earlier run's journal to read.
void* openForRead(const char*, void*) { return nullptr; }
size_t readFile(void*, void*, size_t, void*) { return 0; }

// ---- the properties --------------------------------------------------------

void* allocateTables(size_t size, void*) { return std::malloc(size); }
void releaseTables(void* block, void*) { std::free(block); }

// An LZMA payload the loader accepted: extraction into the memory folder
// ends in success exactly when mksetup --test's reader gets every file's
// bytes, and otherwise rolls back to an empty folder. A file that repeats
// an earlier one is read back from the folder, which this one cannot do, so
// such a run ends in code 2.
void checkSolidSection(const PayloadImageView& view, const LoadedPayload& payload);

// What the reader's inflater says of file i: its bytes' CRC-32, or false when
// a chunk is refused or the chunks do not come to the recorded size.
bool readerInflates(ReaderInflater* inflater, const PayloadImageView& view, uint32_t i,
                    uint32_t* crc) {
  const PayloadFileView file = payloadFile(view, i);
  uint64_t bytes = 0;
  *crc = 0;
  for (uint32_t k = 0; k < file.chunkCount; ++k) {
    uint32_t produced = 0;
    if (inflater->inflate(payloadChunk(view, file.firstChunk + k), &produced) != nullptr)
      return false;
    bytes += produced;
    *crc = crc32Update(*crc, inflater->output(), produced);
  }
  return bytes == file.size;
}

void checkSection(const unsigned char* data, size_t size) {
  LoadedPayload payload{};
  const char* reason = nullptr;
  const int loaded =
      loadPayloadSection(data, size, allocateTables, nullptr, &payload, &reason, releaseTables);
  PayloadImageView view;
  std::vector<unsigned char> decodedTables;
  const bool parsed = readPayloadSection(data, size, &view, &decodedTables).empty();
  if (loaded != kPayloadLoaded) {
    FUZZ_REQUIRE(loaded == kPayloadDamaged && reason != nullptr && reason[0] != '\0');
    return;
  }
  FUZZ_REQUIRE(parsed && (view.flags & kPayloadTablesOnly) == 0);
  // The loader took the tables from the same decoded bytes the reader did.
  FUZZ_REQUIRE((payload.tablesBlock != nullptr) == (view.method == kPayloadMethodLzma));
  if (view.method == kPayloadMethodLzma) {
    checkSolidSection(view, payload);
    std::free(payload.block);
    std::free(payload.tablesBlock);
    return;
  }
  const PayloadTables& tables = payload.tables;
  FUZZ_REQUIRE(static_cast<uint32_t>(tables.fileCount) == view.fileCount);
  std::vector<const char*> paths(view.fileCount);
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    paths[i] = tables.filePaths[i];
    FUZZ_REQUIRE(checkPayloadPath(paths[i]).fault == kPathSound);
  }
  // How the names meet, found here the slow way: a name given twice (the
  // engine does not refuse it; the second copy sets the first aside and
  // replaces it) and a file where a folder must be (its open fails).
  std::map<std::string, int> names;
  std::map<std::string, int> folders;
  for (const char* path : paths) {
    const std::string key = keyOf(path);
    ++names[key];
    for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      ++folders[key.substr(0, slash)];
  }
  bool duplicates = false;
  bool folderClash = false;
  for (const auto& [key, count] : names) {
    duplicates = duplicates || count > 1;
    folderClash = folderClash || folders.count(key) != 0;
  }

  // The reader's verdict, file by file.
  ReaderInflater inflater;
  std::vector<uint32_t> crcs(view.fileCount);
  uint32_t firstDamaged = view.fileCount;
  for (uint32_t i = 0; i < view.fileCount && firstDamaged == view.fileCount; ++i)
    if (!readerInflates(&inflater, view, i, &crcs[i])) firstDamaged = i;

  MemoryFolder folder;
  const ExtractIo io = {allocateBlock, releaseBlock, openForWrite, writeFile,  closeFile,
                        pathKind,      renameFile,   removeFile,   makeFolder, removeFolder,
                        flushFile,     openForRead,  readFile,     &folder};
  ExtractJournal journal{};
  const int result = extractPayloadFrom(tables, io, &journal, nullptr, nullptr);
  FUZZ_REQUIRE(folder.openFiles == 0);
  if (firstDamaged == view.fileCount && !folderClash && !duplicates)
    FUZZ_REQUIRE(result == kExtractSuccess);
  if (result == kExtractSuccess) {
    FUZZ_REQUIRE(firstDamaged == view.fileCount);
    // One file a name, holding the last entry's bytes; folders only above them.
    std::map<std::string, uint32_t> last;
    for (uint32_t i = 0; i < view.fileCount; ++i) last[keyOf(paths[i])] = i;
    size_t files = 0;
    for (const auto& [key, entry] : folder.entries) {
      if (entry.folder) continue;
      ++files;
      auto owner = last.find(key);
      FUZZ_REQUIRE(owner != last.end());  // no side file, nothing else
      FUZZ_REQUIRE(entry.size == payloadFile(view, owner->second).size);
      FUZZ_REQUIRE(entry.crc == crcs[owner->second]);
    }
    FUZZ_REQUIRE(files == last.size());
  } else {
    FUZZ_REQUIRE(result == kExtractPayloadDamaged || result == kExtractCannotCreate);
    if (result == kExtractPayloadDamaged) {
      // Damage is found at the first file the reader refuses, no sooner and
      // no later.
      FUZZ_REQUIRE(journal.filesReached == static_cast<int32_t>(firstDamaged) + 1);
    } else {
      // Nothing stands in an empty folder but what the run wrote: only a
      // file where a folder must be, or a name given so often (or so long)
      // that no side name is left for the earlier copy, stops it.
      FUZZ_REQUIRE(folderClash || duplicates);
      FUZZ_REQUIRE(journal.filesReached <= static_cast<int32_t>(firstDamaged) + 1);
    }
    FUZZ_REQUIRE(removePayloadFrom(&journal, io, nullptr, nullptr) == kExtractSuccess);
    FUZZ_REQUIRE(folder.entries.empty());
  }
  FUZZ_REQUIRE(folder.liveBlocks == 0);
  std::free(payload.block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkAsIsAndResealed(data, size, checkSection);
  return 0;
}

namespace {

void checkSolidSection(const PayloadImageView& view, const LoadedPayload& payload) {
  FUZZ_REQUIRE(payload.tables.solid != nullptr &&
               payload.tables.solid->tablesSize == view.tablesSize);
  PieceReader reader(view);
  bool readable = reader.start() == nullptr;
  bool repeats = false;
  for (uint32_t i = 0; readable && i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    if (reader.copyOf(i) != i) {
      repeats = true;
      continue;
    }
    uint64_t bytes = 0;
    uint32_t crc = 0;
    for (uint32_t k = 0; readable && k < file.chunkCount; ++k) {
      uint32_t produced = 0;
      readable = reader.piece(file, k, bytes, &produced) == nullptr;
      if (readable) crc = crc32Update(crc, reader.output(), produced);
      bytes += produced;
    }
    readable = readable && bytes == file.size && crc == file.crc;
  }
  readable = readable && reader.finish() == nullptr;
  MemoryFolder folder;
  const ExtractIo io = {allocateBlock, releaseBlock, openForWrite, writeFile,  closeFile,
                        pathKind,      renameFile,   removeFile,   makeFolder, removeFolder,
                        flushFile,     openForRead,  readFile,     &folder};
  ExtractJournal journal{};
  const int result = extractPayloadFrom(payload.tables, io, &journal, nullptr, nullptr);
  FUZZ_REQUIRE(folder.openFiles == 0);
  if (result == kExtractSuccess) {
    FUZZ_REQUIRE(readable && !repeats);
  } else {
    FUZZ_REQUIRE(result != kExtractPayloadDamaged || !readable);
    FUZZ_REQUIRE(removePayloadFrom(&journal, io, nullptr, nullptr) == kExtractSuccess);
    FUZZ_REQUIRE(folder.entries.empty());
  }
  FUZZ_REQUIRE(folder.liveBlocks == 0);
}

}  // namespace
