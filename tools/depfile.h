// The dependency file mksetup writes for a build system (--depfile): one
// Makefile rule, as gcc -MD writes one, naming the outputs of the run as its
// targets and every file the run read as its prerequisites, so that make,
// Ninja or CMake pack again when any of them changes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// name as a word of a Makefile rule: a blank or tab gets a backslash before
// it (and the backslashes already before it are doubled), as do "#" and ":";
// "$" is doubled, and backslashes that end the name are doubled so that they
// do not escape what follows. Returns 1, or 0 for a name holding a line
// break, which a Makefile cannot hold.
int makeRuleWord(std::string_view name, std::string* word);

// "target1 target2: \\\n  input1 \\\n  input2\n", each name as
// makeRuleWord writes it and each input once, in the order given. Returns 1,
// or 0 with a message naming the file that cannot be written in *error.
int dependencyRule(const std::vector<std::string>& targets, const std::vector<std::string>& inputs,
                   std::string* rule, std::string* error);
