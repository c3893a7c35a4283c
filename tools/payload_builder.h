#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/payload_image.h"
#include "common/product_config.h"
#include "tools/folder_sources.h"

// The packer's inputs: a product description and a file list, read and
// checked for the payload section. Every function that can fail
// returns 1 on success and 0 on failure, with a message in *error that names
// the input (file and line) and the reason. The parsers read their whole
// input and report every problem they find, one a line ("\n" between them).

// The size of the pieces the sources are cut into: each inflates into the
// installer's work buffer of kPayloadChunkCapacity bytes.
inline constexpr int kDefaultCutSize = 30000;
static_assert(kDefaultCutSize <= static_cast<int>(kPayloadChunkCapacity),
              "a piece must fit the installer's work buffer");

// The fields of the product record, as the description gives them (texts
// already unescaped): nine that every description holds, and the two
// optional texts of the installed-programs entry.
struct ProductDescription {
  std::string groupName;
  std::string displayName;
  std::string settingsFileName;
  int32_t offerStartup = 0;
  std::string startupQuestion;
  std::string mainProgram;
  std::string startupArguments;
  int32_t askUserToClose = 0;
  int32_t startupMinimized = 0;
  std::string displayVersion;  // optional; "" when left out
  std::string publisher;       // optional; "" when left out
};

// The record setup.exe is built with, pointing into product (which must
// outlive it). shipsUninstaller: the payload's uninstaller is the one the
// packer builds.
inline ProductConfig productRecordOf(const ProductDescription& product,
                                     bool shipsUninstaller = false) {
  return ProductConfig{product.groupName.c_str(),        product.displayName.c_str(),
                       product.settingsFileName.c_str(), product.offerStartup,
                       product.startupQuestion.c_str(),  product.mainProgram.c_str(),
                       product.startupArguments.c_str(), product.askUserToClose,
                       product.startupMinimized,         product.displayVersion.c_str(),
                       product.publisher.c_str(),        shipsUninstaller ? 1 : 0};
}

// Parses a description: "name = value" lines, texts in double quotes with the
// escapes \" \\ \r \n, flags 0 or 1, "#" comments. Every field exactly once,
// but displayVersion and publisher at most once (when given, a text that
// listedTextProblem accepts).
// Then checks the product: groupName and displayName hold none of " [ ] or
// control characters (they are sent quoted when they hold ( ) ,),
// startupArguments none of those nor ( ) ,; groupName is a usable folder
// name and settingsFileName a bare file name; displayName is not empty;
// mainProgram is a payload path; and every text fits each message and
// command it goes into (kProductTextUses). A byte-order mark is refused.
// name is used in messages only.
int parseDescription(std::string_view text, const std::string& name, ProductDescription* out,
                     std::string* error);

struct ListEntry {
  std::string payloadPath;  // as the installer will write it, "/"-separated
  std::string sourcePath;   // resolved against the base folder
  int line = 0;             // in the list, for messages
  // The source was the bare word kBuiltUninstallerSource: the packer builds
  // this file (sourcePath is then empty).
  bool builtUninstaller = false;
};

inline constexpr const char kBuiltUninstallerSource[] = "<uninstaller>";

// Parses a file list: one "payload-path source-path" pair a line, each either
// bare (no blanks) or a quoted text with the description's escapes; "#"
// comments. Relative sources are resolved against baseDir; a bare
// kBuiltUninstallerSource marks the entry builtUninstaller. A source that
// lister finds to be a folder adds every regular file below it, in byte order
// of its path below the folder, each as "payload-path/<that path>" (the
// payload path may end in "/"); a link or other special file below it is
// refused, and a folder without files adds nothing and gets a line in *notes.
// Without a lister every source is a file. Checks every payload path, and the
// paths as a set: two that name the same file on Windows, or a file where
// another path needs a folder, are refused (the rule of
// common/payload_paths.h, which the readers of a setup.exe apply too). A
// byte-order mark is refused.
int parseFileList(std::string_view text, const std::string& name, const std::string& baseDir,
                  std::vector<ListEntry>* out, std::string* error, FolderLister lister = nullptr,
                  std::vector<std::string>* notes = nullptr);

// Why path cannot be a payload path, or "" when it can (checkPayloadPath's
// verdict in mksetup's words, a refused character named with its position):
// it must be relative, "/"-separated, ASCII, at most kLongestPayloadPath
// characters, and every component a name that Windows creates as written (no
// device name, no trailing dot or blank, none of < > : " | ? * or control
// characters).
std::string payloadPathProblem(std::string_view path);

// Refuses a description whose main program or uninstaller is not a payload file.
int checkProductFiles(const ProductDescription& product, const std::vector<ListEntry>& files,
                      const std::string& listName, std::string* error);
