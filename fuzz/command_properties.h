// What "the command it meant" is: the one command of the table, with the
// product's texts and paths each in its own field.
#pragma once
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/progman_parse.h"
#include "shell/progman_commands.h"

// A name as its field: quoted exactly when it holds ( ) or ,.
inline std::string nameField(const char* name) {
  const std::string text = name;
  return text.find_first_of("(),") == std::string::npos ? text : "\"" + text + "\"";
}

inline ParsedCommand expectedCommand(int number, const ProductConfig& c, const InstallPaths& p) {
  const std::string q = "\"";
  const std::string dir = q + p.installDir + q;
  const std::string group = nameField(c.groupName);
  const std::string item = nameField(c.displayName);
  switch (number) {
    case 1: return {"CreateGroup", {group}};
    case 2: return {"ShowGroup", {group, "5"}};
    case 3: return {"ReplaceItem", {item}};
    case 4: return {"AddItem", {q + p.programPath + q, item, "", "", "", "", dir}};
    case 5: return {"ReplaceItem", {"Uninstall"}};
    case 6: return {"AddItem", {q + p.uninstallerPath + q, "Uninstall", "", "", "", "", dir}};
    case 7: return {"CreateGroup", {"Startup"}};
    case 8: return {"ShowGroup", {"Startup", "5"}};
    case 9: return {"ReplaceItem", {group}};
    default:
      return {
          "AddItem",
          {p.startupCommand, group, "", "", "", "", dir, "", std::to_string(c.startupMinimized)}};
  }
}

// A formatted command (result 1) parses as exactly that one command.
inline void requireIntactCommand(int number, const ProductConfig& config, const InstallPaths& paths,
                                 const char* text) {
  std::vector<ParsedCommand> parsed;
  FUZZ_REQUIRE(parseProgmanCommands(text, &parsed));
  FUZZ_REQUIRE(parsed.size() == 1);
  const ParsedCommand expected = expectedCommand(number, config, paths);
  FUZZ_REQUIRE(parsed[0].name == expected.name);
  FUZZ_REQUIRE(parsed[0].fields == expected.fields);
}
