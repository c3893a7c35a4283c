// The path and text helpers of setup.exe on any input, each held to what its
// contract promises: results bounded and NUL-terminated, nothing written past
// the size given, a text that does not fit refused whole, and the Program
// Manager commands either refused or exactly the command meant.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "common/full_path_text.h"
#include "common/product_text.h"
#include "destination/path_text.h"
#include "fuzz/command_properties.h"
#include "fuzz/fuzz_check.h"
#include "shell/progman_commands.h"

namespace {

// Each buffer gets 16 guard bytes after its given size, so a helper that writes up to 16 bytes
// past the size changes a guard byte and fails requireBounded.
constexpr size_t kCanary = 16;
// The fill byte is not NUL, so an untouched buffer holds no terminator. A helper that returns
// without writing its NUL therefore fails the memchr check.
constexpr char kCanaryByte = '\x5A';

// A buffer of size bytes followed by guard bytes that must stay untouched.
struct Guarded {
  explicit Guarded(size_t size) : size(size), bytes(size + kCanary, kCanaryByte) {}
  char* data() { return bytes.data(); }
  // This reads up to the first NUL, so it only makes sense once requireBounded has found one. With
  // size 0 the buffer holds no NUL at all, which is why every caller asks for text() only when
  // size > 0.
  std::string text() const { return std::string(bytes.data()); }
  void requireBounded() const {
    for (size_t i = size; i < bytes.size(); ++i) FUZZ_REQUIRE(bytes[i] == kCanaryByte);
    // A helper given size 0 may write nothing, so the terminator is demanded only when there was
    // room for one.
    if (size > 0) FUZZ_REQUIRE(std::memchr(bytes.data(), '\0', size) != nullptr);
  }
  size_t size;
  std::vector<char> bytes;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A C text from the input: the helpers see it only up to its first NUL.
std::string consumeText(FuzzedDataProvider& in, size_t longest) {
  // The provider's string may hold NULs. Cutting at the first one (for example "ab\0cd" becomes
  // "ab") keeps the expected values built from it equal to what the C helpers see.
  std::string text = in.ConsumeRandomLengthString(longest);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Comparing texts with all separators dropped checks that normalizing may change or drop
// separators but no other character.
std::string withoutSeparators(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!isSeparator(c)) out.push_back(c);
  return out;
}

// normalizeSeparators works in place and may shorten the text. Copying through c_str keeps only
// what lies before its new NUL, not the stale tail of the old length.
std::string normalized(std::string text) {
  normalizeSeparators(text.data());
  return std::string(text.c_str());
}

// Only ASCII letters change, so bytes of 0x80 and above stay as they are when letter-case
// blindness is checked.
std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void checkNormalizeAndStrip(const std::string& text, char c) {
  const std::string once = normalized(text);
  FUZZ_REQUIRE(once.size() <= text.size());
  // After normalizing, no forward slash and no doubled backslash may remain.
  FUZZ_REQUIRE(once.find('/') == std::string::npos);
  FUZZ_REQUIRE(once.find("\\\\") == std::string::npos);
  FUZZ_REQUIRE(withoutSeparators(once) == withoutSeparators(text));
  FUZZ_REQUIRE(normalized(once) == once);  // idempotent

  std::string stripped = text;
  stripTrailing(stripped.data(), c);
  const std::string after(stripped.c_str());
  // stripTrailing must remove at most one trailing c. For example, "ab\\\\" with c '\\' becomes
  // "ab\\".
  if (!text.empty() && text.back() == c) {
    FUZZ_REQUIRE(after == text.substr(0, text.size() - 1));
  } else {
    FUZZ_REQUIRE(after == text);
  }
}

void checkBoundedText(const std::string& text, int number, size_t size) {
  Guarded copy(size);
  const int copied = copyText(copy.data(), size, text.c_str());
  copy.requireBounded();
  // A copy succeeds only when the text and its NUL fit. With size 5, "abcd" is copied but "abcde"
  // is refused, and a refused text leaves an empty string, never a cut-off prefix.
  FUZZ_REQUIRE(copied == (text.size() < size ? 1 : 0));
  if (size > 0) FUZZ_REQUIRE(copy.text() == (copied ? text : std::string()));

  Guarded formatted(size);
  const std::string expected = text + "-" + std::to_string(number);
  const int fits = formatText(formatted.data(), size, "%s-%d", text.c_str(), number);
  formatted.requireBounded();
  FUZZ_REQUIRE(fits == (expected.size() < size ? 1 : 0));
  if (size > 0) FUZZ_REQUIRE(formatted.text() == (fits ? expected : std::string()));
}

void checkFolderTexts(FuzzedDataProvider& in, const std::string& a, const std::string& b) {
  // This one size serves the home, canonical, composed and split-parent buffers alike. The range
  // reaches 0 so that empty buffers are tried too.
  const size_t size = in.ConsumeIntegralInRange<size_t>(0, 700);
  // Home folder: absent variables are null.
  const bool hasDrive = in.ConsumeBool(), hasPath = in.ConsumeBool();
  const std::string group = consumeText(in, 300);
  Guarded home(size);
  const int proposed =
      proposeHomeFolder(size > 0 ? home.data() : nullptr, size, hasDrive ? a.c_str() : nullptr,
                        hasPath ? b.c_str() : nullptr, group.c_str());
  home.requireBounded();
  if (proposed) {
    const std::string folder = home.text();
    // A proposed folder ends in a backslash followed by the group, so it is longer than the group
    // itself.
    FUZZ_REQUIRE(folder.size() > group.size());
    FUZZ_REQUIRE(
        folder.compare(folder.size() - group.size() - 1, std::string::npos, "\\" + group) == 0);
  } else if (size > 0) {
    FUZZ_REQUIRE(home.text().empty());
  }

  // Full-path comparison: symmetric, blind to ASCII letter case, and a text
  // that is not a full path names no folder. The canonical form is a fixed
  // point, full itself, and names the same folder as what it came from.
  const bool same = sameFullPath(a.c_str(), b.c_str());
  FUZZ_REQUIRE(same == sameFullPath(b.c_str(), a.c_str()));
  FUZZ_REQUIRE(same == sameFullPath(upperAscii(a).c_str(), b.c_str()));
  if (same) FUZZ_REQUIRE(isFullPath(a.c_str()) && isFullPath(b.c_str()));
  FUZZ_REQUIRE(!sameFullPath("", b.c_str()));
  Guarded canonical(size);
  const int made = canonicalFullPath(size > 0 ? canonical.data() : nullptr, size, a.c_str());
  canonical.requireBounded();
  if (made) {
    const std::string text = canonical.text();
    FUZZ_REQUIRE(isFullPath(a.c_str()) && isFullPath(text.c_str()));
    // The buffer is exactly the canonical text plus its NUL, so canonicalizing an already
    // canonical path must not make it any longer.
    std::string again(text.size() + 1, '\0');
    FUZZ_REQUIRE(canonicalFullPath(&again[0], again.size(), text.c_str()) == 1);
    FUZZ_REQUIRE(again.c_str() == text);
    FUZZ_REQUIRE(sameFullPath(a.c_str(), text.c_str()));
  } else if (size > 0) {
    FUZZ_REQUIRE(canonical.text().empty());
  }

  // The dialog's compose, and its split as the inverse of it.
  Guarded composed(size);
  const int fits = composeFolder(composed.data(), size, a.c_str(), b.c_str());
  composed.requireBounded();
  std::string parent = a;
  for (char& c : parent)
    if (c == '/') c = '\\';
  // The expected compose turns '/' in a into '\\' and adds one backslash unless a already ends in
  // one. It also adds one when a is empty: "C:/x" and "y" give "C:\\x\\y", while "" and "y" give
  // "\\y".
  const std::string expected = parent + (parent.empty() || parent.back() != '\\' ? "\\" : "") + b;
  FUZZ_REQUIRE(fits == (expected.size() < size ? 1 : 0));
  if (size > 0) FUZZ_REQUIRE(composed.text() == (fits ? expected : std::string()));

  const size_t nameSize = in.ConsumeIntegralInRange<size_t>(0, 300);
  Guarded splitParent(size), splitName(nameSize);
  const int split = splitFolder(a.c_str(), splitParent.data(), size, splitName.data(), nameSize);
  splitParent.requireBounded();
  splitName.requireBounded();
  if (split) {
    const std::string p = splitParent.text(), n = splitName.text();
    // A text with no separator splits into itself as the parent and an empty name.
    if (a.find_first_of("\\/") == std::string::npos) {
      FUZZ_REQUIRE(p == a && n.empty());
    } else {
      // Otherwise the split falls at exactly one separator. The parent is a prefix of a, the name
      // is everything after that one character, and the name holds no backslash.
      FUZZ_REQUIRE(p.size() + 1 + n.size() == a.size());
      FUZZ_REQUIRE(isSeparator(a[p.size()]) && a.compare(0, p.size(), p) == 0);
      FUZZ_REQUIRE(n.find('\\') == std::string::npos);
      char back[4096];
      if (composeFolder(back, sizeof back, p.c_str(), n.c_str()))
        FUZZ_REQUIRE(normalized(back) == normalized(a));
    }
  }
}

void checkNames(const std::string& name) {
  const char* problem = windowsNameProblem(name);
  // A name's acceptance must not change when its ASCII letters are upper-cased.
  FUZZ_REQUIRE((problem == nullptr) == (windowsNameProblem(upperAscii(name)) == nullptr));
  if (problem == nullptr) {
    FUZZ_REQUIRE(!name.empty() && name.size() <= kLongestWindowsName && name != "." &&
                 name != "..");
    FUZZ_REQUIRE(name.find_first_of("\\/:*?\"<>|") == std::string::npos);
    FUZZ_REQUIRE(name.back() != '.' && name.back() != ' ');
  }
  // The extension does not make a device name a file name.
  if (isWindowsDeviceName(name)) FUZZ_REQUIRE(isWindowsDeviceName(name + ".txt"));

  // A text fit for a command holds nothing that could end one, and nothing
  // that could split a field unless it is quoted; one fit to stand bare holds
  // neither.
  if (commandTextProblem(name) == nullptr) {
    FUZZ_REQUIRE(!name.empty() && name.find_first_of("\"[]\x7f") == std::string::npos);
    for (char c : name) FUZZ_REQUIRE(static_cast<unsigned char>(c) >= 32);
    FUZZ_REQUIRE(commandFieldNeedsQuotes(name) == (name.find_first_of("(),") != std::string::npos));
  }
  if (bareCommandTextProblem(name) == nullptr)
    FUZZ_REQUIRE(commandTextProblem(name) == nullptr && !commandFieldNeedsQuotes(name));
}

void checkCommands(FuzzedDataProvider& in) {
  const std::string group = consumeText(in, 200);
  const std::string display = consumeText(in, 200);
  const std::string dir = consumeText(in, 300);
  const std::string program = consumeText(in, 300);
  const std::string startup = consumeText(in, 300);
  const std::string uninstaller = consumeText(in, 300);
  const ProductConfig config{group.c_str(),
                             display.c_str(),
                             "p.ini",
                             1,
                             "?",
                             "p.exe",
                             "",
                             1,
                             in.ConsumeIntegral<int32_t>(),
                             "",
                             "",
                             1};
  InstallPaths paths{};
  // These requirements hold only as long as each InstallPaths field can take a text of up to 300
  // characters plus its NUL.
  FUZZ_REQUIRE(copyText(paths.installDir, sizeof paths.installDir, dir.c_str()) == 1);
  FUZZ_REQUIRE(copyText(paths.programPath, sizeof paths.programPath, program.c_str()) == 1);
  FUZZ_REQUIRE(copyText(paths.startupCommand, sizeof paths.startupCommand, startup.c_str()) == 1);
  FUZZ_REQUIRE(copyText(paths.uninstallerPath, sizeof paths.uninstallerPath, uninstaller.c_str()) ==
               1);
  const size_t size = in.ConsumeIntegralInRange<size_t>(0, 1100);
  // Numbers 0 and 11 lie just outside 1..10 and must be refused with 0 whatever the buffer. Each
  // number inside the range either yields the intact command or, given room, an empty text.
  for (int number = 0; number <= 11; ++number) {
    Guarded command(size);
    // With size 0 the helper gets a null buffer, as in the folder checks.
    const int result =
        formatProgmanCommand(number, config, paths, size > 0 ? command.data() : nullptr, size);
    command.requireBounded();
    if (number < 1 || number > 10) {
      FUZZ_REQUIRE(result == 0);
    } else if (result == 1) {
      requireIntactCommand(number, config, paths, command.data());
    } else if (size > 0) {
      FUZZ_REQUIRE(command.text().empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The provider hands out bytes in call order, so reordering these calls or the consumes inside
  // them changes what every saved input means.
  const std::string a = consumeText(in, 600);
  const std::string b = consumeText(in, 600);
  // The character to strip is b's first character, or a backslash when b is empty.
  checkNormalizeAndStrip(a, b.empty() ? '\\' : b[0]);
  checkBoundedText(a, in.ConsumeIntegral<int>(), in.ConsumeIntegralInRange<size_t>(0, 700));
  checkFolderTexts(in, a, b);
  checkNames(a);
  checkCommands(in);
  return 0;
}
