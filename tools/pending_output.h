// mksetup's outputs held as temporary files until the run succeeds, so that
// a failed or interrupted run leaves nothing behind. POSIX only: part of the
// native tools, never of an engine.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// One file mksetup writes: made under a temporary name beside its final
// name, and renamed over it only when the whole run has succeeded. Until
// then an earlier file at the final name stays as it was, and the
// temporary file goes away with the object (and on SIGINT, SIGTERM or
// SIGHUP while an InterruptCleanup is in scope), so a failed or cut-short
// run leaves nothing behind.
class PendingOutput {
 public:
  // Executable, as a linker leaves a program (the umask still applies).
  static constexpr mode_t kProgram = 0777;
  static constexpr mode_t kText = 0666;

  PendingOutput() = default;
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Creates "<finalName>.<pid>.tmp", which must not exist yet (so that it is
  // never someone else's file), with mode, and opens it for reading and
  // writing. Returns 1, or 0 with a message naming the file in *error (also
  // when this object already holds a file, or more outputs are pending than
  // the interrupt handler can hold).
  int create(const std::string& finalName, mode_t mode, std::string* error);

  // The open stream; nullptr before create and after close.
  FILE* stream() const { return stream_; }
  const std::string& temporaryName() const { return temporary_; }
  const std::string& finalName() const { return final_; }

  // Closes the stream, checking that every byte reached the file; the
  // temporary file stays until commit or destruction, so that a command
  // can work on it by name. Returns 1, or 0 with *error (also when nothing
  // is open).
  int close(std::string* error);

  // Renames the temporary file over the final name (closing it first if it
  // is still open); from then on the file is no longer this object's to
  // remove. Returns 1, or 0 with *error, the temporary file then still
  // owned.
  int commit(std::string* error);

 private:
  void discard();

  FILE* stream_ = nullptr;
  std::string final_, temporary_;
  int slot_ = -1;  // in the interrupt handler's table; -1 for none
};

// Commits every output that holds a file, all or none as far as can be
// known beforehand: a folder made at a final name since the outputs were
// checked is the one failure a rename has in practice, so that is looked
// for before the first rename. Returns 1, or 0 with *error.
int commitOutputs(PendingOutput* const* outputs, size_t count, std::string* error);

// While one is in scope, SIGINT, SIGTERM and SIGHUP remove the temporary
// file of every PendingOutput and end the process with 128 + the signal;
// the handlers before it are put back when it goes.
class InterruptCleanup {
 public:
  InterruptCleanup();
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

 private:
  struct sigaction previous_[3];
};
