// mksetup's outputs as owned temporary files: created beside their final
// names, renamed at the end of a good run, removed on every other path,
// an interrupt included.
#include "tools/pending_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The temporary names the interrupt handler removes. It may only call what
// is async-signal-safe, so the names sit in fixed buffers, and a slot counts
// only once its name is complete.
constexpr int kSlots = 8;
char gNames[kSlots][4096];
volatile sig_atomic_t gUsed[kSlots];

const int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i] != 0) unlink(gNames[i]);
  }
  _exit(128 + signal);
}

// Holds the three signals off while a file is made and entered in the
// table, so that none can come between the two and leave the file behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kSignals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

}  // namespace

PendingOutput::~PendingOutput() { discard(); }

int PendingOutput::create(const std::string& finalName, mode_t mode, std::string* error) {
  if (!temporary_.empty()) {
    *error = "mksetup: \"" + temporary_ + "\" is already pending for \"" + final_ + "\"";
    return 0;
  }
  const std::string name = finalName + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
  if (name.size() >= sizeof gNames[0]) {
    *error = "mksetup: the output name \"" + finalName + "\" is too long";
    return 0;
  }
  int slot = 0;
  while (slot < kSlots && gUsed[slot] != 0) ++slot;
  if (slot == kSlots) {
    *error = "mksetup: too many outputs at once for \"" + finalName + "\"";
    return 0;
  }
  int fd;
  {
    SignalsHeld held;
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      *error = "mksetup: cannot create \"" + name + "\": " + std::strerror(errno);
      return 0;
    }
    std::memcpy(gNames[slot], name.c_str(), name.size() + 1);
    gUsed[slot] = 1;
  }
  slot_ = slot;
  final_ = finalName;
  temporary_ = name;
  stream_ = fdopen(fd, "w+b");
  if (stream_ == nullptr) {
    *error = "mksetup: cannot open \"" + name + "\": " + std::strerror(errno);
    ::close(fd);
    discard();
    return 0;
  }
  return 1;
}

int PendingOutput::close(std::string* error) {
  if (stream_ == nullptr) {
    *error = "mksetup: \"" + final_ + "\" is not open";
    return 0;
  }
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (closed != 0) {
    *error = "mksetup: cannot write \"" + temporary_ + "\": " + std::strerror(errno);
    return 0;
  }
  return 1;
}

int PendingOutput::commit(std::string* error) {
  if (temporary_.empty()) {
    *error = "mksetup: nothing written for \"" + final_ + "\"";
    return 0;
  }
  if (stream_ != nullptr && !close(error)) return 0;
  if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
    *error = "mksetup: cannot rename to \"" + final_ + "\": " + std::strerror(errno);
    return 0;
  }
  gUsed[slot_] = 0;
  slot_ = -1;
  temporary_.clear();
  return 1;
}

void PendingOutput::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  gUsed[slot_] = 0;
  slot_ = -1;
  temporary_.clear();
}

int commitOutputs(PendingOutput* const* outputs, size_t count, std::string* error) {
  for (size_t i = 0; i < count; ++i) {
    if (outputs[i]->temporaryName().empty()) continue;
    struct stat status;
    const std::string& final = outputs[i]->finalName();
    if (stat(final.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      *error = "mksetup: cannot write \"" + final + "\": a folder stands there";
      return 0;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (outputs[i]->temporaryName().empty()) continue;
    if (!outputs[i]->commit(error)) return 0;
  }
  return 1;
}

InterruptCleanup::InterruptCleanup() {
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

InterruptCleanup::~InterruptCleanup() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}
