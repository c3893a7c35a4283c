// mksetup: a product description and a file list packed into a copy of the
// prebuilt engine, as one command with no compiler.
#include "tools/mksetup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/depfile.h"
#include "tools/finalize.h"
#include "tools/input_problems.h"
#include "tools/output_names.h"
#include "tools/pack_inspect.h"
#include "tools/pack_writer.h"
#include "tools/payload_manifest.h"
#include "tools/payload_builder.h"
#include "tools/pending_output.h"
#include "tools/whole_file.h"

namespace {

// Printed to standard error after every usage error, and to standard output for --help.
const char kUsage[] =
    "usage: mksetup [options] product.desc files.list -o setup.exe\n"
    "       mksetup --list setup.exe | --test setup.exe | --extract setup.exe DIR\n"
    "options:\n"
    "  -o, --output PATH        the setup executable to write\n"
    "  --base DIR               folder the list's relative sources are in (default: the\n"
    "                           list's own folder)\n"
    "  --engine PATH            setup engine (default: ../lib/mksetup/setup-engine.exe\n"
    "                           from the folder mksetup is in)\n"
    "  --uninstall-engine PATH  uninstaller engine (default:\n"
    "                           ../lib/mksetup/uninstall-engine.exe likewise)\n"
    "  --uninstaller-out PATH   also write this product's uninstaller to PATH (then -o\n"
    "                           may be left out)\n"
    "  --finalize COMMAND       run COMMAND (through /bin/sh, %1 replaced by the quoted\n"
    "                           path) on the built uninstaller before it is packed, then\n"
    "                           on the setup: to sign both; a failure fails the run\n"
    "  --best                   smallest chunks (libdeflate's strongest level), slower\n"
    "  --lzma                   one solid LZMA stream instead of chunks: much smaller,\n"
    "                           slower; programs go through an x86 filter, and files\n"
    "                           with equal bytes are stored once\n"
    "  --lzma-dict SIZE         LZMA dictionary, 4K to 64M (default 8M): bytes, or\n"
    "                           with K or M after the number\n"
    "  -j, --jobs N             compression threads (default: one per core)\n"
    "  -q, --quiet              print nothing on success\n"
    "  --depfile PATH           also write a Makefile rule (as gcc -MD does) naming the\n"
    "                           outputs and every file read: description, list,\n"
    "                           sources, folders of folder sources, engines\n"
    "  --manifest PATH          also write \"payload-path<TAB>source-path\" per payload\n"
    "                           entry, in payload order (folder sources as their\n"
    "                           files, <uninstaller> as the --uninstaller-out file,\n"
    "                           which it then needs, and only then)\n"
    "  --help, --version\n"
    "In the file list, the source <uninstaller> (bare) stands for this product's\n"
    "uninstaller, built from the uninstaller engine; a source that is a folder\n"
    "(\"docs/  manual/\") adds every file below it. A path with blanks goes in\n"
    "double quotes.\n";

// Engines are a few hundred kilobytes; anything far larger is not one, and
// the engine is the one input held whole.
constexpr uint64_t kLargestEngine = 64u << 20;

// Filled by parseOptions. Strings stay empty for options not given. jobs stays 0 until
// parseOptions replaces it with the core count when no -j was seen.
struct Options {
  bool help = false, version = false, best = false, quiet = false, lzma = false,
       lzmaDictionaryGiven = false;
  uint32_t lzmaDictionary = kDefaultLzmaDictionary;
  std::string inspect;  // "--list", "--test" or "--extract"
  std::vector<std::string> positional;
  std::string output, base, engine, uninstallEngine, uninstallerOut, finalize, depfile, manifest;
  unsigned jobs = 0;
};

// "8M", "512K" or a number of bytes, within what the format allows.
bool parseDictionarySize(const char* text, uint32_t* size) {
  char* end = nullptr;
  errno = 0;
  // strtoull would accept a sign and wrap a negative number, so a leading sign is refused
  // separately below.
  const unsigned long long number = std::strtoull(text, &end, 10);
  if (end == text || errno != 0 || text[0] == '-' || text[0] == '+') return false;
  unsigned long long unit = 1;
  if ((*end == 'K' || *end == 'k') && end[1] == '\0')
    unit = 1024;
  else if ((*end == 'M' || *end == 'm') && end[1] == '\0')
    unit = 1024 * 1024;
  else if (*end != '\0')
    return false;
  // Checking number first keeps number * unit from overflowing: at most 64M times 1M still fits 64
  // bits. Example: "512K" gives 524288, while "3K" gives 3072, below 4096, and is refused.
  if (number > (64ull << 20) || number * unit < 4096 || number * unit > (64ull << 20)) return false;
  *size = static_cast<uint32_t>(number * unit);
  return true;
}

// Two passes. --help or --version anywhere wins before any other argument is checked, so "mksetup
// --bogus --help" still prints the help.
int parseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      o->help = true;
      return 1;
    }
    if (flag == "--version") {
      o->version = true;
      return 1;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // A lone "-" and any word not starting with "-" are positional names.
    if (flag.size() < 2 || flag[0] != '-') {
      o->positional.push_back(flag);
      continue;
    }
    if (flag == "--best") {
      o->best = true;
      continue;
    }
    if (flag == "--lzma") {
      o->lzma = true;
      continue;
    }
    if (flag == "--lzma-dict") {
      if (i + 1 >= argc || !parseDictionarySize(argv[i + 1], &o->lzmaDictionary)) {
        *error = "option --lzma-dict needs a size from 4K to 64M (such as 8M, 65536 or 512K)" +
                 std::string(i + 1 < argc ? ", not \"" + std::string(argv[i + 1]) + "\"" : "");
        return 0;
      }
      o->lzmaDictionaryGiven = true;
      ++i;
      continue;
    }
    if (flag == "-q" || flag == "--quiet") {
      o->quiet = true;
      continue;
    }
    // Only one inspection mode per run. The later of two is named first in the message.
    if (flag == "--list" || flag == "--test" || flag == "--extract") {
      if (!o->inspect.empty()) {
        *error = flag + " and " + o->inspect + " cannot be combined";
        return 0;
      }
      o->inspect = flag;
      continue;
    }
    // Maps each option that takes a path to the string it fills. A repeated option keeps its last
    // value.
    std::string* text = flag == "-o" || flag == "--output" ? &o->output
                        : flag == "--base"                 ? &o->base
                        : flag == "--engine"               ? &o->engine
                        : flag == "--uninstall-engine"     ? &o->uninstallEngine
                        : flag == "--uninstaller-out"      ? &o->uninstallerOut
                        : flag == "--finalize"             ? &o->finalize
                        : flag == "--depfile"              ? &o->depfile
                        : flag == "--manifest"             ? &o->manifest
                                                           : nullptr;
    // -jN as make takes it, as well as -j N.
    const bool attachedJobs = flag.size() > 2 && flag.compare(0, 2, "-j") == 0;
    // Any flag starting with "-j" and longer than two characters is read as -j with its number
    // attached.
    const bool isJobs = flag == "-j" || flag == "--jobs" || attachedJobs;
    if (text == nullptr && !isJobs) {
      *error = "unknown option " + flag;
      return 0;
    }
    // An empty next argument counts as missing, so -o "" is refused. A next argument starting with
    // "-" is still taken as the value.
    if (!attachedJobs && (i + 1 >= argc || argv[i + 1][0] == '\0')) {
      *error = "option " + flag + " needs a value";
      return 0;
    }
    // ++i consumes the value here, so the loop's next turn starts after it.
    const std::string value = attachedJobs ? flag.substr(2) : argv[++i];
    if (text != nullptr) {
      *text = value;
      continue;
    }
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // Example: "-j8" and "-j 8" both give 8, while "-j0", "-j8x" and "-j300" are refused.
    if (*end != '\0' || number < 1 || number > 256) {
      *error = "option " + flag + " needs a number of threads from 1 to 256, not \"" + value + "\"";
      return 0;
    }
    o->jobs = static_cast<unsigned>(number);
  }
  // Checked after the loop, so --lzma-dict may come before --lzma on the command line.
  if (o->lzmaDictionaryGiven && !o->lzma) {
    *error = "--lzma-dict goes with --lzma";
    return 0;
  }
  if (o->lzma && o->best) {
    *error = "--best and --lzma cannot be combined: --best is for zlib chunks";
    return 0;
  }
  // Inspection modes return here, before the packing checks. -o and the other options are then
  // accepted but not required.
  if (!o->inspect.empty()) {
    const size_t wanted = o->inspect == "--extract" ? 2 : 1;
    if (o->positional.size() != wanted) {
      *error = o->inspect + (wanted == 2 ? " needs a setup and a folder" : " needs one setup");
      return 0;
    }
    return 1;
  }
  if (o->positional.size() != 2) {
    *error = "expected a product description and a file list, got " +
             std::to_string(o->positional.size()) + " names";
    return 0;
  }
  // At least one of -o and --uninstaller-out is set from here on. pack relies on this when it
  // places the signing temporary.
  if (o->output.empty() && o->uninstallerOut.empty()) {
    *error = "no output: give -o setup.exe (or --uninstaller-out PATH)";
    return 0;
  }
  // A command that cannot see the file would sign nothing and say nothing.
  if (!o->finalize.empty() && o->finalize.find("%1") == std::string::npos) {
    *error = "--finalize needs %1 where the path of the executable goes";
    return 0;
  }
  // hardware_concurrency returns 0 when it cannot tell, and one thread is then used.
  if (o->jobs == 0) {
    o->jobs = std::thread::hardware_concurrency();
    if (o->jobs == 0) o->jobs = 1;
  }
  return 1;
}

