#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/pe_append.h"

// What both payload writers (zlib chunks, one LZMA stream) write through.

// Writes that remember the first failure, so a run checks once at the end
// of each step and still names the output.
class PackOutput {
 public:
  PackOutput(FILE* file, const std::string& name) : file_(file), name_(name) {}
  bool write(const void* data, size_t size) {
    if (failed_) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) fail(errno);
    return !failed_;
  }
  bool zeros(uint64_t count) {
    static const unsigned char kZeros[4096] = {};
    while (count > 0 && !failed_) {
      const size_t step = count < sizeof kZeros ? static_cast<size_t>(count) : sizeof kZeros;
      write(kZeros, step);
      count -= step;
    }
    return !failed_;
  }
  bool seek(uint64_t offset) {
    if (!failed_ && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) fail(errno);
    return !failed_;
  }
  bool flush() {
    if (!failed_ && std::fflush(file_) != 0) fail(errno);
    return !failed_;
  }
  // Reads back size bytes written earlier at offset, leaving the position
  // where the writes go on.
  bool readBack(uint64_t offset, void* data, size_t size) {
    if (!flush()) return false;
    const ssize_t got = pread(fileno(file_), data, size, static_cast<off_t>(offset));
    if (got < 0 || static_cast<size_t>(got) != size) fail(got < 0 ? errno : EIO);
    return !failed_;
  }
  std::string problem() const {
    return "cannot write \"" + name_ + "\": " + (error_ != 0 ? std::strerror(error_) : "error");
  }

 private:
  void fail(int error) {
    failed_ = true;
    error_ = error;
  }
  FILE* file_;
  const std::string& name_;
  bool failed_ = false;
  int error_ = 0;
};

// Engine headers for contentSize bytes of section, with the checksum of the
// whole file: contentSum holds the section's bytes already.
void finishPackHeaders(const PeAppendPlan& plan, uint32_t contentSize, PeChecksum contentSum,
                       std::vector<unsigned char>* engine);
