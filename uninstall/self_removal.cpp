// Starting the cleanup copy and, in the copy, deleting the original once it
// has ended. The copy deletes only a file that is byte for byte itself, so its
// command line, which anyone can write, cannot make it delete anything else.
#include "uninstall/self_removal.h"

#include <cstdlib>
#include <cstring>

#include "common/bounded_text.h"
#include "common/full_path_text.h"
#include "common/text_sizes.h"

namespace {

constexpr DWORD kRemovalPollMs = 50;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  HANDLE handle_;
};

HANDLE openForReading(const char* path) {
  // Delete sharing: the running copy's own file is held open delete-on-close.
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool sameBytes(HANDLE a, HANDLE b) {
  DWORD sizeHigh[2] = {0, 0};
  const DWORD sizeA = GetFileSize(a, &sizeHigh[0]);
  const DWORD sizeB = GetFileSize(b, &sizeHigh[1]);
  if (sizeA == INVALID_FILE_SIZE || sizeA != sizeB || sizeHigh[0] != sizeHigh[1]) return false;
  static char bufferA[65536];
  static char bufferB[65536];
  while (true) {
    DWORD gotA = 0;
    DWORD gotB = 0;
    if (!ReadFile(a, bufferA, sizeof bufferA, &gotA, nullptr) ||
        !ReadFile(b, bufferB, sizeof bufferB, &gotB, nullptr) || gotA != gotB) {
      return false;
    }
    if (gotA == 0) return true;
    if (std::memcmp(bufferA, bufferB, gotA) != 0) return false;
  }
}

}  // namespace

int startCleanupCopy(const char* selfPath) {
  char tempFolder[kPathBufferSize];
  const DWORD tempLength = GetTempPathA(sizeof tempFolder, tempFolder);
  if (tempLength == 0 || tempLength >= sizeof tempFolder) return 0;
  const DWORD self = GetCurrentProcessId();
  char copy[kPathBufferSize];
  bool copied = false;
  // A name of this process's own, and never over a file that is there.
  for (int attempt = 1; attempt <= 99 && !copied; ++attempt) {
    if (!formatText(copy, sizeof copy, "%sremove-%lu-%d.exe", tempFolder,
                    static_cast<unsigned long>(self), attempt)) {
      return 0;
    }
    copied = CopyFileA(selfPath, copy, TRUE) != 0;
  }
  if (!copied) return 0;
  // Filled field by field: from an initialiser, this compiler keeps a copy
  // of the structure as initialised data, a section of its own in the
  // engine (engine_sections.ld has none).
  SECURITY_ATTRIBUTES inherited;
  inherited.nLength = sizeof inherited;
  inherited.lpSecurityDescriptor = nullptr;
  inherited.bInheritHandle = TRUE;
  // Held by this process and, inherited, by the copy: the system deletes the
  // copy's file when the last of them ends, with no reboot and no script.
  Handle deleteOnClose(CreateFileA(copy, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   &inherited, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!deleteOnClose.valid()) {
    DeleteFileA(copy);
    return 0;
  }
  // Static: the engine has no stack probes, so no frame may reach a page.
  static char commandLine[kPathBufferSize * 2 + 64];
  if (!formatText(commandLine, sizeof commandLine, "\"%s\" %s %lu \"%s\"", copy,
                  kRemoveOriginalOption, static_cast<unsigned long>(self), selfPath)) {
    return 0;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The temporary folder as its current directory: a process working in the
  // installation folder would keep that folder from being removed.
  if (!CreateProcessA(copy, commandLine, nullptr, nullptr, TRUE, 0, nullptr, tempFolder, &startup,
                      &process)) {
    return 0;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // This process's copy of the handle ends with it.
  deleteOnClose.release();
  return 1;
}

int parseCleanupArguments(int argc, char** argv, DWORD* processId, const char** originalPath) {
  if (argc != 4 || std::strcmp(argv[1], kRemoveOriginalOption) != 0) return 0;
  const char* digits = argv[2];
  const size_t digitCount = std::strlen(digits);
  if (digitCount == 0 || digitCount > 10) return 0;
  unsigned long long id = 0;
  for (const char* c = digits; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    id = id * 10 + static_cast<unsigned>(*c - '0');
  }
  if (id == 0 || id > 0xFFFFFFFFull) return 0;
  const char* path = argv[3];
  if (std::strlen(path) >= kPathBufferSize || !isFullPath(path)) return 0;
  *processId = static_cast<DWORD>(id);
  *originalPath = path;
  return 1;
}

void waitForProcessEnd(DWORD processId, DWORD timeoutMs) {
  Handle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (process.valid()) WaitForSingleObject(process.get(), timeoutMs);
}

int deleteIfSameProgram(const char* original, const char* ownPath, DWORD timeoutMs) {
  {
    Handle theirs(openForReading(original));
    Handle ours(openForReading(ownPath));
    if (!theirs.valid() || !ours.valid() || !sameBytes(theirs.get(), ours.get())) return 0;
  }
  const DWORD start = GetTickCount();
  while (true) {
    if (DeleteFileA(original)) return 1;
    if (GetFileAttributesA(original) == INVALID_FILE_ATTRIBUTES) return 0;
    // The original's image may stay mapped for a moment after it ended.
    if (GetTickCount() - start >= timeoutMs) return 0;
    Sleep(kRemovalPollMs);
  }
}
