// The Makefile rule of --depfile: what mksetup read, for the build system
// that runs it.
#include "tools/depfile.h"

#include <set>

int makeRuleWord(std::string_view name, std::string* word) {
  word->clear();
  size_t backslashes = 0;  // just written, not yet followed by anything else
  for (const char c : name) {
    if (c == '\n' || c == '\r') return 0;
    if (c == ' ' || c == '\t' || c == '#' || c == ':') {
      // Make reads 2N+1 backslashes before one of these as N and the
      // character itself.
      word->append(backslashes + 1, '\\');
    } else if (c == '$') {
      word->push_back('$');
    }
    word->push_back(c);
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  // Before the blank or line end that follows the word, 2N backslashes
  // stand for N.
  word->append(backslashes, '\\');
  return 1;
}

int dependencyRule(const std::vector<std::string>& targets, const std::vector<std::string>& inputs,
                   std::string* rule, std::string* error) {
  rule->clear();
  std::string word;
  for (const std::string& target : targets) {
    if (!makeRuleWord(target, &word)) {
      *error = "the output \"" + target + "\" has a line break, which a depfile cannot hold";
      return 0;
    }
    if (!rule->empty()) rule->push_back(' ');
    *rule += word;
  }
  rule->push_back(':');
  std::set<std::string> seen;
  for (const std::string& input : inputs) {
    if (!seen.insert(input).second) continue;
    if (!makeRuleWord(input, &word)) {
      *error = "the input \"" + input + "\" has a line break, which a depfile cannot hold";
      return 0;
    }
    *rule += " \\\n  " + word;
  }
  rule->push_back('\n');
  return 1;
}
