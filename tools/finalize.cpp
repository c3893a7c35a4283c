// Running the author's finalize command (a code signer) on each executable
// mksetup finishes, and making sure the payload survived it.
#include "tools/finalize.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/setup_image_reader.h"
#include "tools/whole_file.h"

namespace {

// What identifies a payload section: the used size and the checksum the
// parser has just checked it against.
struct PayloadIdentity {
  // Copied from the PayloadImageView that readSetupImage fills. For this file, two images hold the
  // same payload when all four of these values match.
  uint32_t usedSize = 0;
  uint32_t checksum = 0;
  uint32_t flags = 0;
  uint32_t fileCount = 0;
};

// Parses the whole image with readSetupImage and keeps four of its header values. It returns an
// empty string on success; otherwise it returns the parser's message and leaves *identity as it
// was.
std::string identify(const unsigned char* data, size_t size, PayloadIdentity* identity) {
  PayloadImageView view;
  std::vector<unsigned char> tables;
  const std::string problem = readSetupImage(data, size, &view, &tables);
  if (!problem.empty()) return problem;
  *identity = {view.usedSize, view.checksum, view.flags, view.fileCount};
  return std::string();
}

// All four fields must be equal. checkPayloadKept relies on this to tell whether a finalize
// command altered the payload section.
bool operator==(const PayloadIdentity& a, const PayloadIdentity& b) {
  return a.usedSize == b.usedSize && a.checksum == b.checksum && a.flags == b.flags &&
         a.fileCount == b.fileCount;
}

// The payload identity of the file at path, read through a read-only
// mapping: a setup.exe may be a gigabyte, and only its headers and the
// section are read.
std::string identifyFile(const std::string& path, PayloadIdentity* identity) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open it: ") + std::strerror(errno);
  struct stat status;
  std::string problem;
  // An empty file is refused before mmap, which cannot map a length of zero.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
    problem = "it is no longer a regular file holding anything";
  } else {
    const size_t size = static_cast<size_t>(status.st_size);
    // A private, read-only mapping, so nothing done through it reaches the file. It is unmapped
    // before the descriptor is closed, on every path.
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) {
      problem = std::string("cannot map it: ") + std::strerror(errno);
    } else {
      problem = identify(static_cast<const unsigned char*>(at), size, identity);
      munmap(at, size);
    }
  }
  close(fd);
  return problem;
}

std::string described(const std::string& command, const std::string& path) {
  return "the finalize command \"" + command + "\" on \"" + path + "\"";
}

// fclose runs even after a short write, so the stream is always released. A failure of either
// gives 0 with *error.
int writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes,
                   std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write \"" + path + "\": " + std::strerror(errno);
    return 0;
  }
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !wrote) {
    *error = "cannot write \"" + path + "\"";
    return 0;
  }
  return 1;
}

// After the command: path must still hold a payload, the one it held
// before. problem is what reading it back said.
int checkPayloadKept(const std::string& command, const std::string& path,
                     const std::string& problem, const PayloadIdentity& before,
                     const PayloadIdentity& after, std::string* error) {
  if (!problem.empty()) {
    *error = described(command, path) + " left no usable payload: " + problem;
    return 0;
  }
  if (!(after == before)) {
    *error = described(command, path) + " changed the payload section";
    return 0;
  }
  return 1;
}

}  // namespace

// Example: it's becomes 'it'\''s'. The shell reads this as one word, and nothing inside the single
// quotes is expanded.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted.push_back(c);
  }
  return quoted + "'";
}

// Only the two characters "%1" are replaced; a lone "%" or "%2" is copied as it is. Example: "sign
// %1" with the path a b becomes "sign 'a b'".
std::string finalizeCommandFor(const std::string& command, const std::string& path) {
  const std::string quoted = shellQuoted(path);
  std::string expanded;
  for (size_t i = 0; i < command.size(); ++i) {
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == '1') {
      expanded += quoted;
      ++i;
    } else {
      expanded.push_back(command[i]);
    }
  }
  return expanded;
}

