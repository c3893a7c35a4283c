// What a product text may hold, decided once for the payload builder (which
// refuses a description) and for setup.exe (which refuses to send a command).
// Pure rules over bytes: no Win32 and no locale, so they are tested natively.
#pragma once
#include <cstddef>
#include <string_view>

#include "common/fixed_names.h"
#include "common/product_formats.h"
#include "common/text_sizes.h"

// Why text cannot be a field of a Program Manager command, or nullptr when
// it can. The command parser ends a command at " [ ] and nothing escapes
// them, so such a text could change or add commands; control characters have
// no place in an item or group name either. An empty text is refused too: it
// would name no group or item. ( ) and , end or split a field too, but a
// field that holds them is sent in double quotes (commandFieldNeedsQuotes),
// inside which they are plain characters.
const char* commandTextProblem(std::string_view text);

// Whether text holds ( ) or , and so goes into a command in double quotes.
// A text without them is sent bare, byte for byte as it is written.
bool commandFieldNeedsQuotes(std::string_view text);

// Why text cannot stand bare in a field that already holds double quotes
// (the startup command: "path" arguments), or nullptr when it can: what
// commandTextProblem refuses, and ( ) , as well, since such a field cannot
// be quoted again.
const char* bareCommandTextProblem(std::string_view text);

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

// Why name cannot be the product's Program Manager group, or nullptr when it
// can. The shell trims white space from the ends of a group name, so " Grp"
// would fill and delete the group "Grp" of another product; "Startup" (in any
// ASCII letter case, compared as written) and its localised names are the
// shell's own group, whose items run at every logon; and a byte above 127 is
// another letter in each code page, so it could spell the Startup group's
// name on some machine and no list could tell.
const char* groupNameProblem(std::string_view name);

inline constexpr size_t kLongestWindowsName = 255;

// Why text cannot be one of the optional texts of the installed-programs
// entry (displayVersion, publisher), or nullptr when it can: it is not empty
// (an absent field is left out, not given as ""), holds no control
// character, and is at most kLongestListedText characters, as much as the
// installed-programs list shows of a line.
const char* listedTextProblem(std::string_view text);

inline constexpr size_t kLongestListedText = 255;

// ---------------------------------------------------------------------------
// How long the product texts may be. Each text goes into messages and
// Program Manager commands that setup.exe formats into fixed buffers; a text
// that does not fit leaves its message empty or its command unsent. The
// limits below are computed from the very formats and buffer sizes setup.exe
// uses, so a product that passes them fits everywhere for every installation
// folder of up to kLongestInstallFolder characters.

// MAX_PATH less its NUL, the longest path the shell's own functions handle:
// what the limits assume for the folder that commands 4, 6 and 10 carry
// twice. With a longer folder they may not fit, and are then not sent.
inline constexpr size_t kLongestInstallFolder = 259;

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

// One place a product text goes: how often each text appears in it and the
// length of everything else (format text, folders, the one-digit flag) when
// the folder is kLongestInstallFolder long. It fits when
//   fixed + sum(count * length) < buffer.
// Its name for messages is kProductTextUseNames' entry of the same index.
struct ProductTextUse {
  uint16_t buffer;
  uint16_t fixed;
  unsigned char groupName, displayName, mainProgram, startupArguments, startupQuestion;
  bool countsFolder;  // fixed includes an installation folder
  // A Program Manager command: groupName and displayName each take two
  // quotes more in it when they hold ( ) or ,.
  bool quotesNames = false;

  constexpr size_t room() const { return buffer - 1 - fixed; }
};

namespace product_format {
constexpr size_t kFolder = kLongestInstallFolder;
constexpr size_t kProgramPathFixed = kFolder + formatFixedLength(kFileInFolder);
constexpr size_t kStartupCommandFixed = kFolder + formatFixedLength(kStartupCommand);
constexpr size_t kUninstallerPathFixed = kProgramPathFixed + sizeof kUninstallerFileName - 1;
constexpr size_t kFlagDigits = 1;  // flags are 0 or 1
}  // namespace product_format

