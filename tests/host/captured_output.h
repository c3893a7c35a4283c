// What a reader or packer printed, caught for a test: its exit code and both
// streams. Test-only; it never touches a file other than its own temporary
// streams.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tools/mksetup.h"

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Everything written to f, which is then closed.
inline std::string readBack(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  std::fclose(f);
  return text;
}

// Runs run(out, err) with two temporary streams and returns what it said.
template <typename F>
Outcome capture(F run) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int code = run(out, err);
  return Outcome{code, readBack(out), readBack(err)};
}

// mksetup run in this process with args (the program name is added), and
// what it said.
inline Outcome runMksetupCaught(std::vector<std::string> args) {
  args.insert(args.begin(), "mksetup");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return capture([&](FILE* out, FILE* err) {
    return runMksetup(static_cast<int>(args.size()), argv.data(), out, err);
  });
}
