// Reading and checking what the product's packager writes by hand: the
// description and the file list.
#include <cctype>
#include <cstddef>

#include "common/product_text.h"
#include "common/fixed_names.h"
#include "common/name_fold.h"
#include "common/payload_paths.h"
#include "common/text_sizes.h"
#include "tools/payload_builder.h"

namespace {

std::string where(const std::string& name, int line) {
  return name + ":" + std::to_string(line) + ": ";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits text into lines without their line ends.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void skipBlanks(std::string_view line, size_t* at) {
  while (*at < line.size() && isBlank(line[*at])) ++*at;
}

// Reads one token at *at: a quoted text with escapes, or a run of non-blank
// characters. Returns 0 with a reason in *why when the quoting is broken.
int readToken(std::string_view line, size_t* at, std::string* token, const char** why) {
  token->clear();
  if (line[*at] != '"') {
    while (*at < line.size() && !isBlank(line[*at])) token->push_back(line[(*at)++]);
    return 1;
  }
  ++*at;
  while (*at < line.size()) {
    char c = line[(*at)++];
    if (c == '"') return 1;
    if (c != '\\') {
      token->push_back(c);
      continue;
    }
    if (*at >= line.size()) break;
    switch (line[(*at)++]) {
      case '"': token->push_back('"'); break;
      case '\\': token->push_back('\\'); break;
      case 'r': token->push_back('\r'); break;
      case 'n': token->push_back('\n'); break;
      default: *why = "unknown escape (only \\\" \\\\ \\r \\n are allowed)"; return 0;
    }
  }
  *why = "quoted text is not closed";
  return 0;
}

bool isCommentOrEmpty(std::string_view line) {
  size_t at = 0;
  skipBlanks(line, &at);
  return at == line.size() || line[at] == '#';
}

enum FieldKind { kText, kFlag };

struct FieldSlot {
  const char* name;
  FieldKind kind;
  std::string ProductDescription::*text;
  int32_t ProductDescription::*flag;
  bool optional = false;  // may be left out; given, it may not be empty
};

// In record order, so the messages about missing fields come in that order.
const FieldSlot kFields[] = {
    {"groupName", kText, &ProductDescription::groupName, nullptr},
    {"displayName", kText, &ProductDescription::displayName, nullptr},
    {"settingsFileName", kText, &ProductDescription::settingsFileName, nullptr},
    {"offerStartup", kFlag, nullptr, &ProductDescription::offerStartup},
    {"startupQuestion", kText, &ProductDescription::startupQuestion, nullptr},
    {"mainProgram", kText, &ProductDescription::mainProgram, nullptr},
    {"startupArguments", kText, &ProductDescription::startupArguments, nullptr},
    {"askUserToClose", kFlag, nullptr, &ProductDescription::askUserToClose},
    {"startupMinimized", kFlag, nullptr, &ProductDescription::startupMinimized},
    {"displayVersion", kText, &ProductDescription::displayVersion, nullptr, true},
    {"publisher", kText, &ProductDescription::publisher, nullptr, true},
};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];

// Flags are 0 or 1 and nothing else: any other number would only be
// another way to write one of the two.
int parseFlag(const std::string& token, int32_t* value) {
  if (token != "0" && token != "1") return 0;
  *value = token[0] - '0';
  return 1;
}

// The texts are taken byte for byte in the installer's ANSI code page, so a
// file that announces another encoding is refused rather than misread.
const char* byteOrderMarkProblem(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return "the file starts with a UTF-8 byte-order mark; save it without one (its texts are "
           "taken byte for byte in the installer's ANSI code page)";
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")
    return "the file is UTF-16; save it as 8-bit text in the installer's ANSI code page";
  return nullptr;
}

// Field numbers in kFields, for the checks that name them.
enum FieldIndex {
  kGroupName,
  kDisplayName,
  kSettingsFileName,
  kOfferStartup,
  kStartupQuestion,
  kMainProgram,
  kStartupArguments,
  kAskUserToClose,
  kStartupMinimized,
  kDisplayVersion,
  kPublisher
};

// A text as a message shows it: control characters escaped, long ones cut.
std::string shown(std::string_view text) {
  constexpr size_t kShown = 60;
  std::string out;
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if (u < 32 || u == 127) {
      const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    } else {
      out.push_back(text[i]);
    }
  }
  if (text.size() > kShown) out += "...";
  return out;
}