// Example: "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where an installed mksetup finds its engines: PREFIX/lib/mksetup beside
// PREFIX/bin, from the executable's real location, not the working folder.
std::string besideExecutable(const char* name) {
  char self[4096];
  // readlink does not terminate its result, so one byte is kept for the terminator written below.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  // When /proc gives nothing, the path is relative to the working folder instead.
  if (length <= 0) return std::string("../lib/mksetup/") + name;
  self[length] = '\0';
  return folderOf(self) + "/../lib/mksetup/" + name;
}

int readText(const std::string& path, std::string* text, std::string* error) {
  std::vector<unsigned char> bytes;
  std::string why;
  if (!readWholeFile(path, &bytes, &why)) {
    *error = "mksetup: cannot read \"" + path + "\": " + why;
    return 0;
  }
  text->assign(bytes.begin(), bytes.end());
  return 1;
}

// Reads and checks an engine; role names it in messages.
int loadEngine(const std::string& path, const char* role, std::vector<unsigned char>* engine,
               PeAppendPlan* plan, std::string* error) {
  // stat comes first, so an oversized file or a device is refused before any byte is read.
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    *error = std::string("mksetup: cannot read the ") + role + " \"" + path +
             "\": " + std::strerror(errno);
    return 0;
  }
  if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > kLargestEngine) {
    *error = std::string("mksetup: the ") + role + " \"" + path +
             "\" is not a regular file of at most 64 MB";
    return 0;
  }
  std::string why;
  if (!readWholeFile(path, engine, &why)) {
    *error = std::string("mksetup: cannot read the ") + role + " \"" + path + "\": " + why;
    return 0;
  }
  // planPayloadSection works out where the payload goes in this engine. Its message only gains the
  // "mksetup: " prefix here.
  if (!planPayloadSection(*engine, path, plan, error)) {
    *error = "mksetup: " + *error;
    return 0;
  }
  return 1;
}

