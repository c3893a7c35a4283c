// Reading and checking what the product's packager writes by hand: the
// description and the file list.
#include <cctype>
#include <cstddef>
#include <cstring>
#include <map>

#include "common/fixed_names.h"
#include "common/name_fold.h"
#include "common/payload_paths.h"
#include "common/product_formats.h"
#include "common/product_record.h"
#include "common/product_text.h"
#include "common/text_sizes.h"
#include "tools/input_problems.h"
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

// Where the parser puts each field of the record (common/product_fields.def);
// null for the field the packer sets itself.
struct FieldSlot {
  std::string ProductDescription::*text;
  int32_t ProductDescription::*flag;
};

#define PRODUCT_SLOT_Text(name) {&ProductDescription::name, nullptr},
#define PRODUCT_SLOT_Flag(name) {nullptr, &ProductDescription::name},
#define PRODUCT_SLOT_Required(kind, name) PRODUCT_SLOT_##kind(name)
#define PRODUCT_SLOT_Optional(kind, name) PRODUCT_SLOT_##kind(name)
#define PRODUCT_SLOT_Packer(kind, name) {nullptr, nullptr},
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) PRODUCT_SLOT_##presence(kind, name)
const FieldSlot kFields[] = {
#include "common/product_fields.def"
};
#undef PRODUCT_FIELD
#undef PRODUCT_SLOT_Text
#undef PRODUCT_SLOT_Flag
#undef PRODUCT_SLOT_Required
#undef PRODUCT_SLOT_Optional
#undef PRODUCT_SLOT_Packer
constexpr int kFieldCount = product_field::kCount;

bool isDescribed(int field) { return kProductFields[field].presence != kFieldPacker; }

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

std::string shown(std::string_view text) { return shownText(text); }

// The first character of name that Windows refuses in a name; name.size()
// when there is none.
size_t nameBreakAt(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|' || static_cast<unsigned char>(c) < 32)
      return i;
  }
  return name.size();
}

// windowsNameProblem's verdict in mksetup's words: a refused character by
// name and position.
std::string nameProblemText(std::string_view name, const char* why) {
  const size_t at = nameBreakAt(name);
  if (at < name.size())
    return "has " + characterAt(name, at) + ", which Windows does not allow in names";
  return why;
}

// A problem of the product check in mksetup's words, naming the line of
// the field concerned and what to change.
std::string problemText(const ProductConfig& record, const ProductProblem& p,
                        const std::string& name, const int* lineOf) {
  const char* key = kProductFields[p.field].key;
  const std::string text = p.kind == kProductTooLong ? "" : record.*kProductTexts[p.field];
  const std::string head =
      where(name, lineOf[p.field]) + "field " + key + " \"" + shown(text) + "\": ";
  switch (p.kind) {
    case kProductEmpty: return head + "it is empty";
    case kProductCommandBreak:
      return head + "has " + characterAt(text, p.at) +
             ", which would end a Program Manager command even in quotes (\" [ ] and control "
             "characters are refused; ( ) , are fine in names)";
    case kProductUnquotable:
      return head + "has " + characterAt(text, p.at) +
             ": the startup arguments share their Program Manager field with the program's "
             "quoted path, so they cannot be quoted and may not hold ( ) ,";
    case kProductNoFileName:
      return head + nameProblemText(text, p.why) +
             (p.field == product_field::groupName
                  ? " (the group name is also the default folder's name)"
                  : " (the settings file must be a bare file name in the Windows directory)");
    case kProductQuestionEmpty:
      return head + "the Startup question is asked (offerStartup = 1) and must not be empty";
    case kProductNotAPayloadFile: return head + "it is not among the payload files";
    case kProductTooLong: break;
    default: return head + p.why;
  }
  // Lengths: each place a text goes, with the longest installation folder,
  // told at the first line of the fields it counts.
  const ProductTextUse& use = kProductTextUses[p.at];
  const uint32_t fields = productProblemFields(p);
  size_t need = use.fixed;
  int firstLine = 0;
  std::string counted;
  for (int f = 0; f < kFieldCount; ++f) {
    if ((fields >> f & 1) == 0) continue;
    const char* part = record.*kProductTexts[f];
    const ProductFieldRule rule = kProductFields[f].rule;
    const bool quoted = use.quotesNames && (rule == kRuleGroupName || rule == kRuleName) &&
                        commandFieldNeedsQuotes(part);
    need += use.*kProductTextCounts[f] * (std::strlen(part) + (quoted ? 2 : 0));
    if (firstLine == 0 || lineOf[f] < firstLine) firstLine = lineOf[f];
    counted += (counted.empty() ? "" : " + ") + std::string(kProductFields[f].key);
  }
  std::string message = where(name, firstLine) + "too long for " + kProductTextUseNames[p.at] +
                        ": with " + counted + " it needs " + std::to_string(need + 1) +
                        " bytes (with its NUL) of a buffer of " + std::to_string(use.buffer);
  if (use.countsFolder)
    message += ", counting an installation folder of " + std::to_string(kLongestInstallFolder) +
               " characters";
  return message;
}