// What a parsed description must also satisfy: texts that setup.exe places
// unquoted in Program Manager commands, names that become files and
// folders, and lengths that fit every buffer they are formatted into.
int checkDescription(const ProductDescription& d, const std::string& name, const int* lineOf,
                     std::string* error) {
  auto refuse = [&](int field, const std::string& why) {
    *error = where(name, lineOf[field]) + "field " + kFields[field].name + " \"" +
             shown(d.*kFields[field].text) + "\": " + why;
    return 0;
  };
  const int commandTexts[] = {kGroupName, kDisplayName, kStartupArguments};
  for (int field : commandTexts) {
    const std::string& text = d.*kFields[field].text;
    // Arguments may be empty; the names may not.
    if (field == kStartupArguments && text.empty()) continue;
    if (const char* why = commandTextProblem(text)) return refuse(field, why);
  }
  if (const char* why = windowsNameProblem(d.groupName))
    return refuse(kGroupName,
                  std::string("the group name is also the default folder's name, and ") + why);
  if (const char* why = groupNameProblem(d.groupName)) return refuse(kGroupName, why);
  if (const char* why = windowsNameProblem(d.settingsFileName))
    return refuse(
        kSettingsFileName,
        std::string("the settings file must be a bare file name in the Windows directory, and ") +
            why);
  const std::string programProblem = payloadPathProblem(d.mainProgram);
  if (!programProblem.empty()) return refuse(kMainProgram, programProblem);
  // Optional: only what was given is checked.
  for (int field : {kDisplayVersion, kPublisher}) {
    if (lineOf[field] == 0) continue;
    if (const char* why = listedTextProblem(d.*kFields[field].text)) return refuse(field, why);
  }
  if (d.offerStartup != 0 && d.startupQuestion.empty())
    return refuse(kStartupQuestion,
                  "the Startup question is asked (offerStartup = 1) and must not be empty");

  // Lengths: each place a text goes, with the longest installation folder.
  struct Part {
    int field;
    unsigned char ProductTextUse::*count;
  } const parts[] = {
      {kGroupName, &ProductTextUse::groupName},
      {kDisplayName, &ProductTextUse::displayName},
      {kStartupQuestion, &ProductTextUse::startupQuestion},
      {kMainProgram, &ProductTextUse::mainProgram},
      {kStartupArguments, &ProductTextUse::startupArguments},
  };
  for (const ProductTextUse& use : kProductTextUses) {
    size_t need = use.fixed;
    int firstLine = 0;
    std::string fields;
    for (const Part& part : parts) {
      const unsigned count = use.*part.count;
      if (count == 0) continue;
      need += count * (d.*kFields[part.field].text).size();
      if (firstLine == 0 || lineOf[part.field] < firstLine) firstLine = lineOf[part.field];
      fields += (fields.empty() ? "" : " + ") + std::string(kFields[part.field].name);
    }
    if (need < use.buffer) continue;
    *error = where(name, firstLine) + "too long for " + use.what + ": with " + fields +
             " it needs " + std::to_string(need + 1) + " bytes (with its NUL) of a buffer of " +
             std::to_string(use.buffer);
    if (use.countsFolder)
      *error += ", counting an installation folder of " + std::to_string(kLongestInstallFolder) +
                " characters";
    return 0;
  }
  return 1;
}

// Two names that Windows takes for the same file (ASCII case folded).
std::string foldedName(std::string_view path) {
  std::string folded;
  for (char c : path) folded.push_back(foldPathChar(c));
  return folded;
}

}  // namespace

