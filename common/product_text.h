#pragma once
#include <cstddef>
#include <string_view>

#include "common/fixed_names.h"

// What a product text may hold, decided once for the payload builder (which
// refuses a description) and for setup.exe (which refuses to send a command).

// Why text cannot stand unquoted inside a Program Manager command, or nullptr
// when it can. The command parser ends or splits a field at " [ ] ( ) , and
// nothing escapes them, so such a text could change or add commands; control
// characters have no place in an item or group name either. An empty text is
// refused too: it would name no group or item.
const char* commandTextProblem(std::string_view text);

// Why name cannot be one component of a Windows path (a folder or file name
// that Windows creates as written), or nullptr when it can: empty, "." or
// "..", longer than 255 characters, one of \ / : * ? " < > | or a control
// character, a trailing dot or blank (Windows drops them), or a device name
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, with or without an
// extension, in any letter case).
const char* windowsNameProblem(std::string_view name);

// Whether name, ignoring what follows its first dot and the blanks before
// that dot, is a device name of Windows.
bool isWindowsDeviceName(std::string_view name);

inline constexpr size_t kLongestWindowsName = 255;

// ---------------------------------------------------------------------------
// How long the product texts may be. Each text goes into messages and
// Program Manager commands that setup.exe formats into fixed buffers; a text
// that does not fit leaves its message empty or its command unsent. The
// limits below are computed from those formats, so a product that passes
// them fits everywhere for every installation folder of up to
// kLongestInstallFolder characters.

// MAX_PATH less its NUL, the longest path the shell's own functions handle:
// what the limits assume for the folder that commands 4, 6 and 10 carry
// twice. With a longer folder they may not fit, and are then not sent.
inline constexpr size_t kLongestInstallFolder = 259;
// The message, caption and command buffers of setup.exe.
inline constexpr size_t kMessageBufferSize = 1024;
// Running copies are found by a title read into this many bytes.
inline constexpr size_t kWindowTitleBufferSize = 256;

// Characters a printf format produces besides its conversions: "%%" counts
// one, every "%s" or "%d" none.
constexpr size_t formatFixedLength(const char* format) {
  size_t length = 0;
  for (size_t i = 0; format[i] != '\0'; ++i) {
    if (format[i] == '%') {
      if (format[i + 1] == '%') ++length;
      if (format[i + 1] != '\0') ++i;
      continue;
    }
    ++length;
  }
  return length;
}

// The formats of setup.exe that product texts go into. The Program Manager
// commands are formatted from these very texts; the paths, messages and the
// default folder are formatted where they are shown, from texts equal to
// these (a host test finds each one in those sources).
namespace product_format {
inline constexpr char kProgramPath[] = "%s\\%s";  // folder, mainProgram
inline constexpr char kStartupCommand[] = "\"%s\\%s\" %s";  // folder, mainProgram, startupArguments
inline constexpr char kStartCommand[] = "\"%s\"";  // program path
inline constexpr char kCloseCopiesWarning[] =
    "Do you already have an older version of %s?\r\n\r\nIf you do, MAKE SURE IT IS NOT "
    "RUNNING RIGHT NOW. If it is running, shut it down BEFORE clicking the OK "
    "button.\r\n\r\nIf you have not installed %s before, just click the OK button.";
inline constexpr char kInstalledQuestion[] =
    "%s has been successfully installed on your system. Would you like to start %s now?";
inline constexpr char kFailedCaption[] = "%s Installation Failed";
inline constexpr char kClosingNotice[] =
    "Any copies of %s currently running must now be shut down. This may take a few seconds.";
inline constexpr char kNotAFolder[] =
    "That path specifies a file, and not a new or existing folder name. Please enter a folder "
    "name, such as %s for example.";
inline constexpr char kDefaultFolder[] = "C:\\Program Files\\%s";
inline constexpr char kCreateGroup[] = "[CreateGroup(%s)]";
inline constexpr char kShowGroup[] = "[ShowGroup(%s,5)]";
inline constexpr char kReplaceItem[] = "[ReplaceItem(%s)]";
inline constexpr char kAddProgramItem[] = "[AddItem(\"%s\",%s,,,,,\"%s\")]";
inline constexpr char kAddUninstallItem[] = "[AddItem(\"%s\",Uninstall,,,,,\"%s\")]";
inline constexpr char kAddStartupItem[] = "[AddItem(%s,%s,,,,,\"%s\",,%d)]";
}  // namespace product_format

