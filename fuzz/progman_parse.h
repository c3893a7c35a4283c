// How a Program Manager server splits an execute string: "[Name(f1,f2,...)]"
// repeated, fields separated by "," and ended by ")". Inside double quotes
// nothing separates or ends. The fuzzers use it to show that a command
// setup.exe formats is one command with the fields it meant.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct ParsedCommand {
  std::string name;
  std::vector<std::string> fields;  // as written, quotes included
};

// Returns false when text is not a sequence of well-formed commands.
inline bool parseProgmanCommands(std::string_view text, std::vector<ParsedCommand>* out) {
  out->clear();
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '[') return false;
    const size_t open = text.find('(', at);
    if (open == std::string_view::npos) return false;
    ParsedCommand command;
    command.name = std::string(text.substr(at + 1, open - at - 1));
    if (command.name.find_first_of("[]),\"") != std::string::npos) return false;
    at = open + 1;
    std::string field;
    bool quoted = false;
    for (;; ++at) {
      if (at >= text.size()) return false;
      const char c = text[at];
      if (c == '"') quoted = !quoted;
      if (!quoted && (c == ',' || c == ')')) {
        command.fields.push_back(field);
        field.clear();
        if (c == ')') break;
        continue;
      }
      field.push_back(c);
    }
    ++at;
    if (at >= text.size() || text[at] != ']') return false;
    ++at;
    out->push_back(command);
  }
  return !out->empty();
}