int parseDescription(std::string_view text, const std::string& name, ProductDescription* out,
                     std::string* error) {
  int seenOnLine[kFieldCount] = {};
  if (const char* why = byteOrderMarkProblem(text)) {
    *error = where(name, 1) + why;
    return 0;
  }
  std::vector<std::string_view> lines = splitLines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const int lineNo = static_cast<int>(n) + 1;
    std::string_view line = lines[n];
    if (isCommentOrEmpty(line)) continue;
    size_t at = 0;
    skipBlanks(line, &at);
    size_t keyStart = at;
    while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])))) ++at;
    std::string key(line.substr(keyStart, at - keyStart));
    skipBlanks(line, &at);
    if (key.empty() || at >= line.size() || line[at] != '=') {
      *error = where(name, lineNo) + "expected \"field = value\"";
      return 0;
    }
    ++at;
    skipBlanks(line, &at);
    int field = -1;
    for (int f = 0; f < kFieldCount; ++f)
      if (key == kFields[f].name) field = f;
    if (field < 0) {
      *error = where(name, lineNo) + "unknown field \"" + key + "\"";
      return 0;
    }
    if (seenOnLine[field] != 0) {
      *error = where(name, lineNo) + "field " + key + " given again (first on line " +
               std::to_string(seenOnLine[field]) + ")";
      return 0;
    }
    if (at >= line.size()) {
      *error = where(name, lineNo) + "field " + key + " has no value";
      return 0;
    }
    const FieldSlot& slot = kFields[field];
    if (slot.kind == kText && line[at] != '"') {
      *error = where(name, lineNo) + "field " + key + " needs a text in double quotes";
      return 0;
    }
    std::string value;
    const char* why = nullptr;
    if (!readToken(line, &at, &value, &why)) {
      *error = where(name, lineNo) + "field " + key + ": " + why;
      return 0;
    }
    skipBlanks(line, &at);
    if (at != line.size()) {
      *error = where(name, lineNo) + "unexpected text after the value of " + key;
      return 0;
    }
    if (slot.kind == kText) {
      if (value.find('\0') != std::string::npos) {
        *error = where(name, lineNo) + "field " + key + " contains a NUL character";
        return 0;
      }
      out->*slot.text = value;
    } else if (!parseFlag(value, &(out->*slot.flag))) {
      *error = where(name, lineNo) + "field " + key + " is a flag and must be 0 or 1, not \"" +
               shown(value) + "\"";
      return 0;
    }
    seenOnLine[field] = lineNo;
  }
  for (int f = 0; f < kFieldCount; ++f) {
    if (seenOnLine[f] == 0 && !kFields[f].optional) {
      *error = name + ": field " + kFields[f].name + " is missing";
      return 0;
    }
  }
  return checkDescription(*out, name, seenOnLine, error);
}

std::string payloadPathProblem(std::string_view path) {
  const PayloadPathCheck check = checkPayloadPath(path);
  const std::string_view part =
      path.substr(check.componentStart < path.size() ? check.componentStart : path.size(),
                  check.componentLength);
  switch (check.fault) {
    case kPathSound: return std::string();
    case kPathEmpty: return "the payload path is empty";
    case kPathTooLong: return "the payload path is 1024 characters or longer";
    case kPathDrive: return "the payload path has a drive prefix";
    case kPathLeadingSeparator: return "the payload path starts with a separator";
    case kPathBackslash: return "the payload path uses \"\\\" as a separator (use \"/\")";
    case kPathForbiddenCharacter:
      return "the payload path has a character that Windows does not allow in names";
    case kPathNotAscii:
      return "the payload path has a byte above 127: setup.exe writes names through the ANSI API, "
             "so such a name depends on the end user's code page (use ASCII names)";
    case kPathEmptyComponent: return "the payload path has an empty component";
    case kPathDotComponent: return "the payload path has a \".\" component";
    case kPathDotDotComponent: return "the payload path has a \"..\" component";
    case kPathBadComponent:
      return "its component \"" + shown(part) +
             "\" cannot be created on Windows: " + check.nameProblem;
    case kPathNoRoomForSideName:
      return "its file name \"" + shown(part) + "\" is longer than " +
             std::to_string(kLongestWindowsName - kSideSuffixLength) +
             " characters: an earlier file of that name waits under a name " +
             std::to_string(kSideSuffixLength) +
             " characters longer while it is replaced, and that name must stay within Windows' " +
             std::to_string(kLongestWindowsName) + " characters";
    case kPathJournalName:
      return std::string("setup.exe keeps its journal under the name \"") + kJournalFileName +
             "\" at the top of the installation folder";
  }
  return "the payload path is refused";
}