// What a parsed description must also satisfy: the product check that
// setup.exe and the uninstaller apply to the record (common/product_record.h),
// every problem of it, at most one a field. Fields whose value could not be
// read (lineOf 0 or usable false) are passed over, and so is every length
// that counts one of them.
void checkDescription(const ProductDescription& d, const std::string& name, const int* lineOf,
                      const bool* usable, std::vector<std::string>* problems) {
  uint32_t passOver = 0;
  for (int f = 0; f < kFieldCount; ++f) {
    if (!isDescribed(f) || lineOf[f] == 0 || !usable[f]) passOver |= 1u << f;
    // Left out, an optional text is ""; given, it may not be.
    else if (kProductFields[f].presence == kFieldOptional && (d.*kFields[f].text).empty()) {
      problems->push_back(where(name, lineOf[f]) + "field " + kProductFields[f].key +
                          " \"\": " + listedTextProblem(""));
      passOver |= 1u << f;
    }
  }
  // The main program must be a payload path; that it is one of the files is
  // checked with the list (checkProductFiles).
  const int program = product_field::mainProgram;
  const std::string programProblem = payloadPathRefusal(d.mainProgram);
  if ((passOver >> program & 1) == 0 && !programProblem.empty()) {
    problems->push_back(where(name, lineOf[program]) + "field mainProgram \"" +
                        shown(d.mainProgram) + "\": " + programProblem);
    passOver |= 1u << program;
  }
  const ProductConfig record = productRecordOf(d);
  ProductProblem problem;
  while (productRecordProblem(record, nullptr, passOver, &problem)) {
    problems->push_back(problemText(record, problem, name, lineOf));
    passOver |= productProblemFields(problem);
  }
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
  bool usable[kFieldCount] = {};
  if (const char* why = byteOrderMarkProblem(text)) {
    *error = where(name, 1) + why;
    return 0;
  }
  // Every line is read, whatever an earlier one held, so that one run names
  // every problem.
  std::vector<std::string> problems;
  std::vector<std::string_view> lines = splitLines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const int lineNo = static_cast<int>(n) + 1;
    std::string_view line = lines[n];
    if (isCommentOrEmpty(line)) continue;
    auto problem = [&](const std::string& why) { problems.push_back(where(name, lineNo) + why); };
    size_t at = 0;
    skipBlanks(line, &at);
    size_t keyStart = at;
    while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])))) ++at;
    std::string key(line.substr(keyStart, at - keyStart));
    skipBlanks(line, &at);
    if (key.empty() || at >= line.size() || line[at] != '=') {
      problem("expected \"field = value\"");
      continue;
    }
    ++at;
    skipBlanks(line, &at);
    int field = -1;
    for (int f = 0; f < kFieldCount; ++f)
      if (isDescribed(f) && key == kProductFields[f].key) field = f;
    if (field < 0) {
      problem("unknown field \"" + key + "\"");
      continue;
    }
    if (seenOnLine[field] != 0) {
      problem("field " + key + " given again (first on line " + std::to_string(seenOnLine[field]) +
              ")");
      continue;
    }
    seenOnLine[field] = lineNo;
    if (at >= line.size()) {
      problem("field " + key + " has no value");
      continue;
    }
    const FieldSlot& slot = kFields[field];
    if (slot.text != nullptr && line[at] != '"') {
      problem("field " + key + " needs a text in double quotes");
      continue;
    }
    std::string value;
    const char* why = nullptr;
    if (!readToken(line, &at, &value, &why)) {
      problem("field " + key + ": " + why);
      continue;
    }
    skipBlanks(line, &at);
    if (at != line.size()) {
      problem("unexpected text after the value of " + key);
      continue;
    }
    if (slot.text != nullptr) {
      if (value.find('\0') != std::string::npos) {
        problem("field " + key + " contains a NUL character");
        continue;
      }
      out->*slot.text = value;
    } else if (!parseFlag(value, &(out->*slot.flag))) {
      problem("field " + key + " is a flag and must be 0 or 1, not \"" + shown(value) + "\"");
      continue;
    }
    usable[field] = true;
  }
  for (int f = 0; f < kFieldCount; ++f) {
    if (seenOnLine[f] == 0 && kProductFields[f].presence == kFieldRequired)
      problems.push_back(name + ": field " + kProductFields[f].key + " is missing");
  }
  checkDescription(*out, name, seenOnLine, usable, &problems);
  if (problems.empty()) return 1;
  *error = joinedProblems(problems);
  return 0;
}