int runFinalizeCommand(const std::string& command, const std::string& path, std::string* error) {
  const std::string line = finalizeCommandFor(command, path);
  // Flushes every stdio stream before fork. Otherwise the child would inherit the buffered output
  // and write it a second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    *error = "cannot start " + described(command, path) + ": " + std::strerror(errno);
    return 0;
  }
  if (child == 0) {
    // mksetup's standard output carries its summary alone.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // If exec fails, the child leaves with status 127 through _exit. That skips the parent's
    // atexit handlers and stdio buffers.
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // A wait interrupted by a signal is retried; any other error ends the run with a message.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "cannot wait for " + described(command, path) + ": " + std::strerror(errno);
      return 0;
    }
  }
  // Only a normal exit with status 0 counts as success. A signal or any non-zero status becomes
  // the message below.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 1;
  *error = described(command, path) +
           (WIFEXITED(status) ? " exited with " + std::to_string(WEXITSTATUS(status))
                              : " was ended by signal " + std::to_string(WTERMSIG(status)));
  return 0;
}

int finalizeUninstaller(const std::string& command, const std::string& temporary, bool listsItself,
                        const UninstallerBuild& build, std::vector<unsigned char>* image,
                        std::string* error) {
  // Caps how many times the command is run when the uninstaller's recorded size keeps disagreeing
  // with its finalized size.
  constexpr int kMostRuns = 3;
  uint64_t recorded = 0;  // the first build records its own, unsigned size
  std::vector<uint64_t> sizes;
  for (int run = 0; run < kMostRuns; ++run) {
    std::vector<unsigned char> built;
    if (!build(recorded, &built, error)) return 0;
    // Only the first run records the built image's own size. Later runs keep the size the command
    // produced on the run before.
    if (recorded == 0) recorded = built.size();
    PayloadIdentity before;
    const std::string unreadable = identify(built.data(), built.size(), &before);
    if (!unreadable.empty()) {
      *error = "the uninstaller just built cannot be read back: " + unreadable;
      return 0;
    }
    if (!writeWholeFile(temporary, built, error) ||
        !runFinalizeCommand(command, temporary, error)) {
      return 0;
    }
    std::string why;
    if (!readWholeFile(temporary, image, &why)) {
      *error = "cannot read back \"" + temporary + "\" after the finalize command: " + why;
      return 0;
    }
    PayloadIdentity after;
    const std::string problem = identify(image->data(), image->size(), &after);
    // The payload section must survive the command unchanged on every run, not only the last.
    if (!checkPayloadKept(command, temporary, problem, before, after, error)) return 0;
    // Without a self-listing, any finalized size is accepted. Otherwise the loop ends once the
    // finalized size equals the recorded one. Example: 300000 bytes recorded, signed to 310000,
    // rebuilt recording 310000; if signing gives 310000 again, the second run returns 1.
    if (!listsItself || image->size() == recorded) return 1;
    // Built again, recording the size the command gave this time.
    recorded = image->size();
    sizes.push_back(recorded);
  }
  // Reached only after every run gave a size other than the one recorded. The list shows the
  // finalized size of each run, comma separated.
  std::string seen;
  for (uint64_t size : sizes) seen += (seen.empty() ? "" : ", ") + std::to_string(size);
  *error = described(command, temporary) +
           " gives the uninstaller a different size on every run (" + seen +
           " bytes), so its own file list cannot record the size it will have";
  return 0;
}

// Works on the file through identifyFile before and after the command, since the setup stays on
// disk and is not held in memory.
int finalizeSetup(const std::string& command, const std::string& path, std::string* error) {
  PayloadIdentity before;
  const std::string unreadable = identifyFile(path, &before);
  if (!unreadable.empty()) {
    *error = "the setup just written cannot be read back: " + unreadable;
    return 0;
  }
  if (!runFinalizeCommand(command, path, error)) return 0;
  PayloadIdentity after;
  const std::string problem = identifyFile(path, &after);
  return checkPayloadKept(command, path, problem, before, after, error);
}