// The folders that folder sources of the list walked, for the depfile: a
// file added to one changes the folder, not any file read. The lister is a
// plain function, so what it found goes through here, for one parse at a
// time.
std::vector<std::string>* gWalkedFolders = nullptr;

// Stands in for listFolderSource. For each folder walked, it records a path below source in the
// list gWalkedFolders points at, and records nothing when that pointer is null.
int listAndRecordFolder(const std::string& source, FolderListing* out) {
  const int isFolder = listFolderSource(source, out);
  if (isFolder && gWalkedFolders != nullptr) {
    for (const std::string& below : out->folders)
      gWalkedFolders->push_back(below.empty() ? source : source + "/" + below);
  }
  return isFolder;
}

// 1234567 -> "1,234,567".
std::string grouped(uint64_t value) {
  // Example: 1234567 has 7 digits; a comma goes before indexes 1 and 4, where 6 and 3 digits
  // remain.
  std::string digits = std::to_string(value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A bar on a terminal, once the work has taken long enough to want one.
class ProgressBar {
 public:
  // shown is false when quiet or when err is not a terminal, and then neither update nor clear
  // writes anything.
  ProgressBar(FILE* err, bool shown, uint64_t total, Clock::time_point start)
      : err_(err), shown_(shown), total_(total), start_(start) {}
  void update(uint64_t done) {
    // Nothing is drawn during the first second, and after that the bar is redrawn at most once per
    // 100 ms.
    if (!shown_ || secondsSince(start_) < 1.0) return;
    const Clock::time_point now = Clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    const int width = 40;
    // A total of zero counts as done. At 50% the bar fills 20 of its 40 columns.
    const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    const int filled = percent * width / 100;
    std::fprintf(err_, "\rmksetup: [%s%s] %3d%%", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), percent);
    std::fflush(err_);
  }
  void clear() {
    if (!drawn_) return;
    // The bar line is 56 characters, so 60 blanks cover it. The cursor returns to its start, and
    // the summary that follows begins on a clean line.
    std::fprintf(err_, "\r%60s\r", "");
    std::fflush(err_);
    drawn_ = false;
  }

 private:
  FILE* err_;
  bool shown_;
  uint64_t total_;
  Clock::time_point start_, last_;
  bool drawn_ = false;
};

// Returns the exit code: 0 when done, 1 on an input or I/O error, 2 for an
// output that may not be written; *error then says why.
int pack(const Options& o, FILE* out, FILE* err, std::string* error) {
  // The summary's seconds and the bar's one-second delay both count from here.
  const Clock::time_point start = Clock::now();
  const std::string& descriptionName = o.positional[0];
  const std::string& listName = o.positional[1];
  const std::string setupEngine =
      o.engine.empty() ? besideExecutable("setup-engine.exe") : o.engine;
  const std::string uninstallEngine =
      o.uninstallEngine.empty() ? besideExecutable("uninstall-engine.exe") : o.uninstallEngine;
  // An output replaces its file only at the end, but an input replaced by it
  // would be gone for the next run, and a device or FIFO would become a plain
  // file: refused before anything is read, and again once the list names the
  // sources. Both engines count, read or not.
  std::vector<CommandName> outputs;
  if (!o.output.empty()) outputs.push_back({"-o", o.output, ""});
  if (!o.uninstallerOut.empty()) outputs.push_back({"--uninstaller-out", o.uninstallerOut, ""});
  if (!o.depfile.empty()) outputs.push_back({"--depfile", o.depfile, ""});
  if (!o.manifest.empty()) outputs.push_back({"--manifest", o.manifest, ""});
  std::vector<CommandName> inputs = {{"the product description", descriptionName, ""},
                                     {"the file list", listName, ""},
                                     {"the setup engine", setupEngine, ""},
                                     {"the uninstaller engine", uninstallEngine, ""}};
  // Only the names from the command line are known at this point. An output that would replace one
  // of them makes pack return 2, the code for an output that may not be written.
  if (!checkOutputNames(outputs, inputs, error)) return 2;
  // Both inputs are read whole and every problem found in them is told in
  // one run, so that the author can fix them all at once.
  std::vector<std::string> problems;
  // Splits a multi-line message into separate problems, so each one counts toward kShownProblems.
  auto addProblems = [&problems](const std::string& text) {
    for (const std::string& line : problemLines(text)) problems.push_back(line);
  };
  std::string text, why;
  ProductDescription description;
  // Reading and parsing are chained: a file that cannot be read is one problem, and its parse is
  // skipped.
  const bool described = readText(descriptionName, &text, &why) &&
                         parseDescription(text, descriptionName, &description, &why);
  if (!described) addProblems(why);
  std::vector<ListEntry> entries;
  std::vector<std::string> notes;
  // Every file this run reads, for the depfile.
  std::vector<std::string> read = {descriptionName, listName};
  why.clear();
  // Points the global at read while parseFileList runs, so every folder walked by a folder source
  // becomes a depfile input. It is cleared right after, so no later listing writes into read.
  gWalkedFolders = &read;
  const bool listed = readText(listName, &text, &why) &&
                      parseFileList(text, listName, o.base.empty() ? folderOf(listName) : o.base,
                                    &entries, &why, listAndRecordFolder, &notes);
  gWalkedFolders = nullptr;
  if (!listed) addProblems(why);
  why.clear();
  // Run only when both files parsed, since it compares the description with the entries.
  if (described && listed && !checkProductFiles(description, entries, listName, &why))
    addProblems(why);
  if (!o.quiet)
    for (const std::string& note : notes) std::fprintf(err, "mksetup: %s\n", note.c_str());
  // Built even if the description failed. product is first used after the problem check below has
  // returned.
  ProductConfig product = productRecordOf(description);

  // Sizes first: the uninstaller lists them before any file is packed, and
  // the packer then holds each file to its size.
  std::vector<PackSource> sources(entries.size());
  // entries.size() means no entry has the <uninstaller> source. If several do, the last one is
  // kept.
  size_t builtIndex = entries.size();
  uint64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    PackSource& source = sources[i];
    source.payloadPath = entries[i].payloadPath;
    source.sourcePath =
        entries[i].builtUninstaller ? kBuiltUninstallerSource : entries[i].sourcePath;
    // The prefix for this entry's messages, such as "files.list:12: ".
    source.where = listName + ":" + std::to_string(entries[i].line) + ": ";
    if (entries[i].builtUninstaller) {
      builtIndex = i;
      continue;
    }
    struct stat status;
    // stat follows a link, so a source that is a link is sized by its target.
    if (stat(source.sourcePath.c_str(), &status) != 0) {
      problems.push_back(source.where + "cannot read \"" + source.sourcePath +
                         "\": " + std::strerror(errno));
      continue;
    }
    if (!S_ISREG(status.st_mode)) {
      problems.push_back(source.where + "\"" + source.sourcePath + "\" is not a regular file");
      continue;
    }
    // The packer later holds the file to this size, and the uninstaller lists it.
    source.size = static_cast<uint64_t>(status.st_size);
    total += source.size;
  }
  // Stat failures join the parse problems, so one report carries all of them, capped by
  // problemReport.
  if (!problems.empty()) {
    *error = problemReport(problems);
    return 1;
  }

  product.shipsUninstaller = builtIndex < entries.size() ? 1 : 0;
  // A manifest names a file for every entry, the built uninstaller's being
  // the --uninstaller-out file. A build that asks for one states whether the
  // product ships that uninstaller by giving the option or not, and a list
  // that says otherwise would leave it with a file it never gets, or none.
  if (!o.manifest.empty() && product.shipsUninstaller && o.uninstallerOut.empty()) {
    *error = "mksetup: " + listName + ":" + std::to_string(entries[builtIndex].line) +
             " names <uninstaller>: --manifest needs --uninstaller-out to name its file";
    return 2;
  }
  if (!o.manifest.empty() && !product.shipsUninstaller && !o.uninstallerOut.empty()) {
    *error = "mksetup: --uninstaller-out \"" + o.uninstallerOut +
             "\" with --manifest, but no line of the list has the source <uninstaller>, so the "
             "product would not ship the file written";
    return 2;
  }
  // An uninstaller is built when the list ships one or when --uninstaller-out asks for the file,
  // with or without a setup output.
  const bool needsUninstaller = builtIndex < entries.size() || !o.uninstallerOut.empty();
  // Sources are known only now. Adding them lets the second name check refuse an output that would
  // replace a source, and puts them in the depfile's inputs.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].builtUninstaller) {
      inputs.push_back(
          {"the source", entries[i].sourcePath, listName + ":" + std::to_string(entries[i].line)});
      read.push_back(entries[i].sourcePath);
    }
  }
  if (!checkOutputNames(outputs, inputs, error)) return 2;

  std::vector<unsigned char> uninstaller;
  if (needsUninstaller) {
    std::vector<unsigned char> engine;
    PeAppendPlan plan;
    // Any failure from here on returns 1: input or I/O.
    if (!loadEngine(uninstallEngine, "uninstaller engine", &engine, &plan, error)) return 1;
    read.push_back(uninstallEngine);
    // Captures engine, plan, product and sources by reference. It is called only inside this
    // block, while all of them still exist.
    const UninstallerBuild build = [&](uint64_t selfSize, std::vector<unsigned char>* image,
                                       std::string* why) {
      return buildUninstallerImage(engine, plan, product, sources, builtIndex, image, why,
                                   selfSize);
    };
    if (o.finalize.empty()) {
      // selfSize 0 makes the image record its own size.
      if (!build(0, &uninstaller, error)) return 1;
    } else {
      // Signed before it is packed, so the installed copy carries the signature.
      PendingOutput signing;
      // The signing temporary sits beside the setup output, or beside the uninstaller output when
      // there is no -o, named with ".uninstaller" after it.
      const std::string& beside = o.output.empty() ? o.uninstallerOut : o.output;
      // Created and closed at once, so that finalizeUninstaller writes the bytes itself to this
      // temporary name.
      if (!signing.create(beside + ".uninstaller", PendingOutput::kProgram, error) ||
          !signing.close(error)) {
        return 1;
      }
      // Whether the list ships the uninstaller decides whether its recorded size must match the
      // signed file.
      if (!finalizeUninstaller(o.finalize, signing.temporaryName(), builtIndex < entries.size(),
                               build, &uninstaller, error)) {
        *error = "mksetup: " + *error;
        return 1;
      }
    }
    if (builtIndex < entries.size()) {
      // The entry points at uninstaller, which lives until pack returns, so the packer takes the
      // signed bytes from memory.
      sources[builtIndex].bytes = &uninstaller;
      sources[builtIndex].size = uninstaller.size();
      total += uninstaller.size();
    }
  }

  // Declared outside the blocks, so every pending output lasts until commitOutputs at the end.
  PendingOutput uninstallerFile, setupFile;
  if (!o.uninstallerOut.empty()) {
    if (!uninstallerFile.create(o.uninstallerOut, PendingOutput::kProgram, error)) return 1;
    const bool wrote = std::fwrite(uninstaller.data(), 1, uninstaller.size(),
                                   uninstallerFile.stream()) == uninstaller.size();
    // The stream is closed before the write result is checked, so it is closed on both paths.
    if (!uninstallerFile.close(error)) return 1;
    if (!wrote) {
      *error = "mksetup: cannot write \"" + uninstallerFile.temporaryName() + "\"";
      return 1;
    }
  }

  PackTotals totals;
  if (!o.output.empty()) {
    std::vector<unsigned char> engine;
    PeAppendPlan plan;
    // The setup engine is loaded only when -o was given, so an uninstaller-only run never reads
    // it.
    if (!loadEngine(setupEngine, "setup engine", &engine, &plan, error)) return 1;
    read.push_back(setupEngine);
    if (!setupFile.create(o.output, PendingOutput::kProgram, error)) return 1;
    FILE* file = setupFile.stream();
    const std::string& setupTemporary = setupFile.temporaryName();
    // A 1 MiB buffer for the setup stream. It must outlive every write the stream makes, which the
    // close below ends.
    std::vector<char> buffer(1 << 20);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    ProgressBar bar(err, !o.quiet && isatty(fileno(err)) != 0, total, start);
    PackOptions options;
    options.threads = o.jobs;
    // zlib chunks use libdeflate for --best. With --lzma, parseOptions has already refused --best.
    options.method = o.best ? ChunkMethod::kBest : ChunkMethod::kZlibDefault;
    options.lzma = o.lzma;
    options.lzmaDictionary = o.lzmaDictionary;
    // The packer reports bytes done, and the bar turns them into a percentage of total.
    options.progress = [&bar](uint64_t done) { bar.update(done); };
    const int wrote = writeSetupImage(engine, plan, product, sources, options, file, setupTemporary,
                                      &totals, error);
    bar.clear();
    // Closed while buffer still lives: the stream writes from it.
    if (!setupFile.close(error) || !wrote) {
      // Messages about a source start with its place in the list already.
      if (error->rfind(listName + ":", 0) != 0) *error = "mksetup: " + *error;
      return 1;
    }
    // Signing changes the file, so its size is taken again, and the summary reports the signed
    // size.
    if (!o.finalize.empty()) {
      struct stat status;
      if (!finalizeSetup(o.finalize, setupTemporary, error) ||
          stat(setupTemporary.c_str(), &status) != 0) {
        *error = "mksetup: " + *error;
        return 1;
      }
      totals.fileSize = static_cast<uint64_t>(status.st_size);
    }
  }

  PendingOutput depfile;
  if (!o.depfile.empty()) {
    // Targets are the setup, the uninstaller and the manifest, in that order, for whichever were
    // asked for. The depfile itself is not a target.
    std::vector<std::string> targets;
    if (!o.output.empty()) targets.push_back(o.output);
    if (!o.uninstallerOut.empty()) targets.push_back(o.uninstallerOut);
    if (!o.manifest.empty()) targets.push_back(o.manifest);
    std::string rule;
    // read holds the description, the list, walked folders, sources and the engines loaded.
    // dependencyRule writes each only once.
    if (!dependencyRule(targets, read, &rule, error)) {
      *error = "mksetup: --depfile \"" + o.depfile + "\": " + *error;
      return 1;
    }
    if (!depfile.create(o.depfile, PendingOutput::kText, error)) return 1;
    // fputs returns a negative value on failure, which is checked only after the stream is closed.
    const bool wrote = std::fputs(rule.c_str(), depfile.stream()) >= 0;
    if (!depfile.close(error)) return 1;
    if (!wrote) {
      *error = "mksetup: cannot write \"" + depfile.temporaryName() + "\"";
      return 1;
    }
  }

  PendingOutput manifest;
  if (!o.manifest.empty()) {
    std::string lines;
    // manifestText names the --uninstaller-out file for the <uninstaller> entry, which the checks
    // above made sure exists exactly when needed.
    if (!manifestText(entries, o.uninstallerOut, &lines, error)) {
      *error = "mksetup: --manifest \"" + o.manifest + "\": " + *error;
      return 1;
    }
    if (!manifest.create(o.manifest, PendingOutput::kText, error)) return 1;
    const bool wrote =
        std::fwrite(lines.data(), 1, lines.size(), manifest.stream()) == lines.size();
    if (!manifest.close(error)) return 1;
    if (!wrote) {
      *error = "mksetup: cannot write \"" + manifest.temporaryName() + "\"";
      return 1;
    }
  }

  // Every output appears, or none.
  PendingOutput* const outputFiles[] = {&uninstallerFile, &setupFile, &depfile, &manifest};
  // The array holds four pending outputs, some never created when their option was not given.
  if (!commitOutputs(outputFiles, 4, error)) return 1;

  if (o.quiet) return 0;
  // Without -o only the uninstaller was written, so the summary gives its size and no compression
  // totals.
  if (o.output.empty()) {
    std::fprintf(out, "mksetup: %zu files listed, uninstaller %s %s bytes, %.2f s\n",
                 entries.size(), baseName(o.uninstallerOut).c_str(),
                 grouped(uninstaller.size()).c_str(), secondsSince(start));
    return 0;
  }
  // Output bytes as a percentage of input: 10,000,000 in and 4,000,000 out print 40.0%. No input
  // prints 0.0%.
  const double ratio = totals.bytesIn == 0 ? 0.0
                                           : 100.0 * static_cast<double>(totals.bytesOut) /
                                                 static_cast<double>(totals.bytesIn);
  // Said only when there are some, so that other runs print what they did.
  const std::string repeated =
      totals.repeatedPieces == 0
          ? std::string()
          : ", " + grouped(totals.repeatedPieces) + " pieces repeat earlier ones, stored once";
  std::fprintf(out, "mksetup: %zu files, %s -> %s bytes (%.1f%%), %s %s bytes, %.2f s%s\n",
               entries.size(), grouped(totals.bytesIn).c_str(), grouped(totals.bytesOut).c_str(),
               ratio, baseName(o.output).c_str(), grouped(totals.fileSize).c_str(),
               secondsSince(start), repeated.c_str());
  return 0;
}

}  // namespace

// Returns 2 for a usage error, 0 for help or version, the inspection mode's own code, or pack's
// code.
int runMksetup(int argc, char** argv, FILE* out, FILE* err) {
  Options options;
  std::string error;
  // A usage error writes nothing and deletes nothing.
  if (!parseOptions(argc, argv, &options, &error)) {
    std::fprintf(err, "mksetup: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (options.version) {
    std::fprintf(out, "mksetup %s\n", kMksetupVersion);
    return 0;
  }
  // parseOptions has already checked the number of names for each inspection mode, so these
  // indexes exist.
  if (options.inspect == "--list") return runList(options.positional[0].c_str(), out, err);
  if (options.inspect == "--test") return runTest(options.positional[0].c_str(), out, err);
  if (options.inspect == "--extract")
    return runExtract(options.positional[0].c_str(), options.positional[1].c_str(), out, err);

  // Set up only for packing, the mode that creates pending outputs.
  InterruptCleanup cleanup;
  const int code = pack(options, out, err, &error);
  // pack's message is printed only on failure. Success prints its summary inside pack.
  if (code != 0) std::fprintf(err, "%s\n", error.c_str());
  return code;
}