namespace {

// What exactly is wrong with path, for the author: which character, which
// component, which limit. Only for a path checkPayloadPath refuses.
std::string payloadPathDetail(std::string_view path) {
  const PayloadPathCheck check = checkPayloadPath(path);
  const std::string_view part =
      path.substr(check.componentStart < path.size() ? check.componentStart : path.size(),
                  check.componentLength);
  switch (check.fault) {
    case kPathSound: break;
    case kPathEmpty: return "the payload path is empty";
    case kPathTooLong:
      return "the payload path has " + std::to_string(path.size()) + " characters, more than " +
             std::to_string(kLongestPayloadPath) + ": installed in a folder of up to " +
             std::to_string(kAlwaysAcceptedFolder) +
             " characters, with \"\\\" between them and the " + std::to_string(kLongestSideSuffix) +
             " characters of the name an earlier file waits under while it is replaced, every "
             "full path must stay within the " +
             std::to_string(kLongestFullPath) +
             " characters that Windows' file functions take (MAX_PATH)";
    case kPathDrive: return "the payload path has a drive prefix";
    case kPathLeadingSeparator: return "the payload path starts with a separator";
    case kPathBackslash:
      return "the payload path has '\\' at position " + std::to_string(check.componentStart + 1) +
             " as a separator (use \"/\")";
    case kPathForbiddenCharacter:
      return "it has " + characterAt(path, check.componentStart) +
             ", which Windows does not allow in names";
    case kPathNotAscii:
      return "it has " + characterAt(path, check.componentStart) +
             ", above 127: setup.exe writes names through the ANSI API, so such a name depends "
             "on the end user's code page (use ASCII names)";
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

}  // namespace

std::string payloadPathRefusal(std::string_view path) {
  const char* reason = payloadPathReason(checkPayloadPath(path).fault);
  if (reason == nullptr) return std::string();
  return std::string(reason) + ": " + payloadPathDetail(path);
}

namespace {

// Every clash of the paths as a set, in the order a reader of the list meets
// them, one for each later path: the one checkPayloadPathSet reports first,
// and every other. The verdict whether there is any stays
// checkPayloadPathSet's, the rule the readers of a setup.exe apply.
void reportClashes(const std::vector<ListEntry>& entries, const std::string& name,
                   std::vector<std::string>* problems) {
  std::vector<const char*> paths;
  for (const ListEntry& entry : entries) paths.push_back(entry.payloadPath.c_str());
  std::vector<uint32_t> order(paths.size());
  const PayloadPathSetCheck first =
      checkPayloadPathSet(paths.data(), static_cast<uint32_t>(paths.size()), order.data());
  if (first.clash == kNoPathClash) return;
  std::map<std::string, size_t> files;    // folded path -> first entry
  std::map<std::string, size_t> folders;  // folded folder -> first entry beneath it
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string folded = foldedName(entries[i].payloadPath);
    std::string text;
    size_t earlier = 0;
    if (files.count(folded) != 0) {
      earlier = files[folded];
      text = "names the same file on Windows as ";
    } else if (folders.count(folded) != 0) {
      earlier = folders[folded];
      text = "is a folder of the payload path on ";
    } else {
      for (size_t slash = folded.find('/'); slash != std::string::npos;
           slash = folded.find('/', slash + 1)) {
        const auto file = files.find(folded.substr(0, slash));
        if (file == files.end()) continue;
        earlier = file->second;
        text = "needs a folder where ";
        break;
      }
    }
    if (!text.empty()) {
      const ListEntry& later = entries[i];
      const ListEntry& before = entries[earlier];
      const std::string other =
          "\"" + shown(before.payloadPath) + "\" on line " + std::to_string(before.line);
      problems->push_back(where(name, later.line) + "\"" + shown(later.payloadPath) + "\" " + text +
                          (text == "needs a folder where " ? other + " puts a file" : other));
      continue;
    }
    files.emplace(folded, i);
    for (size_t slash = folded.find('/'); slash != std::string::npos;
         slash = folded.find('/', slash + 1))
      folders.emplace(folded.substr(0, slash), i);
  }
}

// Adds the files below a folder source to out, and its refusals to
// problems. payloadFolder is the list's payload path without a trailing "/".
// source is the folder's path as the list gives it (for messages), resolved
// the folder it names.
void addFolderSource(const std::string& payloadFolder, const std::string& written,
                     const std::string& resolved, const FolderListing& listing,
                     const std::string& where, std::vector<ListEntry>* out,
                     std::vector<std::string>* problems, std::vector<std::string>* notes,
                     int line) {
  const std::string from = written + (written.back() == '/' ? "" : "/");
  const std::string source = resolved + (resolved.back() == '/' ? "" : "/");
  for (const std::string& link : listing.links)
    problems->push_back(where + "\"" + escapedText(from + link) +
                        "\" is a symbolic link; links below a folder source are not followed "
                        "(name its target in a line of its own, or copy it in)");
  for (const std::string& other : listing.others)
    problems->push_back(where + "\"" + escapedText(from + other) +
                        "\" is neither a regular file nor a folder");
  for (const std::string& unreadable : listing.unreadable)
    problems->push_back(where + "cannot read the folder \"" + escapedText(from) +
                        "\": " + unreadable);
  if (listing.files.empty() && listing.links.empty() && listing.others.empty() &&
      listing.unreadable.empty() && notes != nullptr)
    notes->push_back(where + "the folder \"" + escapedText(written) +
                     "\" holds no files, so it adds nothing (a payload holds files, and the "
                     "folders they need)");
  for (const std::string& file : listing.files) {
    ListEntry entry;
    entry.payloadPath = payloadFolder + "/" + file;
    entry.sourcePath = source + file;
    entry.line = line;
    const std::string problem = payloadPathRefusal(entry.payloadPath);
    if (!problem.empty()) {
      problems->push_back(where + "\"" + shown(entry.payloadPath) + "\" (from \"" +
                          escapedText(from + file) + "\"): " + problem);
      continue;
    }
    out->push_back(entry);
  }
}

}  // namespace

int parseFileList(std::string_view text, const std::string& name, const std::string& baseDir,
                  std::vector<ListEntry>* out, std::string* error, FolderLister lister,
                  std::vector<std::string>* notes) {
  out->clear();
  if (const char* why = byteOrderMarkProblem(text)) {
    *error = where(name, 1) + why;
    return 0;
  }
  // Every line is read, whatever an earlier one held, so that one run names
  // every problem.
  std::vector<std::string> problems;
  int builtLine = 0;
  std::vector<std::string_view> lines = splitLines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const int lineNo = static_cast<int>(n) + 1;
    std::string_view line = lines[n];
    if (isCommentOrEmpty(line)) continue;
    std::string tokens[2];
    bool quoted[2] = {false, false};
    size_t at = 0;
    const char* why = nullptr;
    for (int t = 0; t < 2 && why == nullptr; ++t) {
      skipBlanks(line, &at);
      if (at >= line.size()) {
        why = "expected \"payload-path source-path\"";
        break;
      }
      quoted[t] = line[at] == '"';
      readToken(line, &at, &tokens[t], &why);
    }
    skipBlanks(line, &at);
    if (why == nullptr && at != line.size())
      why =
          "unexpected text after the source path (a path with blanks goes in double quotes: "
          "\"My Docs/read me.txt\")";
    if (why != nullptr) {
      problems.push_back(where(name, lineNo) + why);
      continue;
    }
    ListEntry entry;
    entry.payloadPath = tokens[0];
    entry.line = lineNo;
    if (tokens[1].empty()) {
      problems.push_back(where(name, lineNo) + "the source path is empty");
      continue;
    }
    // Quoted, the same word is a file of that name.
    if (!quoted[1] && tokens[1] == kBuiltUninstallerSource) {
      if (builtLine != 0) {
        problems.push_back(where(name, lineNo) + kBuiltUninstallerSource +
                           " given again (first on line " + std::to_string(builtLine) + ")");
        continue;
      }
      builtLine = lineNo;
      entry.builtUninstaller = true;
    } else {
      entry.sourcePath =
          (tokens[1][0] == '/' || baseDir.empty()) ? tokens[1] : baseDir + "/" + tokens[1];
      FolderListing listing;
      if (lister != nullptr && lister(entry.sourcePath, &listing)) {
        // A folder: its files go beneath the payload path, which may end in
        // "/" to say so.
        std::string folder = entry.payloadPath;
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        const std::string problem = payloadPathRefusal(folder);
        if (!problem.empty()) {
          problems.push_back(where(name, lineNo) + "\"" + shown(entry.payloadPath) +
                             "\": " + problem);
          continue;
        }
        addFolderSource(folder, tokens[1], entry.sourcePath, listing, where(name, lineNo), out,
                        &problems, notes, lineNo);
        continue;
      }
    }
    const std::string problem = payloadPathRefusal(entry.payloadPath);
    if (!problem.empty()) {
      problems.push_back(where(name, lineNo) + "\"" + shown(entry.payloadPath) + "\": " + problem);
      continue;
    }
    out->push_back(entry);
  }
  // The paths as a set, by the rule the readers of a setup.exe apply too.
  reportClashes(*out, name, &problems);
  if (problems.empty()) return 1;
  *error = joinedProblems(problems);
  return 0;
}

