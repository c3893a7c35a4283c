// Journal files made by hand, as setup writes them or as a damaged disk or
// another program might leave them: the tests' one copy of the format.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

inline const std::string kJournalHeaderLine = "~qxsetup journal 1\n";

// One line: the checksum (FNV-1a, eight lowercase hex digits) of body, a
// blank, body and a newline.
inline std::string journalLine(const std::string& body) {
  uint32_t sum = 2166136261u;
  for (unsigned char c : body) {
    sum ^= c;
    sum *= 16777619u;
  }
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(sum));
  return std::string(digits) + " " + body + "\n";
}