// The places that bound a single text come first, so that a text too long
// for several of them is told the tightest.
inline constexpr ProductTextUse kProductTextUses[] = {
    // buffer, fixed, counts of groupName displayName mainProgram
    // startupArguments startupQuestion, countsFolder
    // [0] the window title that running copies are found by
    {kWindowTitleBufferSize, 0, 0, 1, 0, 0, 0, false},
    // The default folder must itself be a folder the limits allow.
    // [1] the default folder C:\Program Files\<groupName>
    {product_format::kFolder + 1, formatFixedLength(product_format::kDefaultFolder), 1, 0, 0, 0, 0,
     false},
    // The question goes to its message box as it stands, in no buffer; it is
    // held to the size of every other message all the same.
    // [2] the add-to-startup question
    {kPathBufferSize, 0, 0, 0, 0, 0, 1, false},
    // [3] the close-running-copies warning
    {kPathBufferSize, formatFixedLength(product_format::kCloseCopiesWarning), 0, 2, 0, 0, 0, false},
    // [4] the installation-successful question
    {kPathBufferSize, formatFixedLength(product_format::kInstalledQuestion), 0, 2, 0, 0, 0, false},
    // [5] the installation-failed caption
    {kPathBufferSize, formatFixedLength(product_format::kFailedCaption), 0, 1, 0, 0, 0, false},
    // [6] the uninstaller's close-running-copies warning
    {kPathBufferSize, formatFixedLength(product_format::kUninstallCloseFirst), 0, 3, 0, 0, 0,
     false},
    // [7] the closing-running-copies notice
    {kPathBufferSize, formatFixedLength(product_format::kClosingNotice), 0, 1, 0, 0, 0, false},
    // [8] the please-enter-a-folder-name message
    {kPathBufferSize, formatFixedLength(product_format::kNotAFolder), 1, 0, 0, 0, 0, false},
    // [9] the program path
    {kPathBufferSize, product_format::kProgramPathFixed, 0, 0, 1, 0, 0, true},
    // [10] the command that starts the product
    {kPathBufferSize,
     formatFixedLength(product_format::kStartCommand) + product_format::kProgramPathFixed, 0, 0, 1,
     0, 0, true},
    // [11] the startup command
    {kPathBufferSize, product_format::kStartupCommandFixed, 0, 0, 1, 1, 0, true},
    // [12] Program Manager commands 1, 2 and 9
    {kPathBufferSize, formatFixedLength(product_format::kShowGroup), 1, 0, 0, 0, 0, false, true},
    // [13] Program Manager command 3
    {kPathBufferSize, formatFixedLength(product_format::kReplaceItem), 0, 1, 0, 0, 0, false, true},
    // [14] Program Manager command 4
    {kPathBufferSize,
     formatFixedLength(product_format::kAddProgramItem) + product_format::kProgramPathFixed +
         product_format::kFolder,
     0, 1, 1, 0, 0, true, true},
    // [15] Program Manager command 10
    {kPathBufferSize,
     formatFixedLength(product_format::kAddStartupItem) + product_format::kStartupCommandFixed +
         product_format::kFolder + product_format::kFlagDigits,
     1, 0, 1, 1, 0, true, true},
};

// What each place of kProductTextUses is, in the same order, for mksetup's
// messages; apart from the table so that the engines, which never name a
// place, carry none of these texts.
inline constexpr const char* kProductTextUseNames[] = {
    "the window title that running copies are found by",
    "the default folder C:\\Program Files\\<groupName>",
    "the add-to-startup question",
    "the close-running-copies warning",
    "the installation-successful question",
    "the installation-failed caption",
    "the uninstaller's close-running-copies warning",
    "the closing-running-copies notice",
    "the please-enter-a-folder-name message",
    "the program path",
    "the command that starts the product",
    "the startup command",
    "Program Manager commands 1, 2 and 9",
    "Program Manager command 3",
    "Program Manager command 4",
    "Program Manager command 10",
};
static_assert(sizeof kProductTextUseNames / sizeof kProductTextUseNames[0] ==
                  sizeof kProductTextUses / sizeof kProductTextUses[0],
              "a name for each place a product text goes");

// Command 6 carries no product text; it must fit with the longest folder.
static_assert(formatFixedLength(product_format::kAddUninstallItem) +
                      product_format::kUninstallerPathFixed + product_format::kFolder <
                  kPathBufferSize,
              "the uninstaller item does not fit the command buffer");
