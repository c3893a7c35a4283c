// Any bytes as setup's journal file, read and acted on by the repair over a
// disk in memory that holds a product, its side files and the user's files.
// Whatever the journal says, the repair touches nothing but the payload's
// paths, their side names, the folders on those paths and the journal
// itself; the user's files keep their bytes; the reader's entries stay in
// range; and the journal is gone exactly when the repair says it is done.
// A line that starts with "????????" gets its true checksum first, so that
// the fuzzer reaches what lies behind the check as well as the check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/fixed_names.h"
#include "fuzz/fuzz_check.h"
#include "payload/extract.h"
#include "payload/install_journal.h"

namespace {

const char* const kPaths[] = {"a.txt", "sub/b.txt", "sub/dir/c.bin", "qxuninst.exe", "a.txt"};
constexpr int32_t kPathCount = sizeof kPaths / sizeof kPaths[0];

struct Entry {
  bool folder;
  std::string bytes;
};
std::map<std::string, Entry> disk;

struct OpenFile {
  std::string path;
  size_t at;
};

bool isSideName(const std::string& name) {
  for (const char* path : kPaths) {
    const std::string prefix = std::string(path) + ".~setup";
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string number = name.substr(prefix.size());
    if (number.empty() || number.size() > 3 || number[0] == '0') continue;
    if (number.find_first_not_of("0123456789") == std::string::npos) return true;
  }
  return false;
}

// What the repair may change.
bool mayTouch(const std::string& name) {
  if (name == kJournalFileName || isSideName(name)) return true;
  for (const char* path : kPaths) {
    const std::string whole = path;
    if (name == whole) return true;
    if (whole.size() > name.size() && whole.compare(0, name.size(), name) == 0 &&
        whole[name.size()] == '/')
      return true;
  }
  return false;
}

void* allocate(size_t size, void*) { return std::malloc(size); }
void release(void* block, void*) { std::free(block); }
void* openForWrite(const char* path, void*) {
  FUZZ_REQUIRE(std::string(path) == kJournalFileName);  // repair writes nothing else
  disk[path] = Entry{false, ""};
  return new OpenFile{path, 0};
}
size_t write(void* file, const void* data, size_t size, void*) {
  disk[static_cast<OpenFile*>(file)->path].bytes.append(static_cast<const char*>(data), size);
  return size;
}
int close(void* file, void*) {
  delete static_cast<OpenFile*>(file);
  return 0;
}
int pathKind(const char* path, void*) {
  auto found = disk.find(path);
  if (found == disk.end()) return kPathAbsent;
  return found->second.folder ? kPathFolder : kPathFile;
}
int rename(const char* from, const char* to, void*) {
  FUZZ_REQUIRE(mayTouch(from) && mayTouch(to));
  auto source = disk.find(from);
  if (source == disk.end() || source->second.folder || disk.count(to) != 0) return 1;
  disk[to] = source->second;
  disk.erase(from);
  return 0;
}
int removeFile(const char* path, void*) {
  FUZZ_REQUIRE(mayTouch(path));
  auto found = disk.find(path);
  if (found == disk.end() || found->second.folder) return 1;
  disk.erase(found);
  return 0;
}
int makeFolder(const char* path, void*) {
  FUZZ_REQUIRE(mayTouch(path));
  if (disk.count(path) != 0) return 1;
  disk[path] = Entry{true, ""};
  return 0;
}
int removeFolder(const char* path, void*) {
  FUZZ_REQUIRE(mayTouch(path));
  auto found = disk.find(path);
  if (found == disk.end() || !found->second.folder) return 1;
  const std::string inside = std::string(path) + "/";
  auto next = disk.lower_bound(inside);
  if (next != disk.end() && next->first.compare(0, inside.size(), inside) == 0) return 1;
  disk.erase(found);
  return 0;
}
int flush(void*, void*) { return 0; }
void* openForRead(const char* path, void*) {
  auto found = disk.find(path);
  if (found == disk.end() || found->second.folder) return nullptr;
  return new OpenFile{path, 0};
}
size_t read(void* file, void* data, size_t size, void*) {
  OpenFile* open = static_cast<OpenFile*>(file);
  const std::string& bytes = disk[open->path].bytes;
  const size_t left = bytes.size() - open->at;
  const size_t count = left < size ? left : size;
  std::memcpy(data, bytes.data() + open->at, count);
  open->at += count;
  return count;
}

const ExtractIo kMemoryIo = {allocate, release,     openForWrite, write,      close,
                             pathKind, rename,      removeFile,   makeFolder, removeFolder,
                             flush,    openForRead, read,         nullptr};

// The user's files, which nothing may change.
const std::map<std::string, std::string> kUsersFiles = {
    {"mine.txt", "the user's"},
    {"mine.txt.~setup1", "the user's, named like a side file"},
    {"sub/mine.txt", "the user's, in a product folder"},
    {"sub/b.txt.~setup", "the user's, almost a side name"},
    {"A.TXT.~setup1", "the user's, in other letters"},
};

void layDisk() {
  disk.clear();
  for (const char* folder : {"sub", "sub/dir", "other"}) disk[folder] = Entry{true, ""};
  for (const char* path : kPaths) disk[path] = Entry{false, std::string("new ") + path};
  for (const char* side : {"a.txt.~setup1", "a.txt.~setup2", "sub/b.txt.~setup1",
                           "sub/dir/c.bin.~setup3", "qxuninst.exe.~setup1"}) {
    disk[side] = Entry{false, std::string("earlier ") + side};
  }
  for (const auto& [path, bytes] : kUsersFiles) disk[path] = Entry{false, bytes};
}

// Lines that start with "????????" get their checksum.
std::string withSums(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start >= 9 && text.compare(start, 8, "????????") == 0) {
      uint32_t sum = 2166136261u;
      for (size_t i = start + 9; i < end; ++i) {
        sum ^= static_cast<unsigned char>(text[i]);
        sum *= 16777619u;
      }
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(sum));
      text.replace(start, 8, digits, 8);
    }
    start = end + 1;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  layDisk();
  disk[kJournalFileName] = Entry{false, withSums(data, size)};

  JournalContents contents;
  const int found = readJournal(kPaths, kPathCount, kMemoryIo, &contents);
  FUZZ_REQUIRE(found == kJournalRead || found == kJournalForeign);
  for (int32_t k = 0; k < contents.entryCount; ++k) {
    const JournalEntry& entry = contents.entries[k];
    FUZZ_REQUIRE(entry.pathIndex >= 0 && entry.pathIndex < kPathCount);
    FUZZ_REQUIRE(entry.sideNumber >= 0 && entry.sideNumber <= kLongestSideNumber);
    FUZZ_REQUIRE(entry.gone == 0 || entry.sideNumber > 0);
    const std::string path = kPaths[entry.pathIndex];
    FUZZ_REQUIRE(entry.foldersFrom == 0 || (static_cast<size_t>(entry.foldersFrom) < path.size() &&
                                            path[entry.foldersFrom] == '/'));
  }
  releaseJournal(&contents, kMemoryIo);

  const int running = static_cast<int>(size % 3);  // none, or one of two payload files
  const char* runningProgram = running == 0 ? nullptr : running == 1 ? "qxuninst.exe" : "a.txt";
  const int result = repairInterruptedRun(kPaths, kPathCount, runningProgram, kMemoryIo);
  FUZZ_REQUIRE(result == kExtractSuccess || result == kExtractCannotCreate);
  // Nothing here fails to delete, so a repair that went through leaves no journal.
  FUZZ_REQUIRE((result == kExtractSuccess) == (disk.count(kJournalFileName) == 0));
  for (const auto& [path, bytes] : kUsersFiles) {
    auto left = disk.find(path);
    FUZZ_REQUIRE(left != disk.end() && !left->second.folder && left->second.bytes == bytes);
  }
  FUZZ_REQUIRE(disk.count("other") == 1);
  return 0;
}
