// The builder's command line: read, check, compress, write every output or none.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/payload_builder.h"
#include "tools/whole_file.h"

namespace {

// Printed on err after any option error, and alone on out for --help.
const char kUsage[] =
    "usage: payload_builder --list FILE --out DIR [--description FILE] [--base DIR]\n"
    "                       [--list-name NAME] [--symbol NAME] [--cut-size N] [--jobs N]\n"
    "       payload_builder --help\n";

// Every file the builder writes, in --out. The chunk file name is also
// what the generated assembly includes.
const char kConfigName[] = "product_config.cpp";
const char kTablesName[] = "payload_tables.cpp";
const char kAssemblyName[] = "payload_chunks.S";
const char kChunksName[] = "payload_chunks.bin";
const char kManifestName[] = "payload_files.txt";
const char kDepfileName[] = "payload.d";

// Filled by parseOptions, which gives empty fields their defaults: listName becomes the list's
// path, base the list's folder, and jobs the hardware thread count. The symbol defaults to
// payloadTables and must stay a C identifier.
struct Options {
  bool help = false;
  std::string list, listName, description, base, out, symbol = "payloadTables";
  int cutSize = kDefaultCutSize;
  unsigned jobs = 0;
};

// Returns 1 with the file's bytes copied unchanged into *text, or 0 with readWholeFile's reason in
// *why. A byte-order mark or NUL bytes therefore reach the parsers as they are.
int readText(const std::string& path, std::string* text, std::string* why) {
  std::vector<unsigned char> bytes;
  if (!readWholeFile(path, &bytes, why)) return 0;
  text->assign(bytes.begin(), bytes.end());
  return 1;
}

// Creates path, which must not exist yet, so that a temporary name of this
// run is never someone else's file; a file it could not write whole it
// removes again.
int writeNewFile(const std::string& path, const void* data, size_t size, std::string* error) {
  // The "x" mode makes fopen fail on an existing file instead of truncating it.
  FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) {
    *error = "cannot create \"" + path + "\": " + std::strerror(errno);
    return 0;
  }
  // The file is closed before the result is checked, so a failed write never leaves an open
  // handle, and the partial file can then be removed.
  const bool wrote = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !wrote) {
    *error = "cannot write \"" + path + "\"";
    std::remove(path.c_str());
    return 0;
  }
  return 1;
}

// Takes only ASCII letters, digits and underscores, and no leading digit. "payload_2" passes; "",
// "2payload" and "pay-load" fail. Keywords are not checked.
bool isSymbol(const std::string& text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// The first pass looks for --help or -h anywhere, so it wins over every other problem: "--bogus
// --help" returns 1 with help set, and the caller prints usage and exits 0. The second pass takes
// each flag with the argument after it as its value.
int parseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) o->help = true;
  }
  if (o->help) return 1;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // A repeated option keeps its last value.
    std::string* text = flag == "--list"          ? &o->list
                        : flag == "--list-name"   ? &o->listName
                        : flag == "--description" ? &o->description
                        : flag == "--base"        ? &o->base
                        : flag == "--out"         ? &o->out
                        : flag == "--symbol"      ? &o->symbol
                                                  : nullptr;
    const bool isNumber = flag == "--cut-size" || flag == "--jobs";
    if (text == nullptr && !isNumber) {
      *error = "unknown option " + flag;
      return 0;
    }
    if (i + 1 >= argc) {
      *error = "option " + flag + " needs a value";
      return 0;
    }
    // The value is taken even when it looks like a flag: "--out --list" sets out to "--list".
    const std::string value = argv[++i];
    if (text != nullptr) {
      *text = value;
    } else {
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      // The end check refuses "12x" and "". "0" passes here: for --jobs it means one per hardware
      // thread, while --cut-size 0 is refused by the range check below.
      if (value.empty() || *end != '\0' || number < 0 || number > 1000000) {
        *error = "option " + flag + " needs a number, not \"" + value + "\"";
        return 0;
      }
      if (flag == "--jobs")
        o->jobs = static_cast<unsigned>(number);
      else
        o->cutSize = static_cast<int>(number);
    }
  }
  if (o->list.empty() || o->out.empty()) {
    *error = "--list and --out are required";
    return 0;
  }
  if (!isSymbol(o->symbol)) {
    *error = "--symbol needs a C identifier, not \"" + o->symbol + "\"";
    return 0;
  }
  if (o->cutSize < 1 || o->cutSize > kLargestCutSize) {
    *error = "cut size " + std::to_string(o->cutSize) + " refused: it must be 1.." +
             std::to_string(kLargestCutSize) + ", the installer inflates into " +
             std::to_string(kLargestCutSize) + " bytes";
    return 0;
  }
  if (o->listName.empty()) o->listName = o->list;
  if (o->base.empty()) {
    // "lists/app.txt" gives "lists", and a bare "app.txt" gives ".".
    const size_t slash = o->list.rfind('/');
    o->base = slash == std::string::npos ? "." : o->list.substr(0, slash);
  }
  if (o->jobs == 0) {
    // hardware_concurrency returns 0 when the count is unknown, hence the fallback to 1.
    o->jobs = std::thread::hardware_concurrency();
    if (o->jobs == 0) o->jobs = 1;
  }
  return 1;
}

