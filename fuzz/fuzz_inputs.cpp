// The description and file-list parsers on any bytes. Beyond not crashing: a
// description that parses is one setup.exe can use as it stands (every
// command formats whole and intact, every message fits, with the longest
// folder), and a file list that parses holds only payload paths that are
// valid and name distinct files.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"
#include "common/product_text.h"
#include "driver/install_texts.h"
#include "fuzz/command_properties.h"
#include "fuzz/fuzz_check.h"
#include "tools/payload_builder.h"

namespace {

// rfind starting at position 0 can only match at the start, so this is true exactly when text
// begins with prefix.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A description the parser accepted must pass every text check again and must also fit when placed
// in the longest possible folder, so an accepted file can never produce a command or message that
// gets cut short.
void checkAcceptedProduct(const ProductDescription& d) {
  FUZZ_REQUIRE(commandTextProblem(d.groupName) == nullptr);
  FUZZ_REQUIRE(commandTextProblem(d.displayName) == nullptr);
  FUZZ_REQUIRE(d.startupArguments.empty() || bareCommandTextProblem(d.startupArguments) == nullptr);
  FUZZ_REQUIRE(windowsNameProblem(d.groupName) == nullptr);
  FUZZ_REQUIRE(groupNameProblem(d.groupName) == nullptr);
  FUZZ_REQUIRE(windowsNameProblem(d.settingsFileName) == nullptr);
  FUZZ_REQUIRE(payloadPathRefusal(d.mainProgram).empty());
  for (int32_t flag : {d.offerStartup, d.askUserToClose, d.startupMinimized})
    FUZZ_REQUIRE(flag == 0 || flag == 1);

  const ProductConfig config = productRecordOf(d);
  // The three characters of "C:\" plus kLongestInstallFolder - 3 letters give a folder of exactly
  // kLongestInstallFolder characters, which is the worst case the derived paths must hold.
  const std::string folder = "C:\\" + std::string(kLongestInstallFolder - 3, 'f');
  InstallPaths paths{};
  // If this copy fails, installDir itself cannot hold the longest folder.
  FUZZ_REQUIRE(copyText(paths.installDir, sizeof paths.installDir, folder.c_str()) == 1);
  FUZZ_REQUIRE(buildInstallPaths(config, &paths) == 1);
  char buf[kPathBufferSize];
  // Numbers 1 to 9 are the named cases of expectedCommand, and 10 reaches its default case, the
  // AddItem for the startup group.
  for (int number = 1; number <= 10; ++number) {
    FUZZ_REQUIRE(formatProgmanCommand(number, config, paths, buf, sizeof buf) == 1);
    // Each command must parse back as one command with the expected fields, so no name can split a
    // field or join two fields.
    requireIntactCommand(number, config, paths, buf);
  }
  FUZZ_REQUIRE(formatStartCommand(buf, sizeof buf, paths.programPath) == 1);
  using namespace product_format;
  FUZZ_REQUIRE(formatText(buf, sizeof buf, kCloseCopiesWarning, config.displayName,
                          config.displayName) == 1);
  FUZZ_REQUIRE(
      formatText(buf, sizeof buf, kInstalledQuestion, config.displayName, config.displayName) == 1);
  FUZZ_REQUIRE(formatText(buf, sizeof buf, kFailedCaption, config.displayName) == 1);
  FUZZ_REQUIRE(formatText(buf, sizeof buf, kClosingNotice, config.displayName) == 1);
  FUZZ_REQUIRE(formatText(buf, sizeof buf, kNotAFolder, config.groupName) == 1);
  // The default folder built from the group name must fit in a buffer of kLongestInstallFolder + 1
  // bytes, so it is never longer than the longest folder that the paths above were tested with.
  FUZZ_REQUIRE(formatText(buf, kLongestInstallFolder + 1, kDefaultFolder, config.groupName) == 1);
  // The strict < leaves room for the terminator.
  FUZZ_REQUIRE(d.displayName.size() < kWindowTitleBufferSize);
  FUZZ_REQUIRE(d.startupQuestion.size() < kPathBufferSize);
}

// Lowers only A to Z and leaves every other byte as it is, so the list check uses a case rule of
// its own.
std::string folded(const std::string& path) {
  std::string out;
  for (char c : path) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  return out;
}

void checkAcceptedList(const std::vector<ListEntry>& files) {
  std::set<std::string> names, folders;
  int lastLine = 0, built = 0;
  for (const ListEntry& entry : files) {
    FUZZ_REQUIRE(payloadPathRefusal(entry.payloadPath).empty());
    // Line numbers must rise strictly, so entries come in file order and no line gives two
    // entries.
    FUZZ_REQUIRE(entry.line > lastLine);
    lastLine = entry.line;
    // A built uninstaller has no source file, and there is one at most.
    FUZZ_REQUIRE(entry.sourcePath.empty() == entry.builtUninstaller);
    // The pre-increment makes a second built uninstaller fail this check.
    if (entry.builtUninstaller) FUZZ_REQUIRE(++built == 1);
    const std::string name = folded(entry.payloadPath);
    // insert reports false for a name already seen, and since names are folded, two names that
    // differ only in case count as one.
    FUZZ_REQUIRE(names.insert(name).second);
    // Every prefix that ends before a slash is recorded as a folder; for example, "a/b/c.txt" adds
    // "a" and "a/b".
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
      folders.insert(name.substr(0, slash));
  }
  // No file stands where another needs a folder.
  for (const std::string& folder : folders) FUZZ_REQUIRE(names.count(folder) == 0);
}

}  // namespace

// The same bytes go to both parsers, and a rejection must come with an error that starts with the
// file name passed in, followed by a colon.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  ProductDescription product;
  if (parseDescription(text, "f.desc", &product, &error)) {
    checkAcceptedProduct(product);
  } else {
    FUZZ_REQUIRE(startsWith(error, "f.desc:"));
  }
  std::vector<ListEntry> files;
  if (parseFileList(text, "f.list", "/base", &files, &error)) {
    checkAcceptedList(files);
  } else {
    FUZZ_REQUIRE(startsWith(error, "f.list:"));
  }
  return 0;
}