static const char* entryPathAt(const void* entries, uint32_t index) {
  return (*static_cast<const std::vector<ListEntry>*>(entries))[index].payloadPath.c_str();
}

int checkProductFiles(const ProductDescription& product, const std::vector<ListEntry>& files,
                      const std::string& listName, std::string* error) {
  std::vector<std::string> problems;
  // The main program by the engines' own rule: exactly one of the payload's
  // paths, spelled as the list spells it.
  const ProductConfig record = productRecordOf(product);
  const ProductFileList list{&files, static_cast<uint32_t>(files.size()), entryPathAt};
  ProductProblem problem;
  if (productRecordProblem(record, &list, ~(1u << product_field::mainProgram), &problem) &&
      problem.kind == kProductNotAPayloadFile) {
    std::string text = listName + ": the main program \"" + shown(product.mainProgram) +
                       "\" is not among the payload files";
    const std::string folded = foldedName(product.mainProgram);
    for (const ListEntry& entry : files) {
      if (foldedName(entry.payloadPath) != folded) continue;
      text += " (line " + std::to_string(entry.line) + " spells it \"" + shown(entry.payloadPath) +
              "\"; setup.exe takes the main program only as the list spells it)";
      break;
    }
    problems.push_back(text);
  }
  const std::string uninstaller = foldedName(kUninstallerFileName);
  bool found = false;
  for (const ListEntry& entry : files)
    if (foldedName(entry.payloadPath) == uninstaller) found = true;
  if (!found)
    problems.push_back(listName + ": the uninstaller \"" + kUninstallerFileName +
                       "\" is not among the payload files");
  // The folder setup proposes first must hold every path within Windows'
  // limit, or the user would be sent to choose another one.
  const size_t defaultFolder =
      formatFixedLength(product_format::kDefaultFolder) + product.groupName.size();
  const size_t room = longestFolderFor(defaultFolder);
  for (const ListEntry& entry : files) {
    if (entry.payloadPath.size() <= room) continue;
    problems.push_back(where(listName, entry.line) + "\"" + shown(entry.payloadPath) + "\" has " +
                       std::to_string(entry.payloadPath.size()) +
                       " characters: below the default folder \"C:\\Program Files\\" +
                       shown(product.groupName) + "\" (" + std::to_string(defaultFolder) +
                       " characters) at most " + std::to_string(room) + " fit within the " +
                       std::to_string(kLongestFullPath) +
                       " characters of a full path (shorten the path or the group name)");
  }
  if (problems.empty()) return 1;
  *error = joinedProblems(problems);
  return 0;
}