// Make's depfile syntax: blanks in names are escaped.
std::string depfileName(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

// Runs in this order: parse the optional description, parse the list, cross-check them and
// compress, and only then write to --out. Any failure before writing leaves --out untouched.
// Returns 1, or 0 with *error set.
int build(const Options& o, FILE* out, std::string* error) {
  ProductDescription product;
  std::string text, why;
  const bool hasProduct = !o.description.empty();
  if (hasProduct) {
    if (!readText(o.description, &text, &why)) {
      *error = "cannot read \"" + o.description + "\": " + why;
      return 0;
    }
    if (!parseDescription(text, o.description, &product, error)) return 0;
  }
  if (!readText(o.list, &text, &why)) {
    *error = "cannot read \"" + o.list + "\": " + why;
    return 0;
  }
  std::vector<ListEntry> files;
  if (!parseFileList(text, o.listName, o.base, &files, error)) return 0;
  if (hasProduct && !checkProductFiles(product, files, o.listName, error)) return 0;
  for (const ListEntry& entry : files) {
    // A bare <uninstaller> entry has an empty sourcePath, so there is nothing here to read for it.
    if (entry.builtUninstaller) {
      *error = o.listName + ":" + std::to_string(entry.line) + ": " + kBuiltUninstallerSource +
               " is built by mksetup; this tool packs real files only";
      return 0;
    }
  }
  CompressedPayload payload;
  if (!compressPayload(files, o.cutSize, o.jobs, &payload, error)) {
    *error = o.listName + ": " + *error;
    return 0;
  }

  // The tables file is the make target, and every source is its prerequisite:
  // "out/payload_tables.cpp: \\\n  a.txt\n". The manifest holds one payload<TAB>source line per
  // entry.
  std::string manifest, depfile = depfileName(o.out + "/" + kTablesName) + ":";
  for (const ListEntry& entry : files) {
    manifest += entry.payloadPath + "\t" + entry.sourcePath + "\n";
    depfile += " \\\n  " + depfileName(entry.sourcePath);
  }
  depfile += "\n";
  const std::string tables = emitPayloadTables(files, payload, o.symbol);
  const std::string assembly = emitChunkAssembly(o.symbol, kChunksName);
  const std::string config = hasProduct ? emitProductConfig(product) : std::string();
  // The config comes last, so an outputCount of 5 leaves out exactly that output.
  struct Output {
    const char* name;
    const void* data;
    size_t size;
  } outputs[] = {
      {kTablesName, tables.data(), tables.size()},
      {kAssemblyName, assembly.data(), assembly.size()},
      {kChunksName, payload.blob.data(), payload.blob.size()},
      {kManifestName, manifest.data(), manifest.size()},
      {kDepfileName, depfile.data(), depfile.size()},
      {kConfigName, config.data(), config.size()},
  };
  const size_t outputCount = hasProduct ? 6 : 5;
  // Everything goes to names of this run first, so a failure half way
  // leaves the previous outputs as they were and none of this run's.
  const std::string suffix = "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
  // The temporaries are kept in outputs order, so written[i] is renamed to outputs[i].
  std::vector<std::string> written;
  auto discard = [&]() {
    for (const std::string& path : written) std::remove(path.c_str());
  };
  for (size_t i = 0; i < outputCount; ++i) {
    const std::string temporary = o.out + "/" + outputs[i].name + suffix;
    // A leftover temporary of the same name makes this fail rather than be overwritten.
    if (!writeNewFile(temporary, outputs[i].data, outputs[i].size, error)) {
      discard();
      return 0;
    }
    written.push_back(temporary);
  }
  // A rename within one folder replaces a file whole and fails in practice
  // only on a folder standing at the name: that is found before the first
  // rename, so the outputs change all together or not at all.
  for (size_t i = 0; i < outputCount; ++i) {
    const std::string final = o.out + "/" + outputs[i].name;
    struct stat status;
    if (stat(final.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      *error = "cannot write \"" + final + "\": a folder stands there";
      discard();
      return 0;
    }
  }
  // A record left by an earlier run with a description would otherwise be
  // compiled with these tables: a run writes every output or none.
  const std::string staleConfig = o.out + "/" + kConfigName;
  // A missing config (ENOENT) is not an error.
  if (!hasProduct && std::remove(staleConfig.c_str()) != 0 && errno != ENOENT) {
    *error =
        "cannot remove \"" + staleConfig + "\" left by an earlier run: " + std::strerror(errno);
    discard();
    return 0;
  }
  for (size_t i = 0; i < outputCount; ++i) {
    const std::string final = o.out + "/" + outputs[i].name;
    if (std::rename(written[i].c_str(), final.c_str()) != 0) {
      *error = "cannot rename to \"" + final + "\": " + std::strerror(errno);
      discard();
      return 0;
    }
  }
  const uint64_t bytesOut = payload.blob.size();
  // For example, 1000 bytes in and 400 out print "ratio 2.50:1". An empty blob prints 0 instead of
  // dividing by zero.
  std::fprintf(
      out, "payload_builder: %zu files, %llu bytes in, %llu bytes out, ratio %.2f:1\n",
      files.size(), static_cast<unsigned long long>(payload.bytesIn),
      static_cast<unsigned long long>(bytesOut),
      bytesOut == 0 ? 0.0 : static_cast<double>(payload.bytesIn) / static_cast<double>(bytesOut));
  return 1;
}

}  // namespace

// Exit codes: 2 for an option error, with the message and usage on err; 1 for a failed build; 0
// for success or --help. The help text and the summary line go to out.
int runPayloadBuilder(int argc, char** argv, FILE* out, FILE* err) {
  Options options;
  std::string error;
  // A usage error writes nothing and deletes nothing.
  if (!parseOptions(argc, argv, &options, &error)) {
    std::fprintf(err, "payload_builder: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (!build(options, out, &error)) {
    std::fprintf(err, "payload_builder: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