int parseFileList(std::string_view text, const std::string& name, const std::string& baseDir,
                  std::vector<ListEntry>* out, std::string* error) {
  out->clear();
  if (const char* why = byteOrderMarkProblem(text)) {
    *error = where(name, 1) + why;
    return 0;
  }
  std::vector<std::string_view> lines = splitLines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const int lineNo = static_cast<int>(n) + 1;
    std::string_view line = lines[n];
    if (isCommentOrEmpty(line)) continue;
    std::string tokens[2];
    bool quoted[2] = {false, false};
    size_t at = 0;
    for (int t = 0; t < 2; ++t) {
      skipBlanks(line, &at);
      if (at < line.size()) quoted[t] = line[at] == '"';
      if (at >= line.size()) {
        *error = where(name, lineNo) + "expected \"payload-path source-path\"";
        return 0;
      }
      const char* why = nullptr;
      if (!readToken(line, &at, &tokens[t], &why)) {
        *error = where(name, lineNo) + why;
        return 0;
      }
    }
    skipBlanks(line, &at);
    if (at != line.size()) {
      *error = where(name, lineNo) + "unexpected text after the source path";
      return 0;
    }
    ListEntry entry;
    entry.payloadPath = tokens[0];
    entry.line = lineNo;
    const std::string problem = payloadPathProblem(entry.payloadPath);
    if (!problem.empty()) {
      *error = where(name, lineNo) + "\"" + shown(entry.payloadPath) + "\": " + problem;
      return 0;
    }
    if (tokens[1].empty()) {
      *error = where(name, lineNo) + "the source path is empty";
      return 0;
    }
    // Quoted, the same word is a file of that name.
    if (!quoted[1] && tokens[1] == kBuiltUninstallerSource) {
      for (const ListEntry& earlier : *out) {
        if (earlier.builtUninstaller) {
          *error = where(name, lineNo) + kBuiltUninstallerSource + " given again (first on line " +
                   std::to_string(earlier.line) + ")";
          return 0;
        }
      }
      entry.builtUninstaller = true;
    } else {
      entry.sourcePath =
          (tokens[1][0] == '/' || baseDir.empty()) ? tokens[1] : baseDir + "/" + tokens[1];
    }

    out->push_back(entry);
  }
  // The paths as a set, by the rule the readers of a setup.exe apply too.
  std::vector<const char*> paths;
  for (const ListEntry& entry : *out) paths.push_back(entry.payloadPath.c_str());
  std::vector<uint32_t> order(paths.size());
  const PayloadPathSetCheck clash =
      checkPayloadPathSet(paths.data(), static_cast<uint32_t>(paths.size()), order.data());
  if (clash.clash == kNoPathClash) return 1;
  const ListEntry& later = (*out)[clash.later];
  const std::string earlierLine = std::to_string((*out)[clash.earlier].line);
  *error = where(name, later.line) + "\"" + later.payloadPath + "\" ";
  switch (clash.clash) {
    case kPathSameFile: *error += "names the same file on Windows as line " + earlierLine; break;
    case kPathBelowAFile:
      *error += "needs a folder where line " + earlierLine + " puts a file";
      break;
    default: *error += "is a folder of the payload path on line " + earlierLine; break;
  }
  return 0;
}

int checkProductFiles(const ProductDescription& product, const std::vector<ListEntry>& files,
                      const std::string& listName, std::string* error) {
  const char* const wanted[] = {product.mainProgram.c_str(), kUninstallerFileName};
  const char* const role[] = {"the main program", "the uninstaller"};
  for (int w = 0; w < 2; ++w) {
    const std::string folded = foldedName(wanted[w]);
    bool found = false;
    for (const ListEntry& entry : files)
      if (foldedName(entry.payloadPath) == folded) found = true;
    if (!found) {
      *error = listName + ": " + role[w] + " \"" + wanted[w] + "\" is not among the payload files";
      return 0;
    }
  }
  return 1;
}
