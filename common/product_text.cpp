// The product text rules over bytes alone, so that mksetup on Linux and
// setup.exe on any Windows judge a text alike; nothing here asks the system.
#include "common/product_text.h"

#include <cstring>

#include "common/name_fold.h"

namespace {

bool isControl(unsigned char c) { return c < 32 || c == 127; }

bool equalsAsciiCaseless(std::string_view text, const char* upper) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if (upper[i] == '\0' || foldAsciiCase(text[i]) != foldAsciiCase(upper[i])) return false;
  }
  return upper[i] == '\0';
}

// The digit of COMn and LPTn: 0 to 9, and the superscripts one to three of
// the Western code pages, which Windows takes for the same ports.
bool isPortDigit(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (c >= '0' && c <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

}  // namespace

const char* commandTextProblem(std::string_view text) {
  if (text.empty()) return "it is empty";
  for (char c : text) {
    if (c == '"' || c == '[' || c == ']')
      return "it holds one of \" [ ], which end a Program Manager command whether quoted or not";
    if (isControl(static_cast<unsigned char>(c))) return "it holds a control character";
  }
  return nullptr;
}

bool commandFieldNeedsQuotes(std::string_view text) {
  for (char c : text) {
    if (c == '(' || c == ')' || c == ',') return true;
  }
  return false;
}

const char* bareCommandTextProblem(std::string_view text) {
  if (const char* why = commandTextProblem(text)) return why;
  if (commandFieldNeedsQuotes(text))
    return "it holds one of ( ) , which split a Program Manager command, and the startup "
           "command's field already holds the program's quoted path, so it cannot be quoted";
  return nullptr;
}

// No substr() here: its range check throws, and one throw would link the C++
// runtime's exception support, several times the engine's size, into setup.exe.
bool isWindowsDeviceName(std::string_view name) {
  std::string_view base = name;
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) base.remove_suffix(name.size() - dot);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  // One text of names, each ended by its NUL, rather than a table of
  // pointers: each pointer would need a base relocation in the engines.
  static const char kDevices[] = "CON\0PRN\0AUX\0NUL\0CONIN$\0CONOUT$\0";
  for (const char* device = kDevices; *device != '\0'; device += std::strlen(device) + 1) {
    if (equalsAsciiCaseless(base, device)) return true;
  }
  if (base.size() != 4 || !isPortDigit(base[3])) return false;
  const std::string_view port(base.data(), 3);
  return equalsAsciiCaseless(port, "COM") || equalsAsciiCaseless(port, "LPT");
}

const char* windowsNameProblem(std::string_view name) {
  if (name.empty()) return "it is empty";
  // By hand: string_view's == would be a function of its own in the engines.
  if (name[0] == '.' && name.size() <= 2 && name.back() == '.') return "it is \".\" or \"..\"";
  if (name.size() > kLongestWindowsName) return "it is longer than 255 characters";
  for (char c : name) {
    if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      return "it holds one of \\ / : * ? \" < > |, which Windows does not allow in a name";
    if (static_cast<unsigned char>(c) < 32) return "it holds a control character";
  }
  // Windows drops them, so "a." would silently become "a".
  if (name.back() == '.' || name.back() == ' ') return "it ends in a dot or a blank";
  if (isWindowsDeviceName(name))
    return "it is a device name of Windows (CON, PRN, AUX, NUL, COMn, LPTn), which no file can "
           "have, with or without an extension";
  return nullptr;
}

const char* groupNameProblem(std::string_view name) {
  // The names the shell gives its Startup group: Program Manager's own and
  // the folder's on-disk name in the localised Windows versions that wrote
  // it in ASCII. The others (the French, Finnish, Czech, Hungarian, Russian,
  // Greek, Japanese ones...) need bytes above 127, refused below.
  // One text of names, each ended by its NUL (see kDevices).
  static const char kStartupNames[] =
      "Startup\0"                // English ("StartUp" in Program Manager)
      "Autostart\0"              // German, Swedish, Polish
      "Opstarten\0"              // Dutch
      "Oppstart\0"               // Norwegian
      "Start\0"                  // Danish
      "Inicio\0"                 // Spanish
      "Inici\0"                  // Catalan
      "Inicializar\0"            // Portuguese (Brazil)
      "Arranque\0"               // Portuguese (Portugal)
      "Esecuzione automatica\0"  // Italian
      "Pornire\0"                // Romanian
      "Pokretanje\0"             // Croatian
      "Zagon\0";                 // Slovenian
  const auto isWhiteSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  if (!name.empty() && (isWhiteSpace(name.front()) || isWhiteSpace(name.back())))
    return "it begins or ends with white space, which the shell trims: the product's items would "
           "go into the group of the trimmed name, another product's, and its uninstaller would "
           "delete that group";
  for (char c : name) {
    if (static_cast<unsigned char>(c) > 127)
      return "it holds a byte above 127, another letter in each code page (one of them may spell "
             "the Startup group's localised name there); group names are ASCII";
  }
  for (const char* reserved = kStartupNames; *reserved != '\0';
       reserved += std::strlen(reserved) + 1) {
    if (equalsAsciiCaseless(name, reserved))
      return "it is the name of the shell's Startup group (in some language of Windows), whose "
             "items run at every logon and which the uninstaller would delete whole";
  }
  return nullptr;
}

const char* listedTextProblem(std::string_view text) {
  if (text.empty()) return "it is empty (leave the field out when there is nothing to list)";
  if (text.size() > kLongestListedText) return "it is longer than 255 characters";
  for (char c : text) {
    if (isControl(static_cast<unsigned char>(c))) return "it holds a control character";
  }
  return nullptr;
}
