// What a reader or packer printed, caught for a test: its exit code and both
// streams. Test-only; it never touches a file other than its own temporary
// streams.
#pragma once
#include <cstdio>
#include <string>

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
