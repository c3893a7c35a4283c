// setup.exe's switches, read from the raw command line without Win32. A
// line it does not wholly understand is refused, never guessed at.
#include "driver/command_line.h"

#include <cstring>

#include "common/bounded_text.h"

const char kSetupUsage[] =
    "Usage: setup [/S [/STARTUP] [/D=folder]] | [/?]\r\n\r\n"
    "No arguments: setup asks where to install and what to do.\r\n\r\n"
    "/S\tsilent: no window; the exit code is the result\r\n"
    "/STARTUP\twith /S: add the product to the Startup group too\r\n"
    "/D=folder\twith /S: install into folder (last; blanks allowed, no quotes)\r\n"
    "/?\tthis text\r\n\r\n"
    "Exit codes of /S: 0 installed, 1 cannot create a file or folder, 2 a file not written "
    "whole (disk full), 3 out of memory, 5 setup damaged, 6 folder unusable, 7 arguments "
    "refused.";

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One argument of the line: [start, start + length).
struct Token {
  const char* start;
  size_t length;
};

bool tokenIs(const Token& token, const char* word) {
  const size_t length = std::strlen(word);
  return token.length == length && std::memcmp(token.start, word, length) == 0;
}

// The argument that starts at text (no blank there), up to the next blank.
Token tokenAt(const char* text) {
  size_t length = 0;
  while (text[length] != '\0' && !isBlank(text[length])) ++length;
  return Token{text, length};
}

// Past the program's own name: a blank ends it only outside double quotes,
// as the C runtime reads it, so "C:\Program Files\setup.exe" is one name.
const char* skipProgramName(const char* line) {
  bool quoted = false;
  while (*line != '\0' && (quoted || !isBlank(*line))) {
    if (*line == '"') quoted = !quoted;
    ++line;
  }
  return line;
}

// Records the first problem only; the rest of the line is still looked
// through for /S.
void refuse(SetupCommandLine* out, const char* what, const Token& token) {
  if (out->problem[0] != '\0') return;
  const int length = token.length > 200 ? 200 : static_cast<int>(token.length);
  if (token.length > 200 ||
      !formatText(out->problem, sizeof out->problem, "%s: %.*s", what, length, token.start)) {
    copyText(out->problem, sizeof out->problem, what);
  }
}

void refuseLine(SetupCommandLine* out, const char* what) {
  if (out->problem[0] == '\0') copyText(out->problem, sizeof out->problem, what);
}

}  // namespace

int parseSetupCommandLine(const char* commandLine, SetupCommandLine* out) {
  std::memset(out, 0, sizeof *out);
  if (commandLine == nullptr) return 1;
  const char* at = skipProgramName(commandLine);
  int arguments = 0;
  bool sawFolder = false;
  while (true) {
    while (isBlank(*at)) ++at;
    if (*at == '\0') break;
    ++arguments;
    // A whole argument in double quotes is that argument, as the C runtime
    // and the tools that quote every argument with blanks write it.
    const bool quoted = *at == '"';
    Token token = tokenAt(at);
    const char* next = at + token.length;
    if (quoted) {
      const char* close = std::strchr(at + 1, '"');
      if (close == nullptr || (close[1] != '\0' && !isBlank(close[1]))) {
        refuse(out, "quotes go around a whole argument", token);
        at = next;
        continue;
      }
      token = Token{at + 1, static_cast<size_t>(close - at - 1)};
      next = close + 1;
    }
    if (token.length > 3 && std::memcmp(token.start, "/D=", 3) == 0) {
      // The rest of the line, blanks and all, as NSIS takes it.
      const char* folder = token.start + 3;
      size_t length = quoted ? token.length - 3 : std::strlen(folder);
      while (length > 0 && isBlank(folder[length - 1])) --length;
      sawFolder = true;
      const char* after = quoted ? next : folder + length;
      while (isBlank(*after)) ++after;
      if (*after != '\0') {
        refuseLine(out, "/D= must be the last argument");
      } else if (std::memchr(folder, '"', length) != nullptr) {
        refuseLine(out, "the folder after /D= must not hold quotes, even with blanks in it");
      } else if (length >= sizeof out->folder) {
        refuseLine(out, "the folder after /D= is too long");
      } else {
        std::memcpy(out->folder, folder, length);
        out->folder[length] = '\0';
      }
      break;
    }
    if (tokenIs(token, "/S")) {
      if (out->silent) refuse(out, "an argument is given twice", token);
      out->silent = true;
      out->silentRequested = true;
    } else if (tokenIs(token, "/STARTUP")) {
      if (out->addStartup) refuse(out, "an argument is given twice", token);
      out->addStartup = true;
    } else if (tokenIs(token, "/?")) {
      if (out->usage) refuse(out, "an argument is given twice", token);
      out->usage = true;
    } else if (token.length >= 3 && std::memcmp(token.start, "/D=", 3) == 0) {
      refuse(out, "no folder follows /D=", token);
    } else {
      refuse(out, "unknown argument", token);
    }
    at = next;
  }
  if (out->usage && arguments > 1) refuseLine(out, "/? stands alone");
  if (!out->silent && sawFolder) refuseLine(out, "/D= needs /S");
  if (!out->silent && out->addStartup) refuseLine(out, "/STARTUP needs /S");
  if (out->problem[0] == '\0') return 1;
  // A refused line installs nothing; only silentRequested is left to tell
  // how the refusal may be shown.
  const bool silentRequested = out->silentRequested;
  char problem[sizeof out->problem];
  std::memcpy(problem, out->problem, sizeof problem);
  std::memset(out, 0, sizeof *out);
  out->silentRequested = silentRequested;
  std::memcpy(out->problem, problem, sizeof problem);
  return 0;
}

int formatRefusedArguments(char* buf, size_t size, const char* problem) {
  return formatText(buf, size, "Setup cannot run with these arguments: %s.\r\n\r\n%s", problem,
                    kSetupUsage);
}
