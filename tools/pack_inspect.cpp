// --list, --test and --extract over a mapped setup.exe, with the same rules
// the engines apply. The file is only read, through a read-only mapping;
// --extract writes only below the folder it is given, through no link and
// over no file already there.
#include "tools/pack_inspect.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "tools/payload_builder.h"
#include "tools/setup_image_reader.h"

namespace {

// The file read-only in memory: a 1 GB setup.exe costs address space, and
// only the pages the reader touches.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    fd_ = open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      problem_ = std::string("cannot open: ") + std::strerror(errno);
      return;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      problem_ = std::string("cannot read: ") + std::strerror(errno);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      problem_ = "not a regular file";
      return;
    }
    if (st.st_size == 0) {
      problem_ = "the file is empty: not a Windows executable";
      return;
    }
    size_ = static_cast<size_t>(st.st_size);
    void* at = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (at == MAP_FAILED) {
      problem_ = std::string("cannot map the file: ") + std::strerror(errno);
      size_ = 0;
      return;
    }
    data_ = static_cast<const unsigned char*>(at);
    madvise(at, size_, MADV_SEQUENTIAL);
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<unsigned char*>(data_), size_);
    if (fd_ >= 0) close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  std::string problem_;
};

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  // Hands the descriptor over; the caller closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Creates dir and its missing parents, like "mkdir -p".
int makeFolders(const std::string& dir, std::string* why) {
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string prefix = dir.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      *why = "cannot create folder " + prefix + ": " + std::strerror(errno);
      return 0;
    }
    if (slash == std::string::npos) return 1;
  }
}

// Opens the folder that holds path's last component below root, creating
// folders as needed. Each step refuses a symbolic link, so nothing lands
// outside root through a link that was already there. Returns the folder's
// descriptor (the caller closes it) and the leaf in *leaf, or -1 with *why.
int openParentFolder(int root, const std::string& path, std::string* leaf, std::string* why) {
  Descriptor folder(dup(root));
  if (folder.get() < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    const std::string part = path.substr(start, slash - start);
    if (mkdirat(folder.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
      *why = "cannot create folder \"" + path.substr(0, slash) + "\": " + std::strerror(errno);
      return -1;
    }
    const int next =
        openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      *why = "\"" + path.substr(0, slash) + "\" is not a folder (" + std::strerror(errno) + ")";
      return -1;
    }
    folder.reset(next);
    start = slash + 1;
  }
  *leaf = path.substr(start);
  return folder.release();
}

int writeAll(int fd, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return 1;
}

// The bytes of a file that repeats an earlier one come from that file as
// this run wrote it (root: the extraction folder).
struct EarlierFile {
  int root;
  const char* path;
};

// Reads the earlier file's next bytes into buffer: what came, 0 at its end,
// or -1 with *why.
ssize_t readEarlier(int fd, unsigned char* buffer, size_t size, std::string* why) {
  while (true) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    *why = std::string("cannot read the earlier file it repeats: ") + std::strerror(errno);
    return -1;
  }
}

// Writes file i of view into folder as leaf, from its pieces or, when
// earlier.path is set, by copying the earlier file with the same bytes.
// Returns "" or why it failed; a file it created is removed again on failure.
std::string extractFile(const PayloadFileView& file, int folder, const std::string& leaf,
                        PieceReader* reader,
                        const EarlierFile& earlier = EarlierFile{-1, nullptr}) {
  const int fd =
      openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return "it already exists; it is not overwritten";
    return std::string("cannot create it: ") + std::strerror(errno);
  }
  std::string why;
  uint64_t bytes = 0;
  uint32_t crc = 0;
  if (earlier.path != nullptr) {
    Descriptor source(openat(earlier.root, earlier.path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0)
      why = std::string("cannot open the earlier file it repeats: ") + std::strerror(errno);
    std::vector<unsigned char> buffer(1 << 16);
    while (why.empty()) {
      const ssize_t got = readEarlier(source.get(), buffer.data(), buffer.size(), &why);
      if (got <= 0) break;
      const size_t count = static_cast<size_t>(got);
      if (bytes + count > file.size)
        why = "the earlier file it repeats is longer than the file table says";
      else if (!writeAll(fd, buffer.data(), count))
        why = std::string("cannot write it: ") + std::strerror(errno);
      bytes += count;
      crc = crc32Update(crc, buffer.data(), count);
    }
  }
  for (uint32_t k = 0; earlier.path == nullptr && k < file.chunkCount && why.empty(); ++k) {
    uint32_t produced = 0;
    if (const char* bad = reader->piece(file, k, bytes, &produced)) {
      why =
          "chunk " + std::to_string(k + 1) + " of " + std::to_string(file.chunkCount) + ": " + bad;
    } else if (bytes + produced > file.size) {
      why = "its chunks inflate to more than the " + std::to_string(file.size) +
            " bytes the file table says";
    } else if (!writeAll(fd, reader->output(), produced)) {
      why = std::string("cannot write it: ") + std::strerror(errno);
    }
    bytes += produced;
    crc = crc32Update(crc, reader->output(), produced);
  }
  if (why.empty() && bytes != file.size)
    why = "its chunks inflate to " + std::to_string(bytes) + " bytes, the file table says " +
          std::to_string(file.size);
  if (why.empty() && crc != file.crc) why = crcMismatch(crc, file.crc);
  if (close(fd) != 0 && why.empty()) why = std::string("cannot write it: ") + std::strerror(errno);
  if (!why.empty()) unlinkat(folder, leaf.c_str(), 0);
  return why;
}