// One place a product text goes: how often each text appears in it and the
// length of everything else (format text, folders, the one-digit flag) when
// the folder is kLongestInstallFolder long. It fits when
//   fixed + sum(count * length) < buffer.
struct ProductTextUse {
  const char* what;  // for messages
  size_t buffer;
  size_t fixed;
  unsigned char groupName, displayName, mainProgram, startupArguments, startupQuestion;
  bool countsFolder;  // fixed includes an installation folder

  constexpr size_t room() const { return buffer - 1 - fixed; }
};

namespace product_format {
constexpr size_t kFolder = kLongestInstallFolder;
constexpr size_t kProgramPathFixed = kFolder + formatFixedLength(kProgramPath);
constexpr size_t kStartupCommandFixed = kFolder + formatFixedLength(kStartupCommand);
constexpr size_t kUninstallerPathFixed = kProgramPathFixed + sizeof kUninstallerFileName - 1;
constexpr size_t kFlagDigits = 1;  // flags are 0 or 1
}  // namespace product_format

// The places that bound a single text come first, so that a text too long
// for several of them is told the tightest.
inline constexpr ProductTextUse kProductTextUses[] = {
    // what, buffer, fixed, counts of groupName displayName mainProgram
    // startupArguments startupQuestion, countsFolder
    {"the window title that running copies are found by", kWindowTitleBufferSize, 0,
     0, 1, 0, 0, 0, false},
    // The default folder must itself be a folder the limits allow.
    {"the default folder C:\\Program Files\\<groupName>", product_format::kFolder + 1,
     formatFixedLength(product_format::kDefaultFolder),
     1, 0, 0, 0, 0, false},
    {"the add-to-startup question", kMessageBufferSize, 0,
     0, 0, 0, 0, 1, false},
    {"the close-running-copies warning", kMessageBufferSize,
     formatFixedLength(product_format::kCloseCopiesWarning),
     0, 2, 0, 0, 0, false},
    {"the installation-successful question", kMessageBufferSize,
     formatFixedLength(product_format::kInstalledQuestion),
     0, 2, 0, 0, 0, false},
    {"the installation-failed caption", kMessageBufferSize,
     formatFixedLength(product_format::kFailedCaption),
     0, 1, 0, 0, 0, false},
    {"the closing-running-copies notice", kMessageBufferSize,
     formatFixedLength(product_format::kClosingNotice),
     0, 1, 0, 0, 0, false},
    {"the please-enter-a-folder-name message", kMessageBufferSize,
     formatFixedLength(product_format::kNotAFolder),
     1, 0, 0, 0, 0, false},
    {"the program path", kMessageBufferSize, product_format::kProgramPathFixed,
     0, 0, 1, 0, 0, true},
    {"the command that starts the product", kMessageBufferSize,
     formatFixedLength(product_format::kStartCommand) + product_format::kProgramPathFixed,
     0, 0, 1, 0, 0, true},
    {"the startup command", kMessageBufferSize, product_format::kStartupCommandFixed,
     0, 0, 1, 1, 0, true},
    {"Program Manager commands 1, 2 and 9", kMessageBufferSize,
     formatFixedLength(product_format::kShowGroup),
     1, 0, 0, 0, 0, false},
    {"Program Manager command 3", kMessageBufferSize,
     formatFixedLength(product_format::kReplaceItem),
     0, 1, 0, 0, 0, false},
    {"Program Manager command 4", kMessageBufferSize,
     formatFixedLength(product_format::kAddProgramItem) + product_format::kProgramPathFixed +
         product_format::kFolder,
     0, 1, 1, 0, 0, true},
    {"Program Manager command 10", kMessageBufferSize,
     formatFixedLength(product_format::kAddStartupItem) + product_format::kStartupCommandFixed +
         product_format::kFolder + product_format::kFlagDigits,
     1, 0, 1, 1, 0, true},
};

// Command 6 carries no product text; it must fit with the longest folder.
static_assert(formatFixedLength(product_format::kAddUninstallItem) +
                      product_format::kUninstallerPathFixed + product_format::kFolder <
                  kMessageBufferSize,
              "the uninstaller item does not fit the command buffer");
