// The wording of mksetup's refusals: many at once, each naming what to fix.
#include "tools/input_problems.h"

namespace {

// Two uppercase hex digits, high nibble first: 9 becomes "09" and 200 becomes "C8".
void appendHex(std::string* out, unsigned char u) {
  const char hex[] = "0123456789ABCDEF";
  out->push_back(hex[u >> 4]);
  out->push_back(hex[u & 15]);
}

// Printable ASCII from space to tilde. Bytes of 127 and above, UTF-8 ones included, count as not
// plain.
bool isPlain(unsigned char u) { return u >= 32 && u < 127; }

}  // namespace

std::string problemReport(const std::vector<std::string>& problems) {
  std::string report;
  for (size_t i = 0; i < problems.size() && i < kShownProblems; ++i) {
    if (i > 0) report += "\n";
    report += problems[i];
  }
  // Example: 53 problems give the first 50 lines, then "and 3 more problems".
  if (problems.size() > kShownProblems)
    report += "\nand " + std::to_string(problems.size() - kShownProblems) + " more problems";
  return report;
}

std::string joinedProblems(const std::vector<std::string>& problems) {
  std::string text;
  for (size_t i = 0; i < problems.size(); ++i) text += (i > 0 ? "\n" : "") + problems[i];
  return text;
}

std::vector<std::string> problemLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A trailing "\n" adds no empty last line, while "\n\n" inside the text gives an empty line
  // between.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string shownText(std::string_view text) {
  constexpr size_t kShown = 60;
  // Cuts at 60 bytes before escaping, so the shown text can exceed 60 characters, each escaped
  // byte taking four.
  std::string out = escapedText(text.substr(0, kShown));
  if (text.size() > kShown) out += "...";
  return out;
}

std::string escapedText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    // Bytes of 128 and above pass through, so UTF-8 names stay readable. Only bytes below 32 and
    // the byte 127 are escaped.
    if (u >= 32 && u != 127) {
      out.push_back(text[i]);
      continue;
    }
    out += "\\x";
    appendHex(&out, u);
  }
  return out;
}

std::string characterAt(std::string_view text, size_t index) {
  std::string out;
  // An index past the end is reported as byte 0x00 at that position.
  const unsigned char u = index < text.size() ? static_cast<unsigned char>(text[index]) : 0;
  if (isPlain(u)) {
    out = "'";
    out.push_back(static_cast<char>(u));
    out += "'";
  } else {
    out = "byte 0x";
    appendHex(&out, u);
  }
  // Positions count from 1: index 13 is reported as position 14.
  return out + " at position " + std::to_string(index + 1);
}