// The folder itself, or the nearest one above it that exists: where the
// files will take their room from.
std::string nearestExistingFolder(const std::string& dir) {
  std::string at = dir;
  while (true) {
    struct stat st;
    if (stat(at.c_str(), &st) == 0) return at;
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    const size_t slash = at.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    at.resize(slash);
  }
}

}  // namespace

bool statvfsFreeSpace(const char* folder, uint64_t* bytes) {
  struct statvfs fs;
  if (statvfs(folder, &fs) != 0) return false;
  *bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  return true;
}

int runList(const char* exePath, FILE* out, FILE* err) {
  MappedFile file(exePath);
  if (!file.problem().empty()) {
    std::fprintf(err, "mksetup: %s: %s\n", exePath, file.problem().c_str());
    return 1;
  }
  return listSetupImage(file.data(), file.size(), exePath, out, err);
}

int runTest(const char* exePath, FILE* out, FILE* err) {
  MappedFile file(exePath);
  if (!file.problem().empty()) {
    std::fprintf(err, "mksetup: %s: %s\n", exePath, file.problem().c_str());
    return 1;
  }
  return testSetupImage(file.data(), file.size(), exePath, out, err);
}

int runExtract(const char* exePath, const char* dir, FILE* out, FILE* err,
               FreeSpaceProbe freeSpace) {
  MappedFile image(exePath);
  PayloadImageView view;
  std::vector<unsigned char> tables;
  std::string problem = image.problem();
  if (problem.empty()) problem = readSetupImage(image.data(), image.size(), &view, &tables);
  if (problem.empty() && (view.flags & kPayloadTablesOnly) != 0)
    problem = "the payload holds paths only, no file contents";
  if (!problem.empty()) {
    std::fprintf(err, "mksetup: %s: %s\n", exePath, problem.c_str());
    return 1;
  }

  // Every path is judged before anything is written, alone and as a set,
  // by mksetup's own rule: a crafted setup.exe gets no foothold, not even a
  // first file, and none fails half-way on a name it could not hold.
  uint32_t refused = 0;
  problem = payloadPathsProblem(view, &refused);
  if (!problem.empty()) {
    std::fprintf(err, "mksetup: %s: file %" PRIu32 " \"%s\" is not extracted: %s\n", exePath,
                 refused + 1, shownPath(payloadFile(view, refused).path).c_str(), problem.c_str());
    return 1;
  }

  // The room the file table asks for, before the first byte: a table that
  // asks for more than the disk holds is refused, not written until full.
  uint64_t needed = 0;
  for (uint32_t i = 0; i < view.fileCount; ++i) needed += payloadFile(view, i).size;
  const std::string room = nearestExistingFolder(dir);
  uint64_t available = 0;
  if (!freeSpace(room.c_str(), &available)) {
    std::fprintf(err, "mksetup: %s: cannot tell the free space of %s: %s; nothing was extracted\n",
                 exePath, room.c_str(), std::strerror(errno));
    return 1;
  }
  if (needed > available) {
    std::fprintf(err,
                 "mksetup: %s: the files need %" PRIu64 " bytes, but %s has only %" PRIu64
                 " bytes free; nothing was extracted\n",
                 exePath, needed, room.c_str(), available);
    return 1;
  }

  const std::string root = dir;
  if (!makeFolders(root, &problem)) {
    std::fprintf(err, "mksetup: %s: %s\n", exePath, problem.c_str());
    return 1;
  }
  Descriptor rootFd(open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (rootFd.get() < 0) {
    std::fprintf(err, "mksetup: %s: cannot open folder %s: %s\n", exePath, dir,
                 std::strerror(errno));
    return 1;
  }
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const char* path = payloadFile(view, i).path;
    struct stat st;
    if (fstatat(rootFd.get(), path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      std::fprintf(
          err, "mksetup: %s: %s/%s already exists; nothing is overwritten, nothing was extracted\n",
          exePath, dir, path);
      return 1;
    }
  }

  PieceReader reader(view);
  if (const char* why = reader.start()) {
    std::fprintf(err, "mksetup: %s: %s; nothing was extracted\n", exePath, why);
    return 1;
  }
  uint64_t total = 0;
  for (uint32_t i = 0; i < view.fileCount; ++i) {
    const PayloadFileView file = payloadFile(view, i);
    std::string leaf;
    Descriptor folder(openParentFolder(rootFd.get(), file.path, &leaf, &problem));
    const EarlierFile earlier{
        rootFd.get(), reader.copyOf(i) != i ? payloadFile(view, reader.copyOf(i)).path : nullptr};
    if (folder.get() >= 0) problem = extractFile(file, folder.get(), leaf, &reader, earlier);
    if (!problem.empty()) {
      std::fprintf(err, "mksetup: %s: file %" PRIu32 " \"%s\" (%s/%s): %s\n", exePath, i + 1,
                   file.path, dir, file.path, problem.c_str());
      return 1;
    }
    total += file.size;
  }
  if (const char* why = reader.finish()) {
    std::fprintf(err, "mksetup: %s: %s\n", exePath, why);
    return 1;
  }
  std::fprintf(out, "Extracted %" PRIu32 " files, %" PRIu64 " bytes into %s\n", view.fileCount,
               total, dir);
  return 0;
}
