// Formatting each numbered command from the product's texts and paths. Every
// text is checked where it is placed, whatever made the record, and a command
// that does not fit is refused whole: nothing sent can differ from the
// command meant.
#include "shell/progman_commands.h"

#include <cstring>

#include "common/bounded_text.h"
#include "common/product_formats.h"
#include "common/product_text.h"
#include "common/text_sizes.h"

namespace {

int refuse(char* buf, size_t size) {
  if (buf != nullptr && size > 0) buf[0] = '\0';
  return 0;
}

// A path goes between double quotes, which it cannot leave only if it holds
// none; Windows paths never do, nor control characters.
bool isQuotablePath(const char* path) {
  if (path == nullptr) return false;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '"' || static_cast<unsigned char>(*p) < 32) return false;
  }
  return path[0] != '\0';
}

// The startup command is "path" arguments: a quoted path that stays within
// its quotes, then the arguments, which stand unquoted in the command.
bool isSafeStartupCommand(const char* command) {
  if (command == nullptr || command[0] != '"') return false;
  const char* close = std::strchr(command + 1, '"');
  if (close == nullptr || close == command + 1) return false;
  for (const char* p = command + 1; p < close; ++p) {
    if (static_cast<unsigned char>(*p) < 32) return false;
  }
  const char* arguments = close + 1;
  // Empty arguments leave no field text to check; anything else is a text
  // of the product like the names.
  return arguments[0] == '\0' || bareCommandTextProblem(arguments) == nullptr;
}

// A group or item name as its field of a command: bare, or in double quotes
// when it holds ( ) or , (which would otherwise end or split the field), into
// field (size bytes). Returns 1, or 0 when the name may not be sent at all
// or does not fit.
int nameField(char* field, size_t size, const char* name) {
  if (name == nullptr || commandTextProblem(name) != nullptr) return refuse(field, size);
  return formatText(field, size, commandFieldNeedsQuotes(name) ? "\"%s\"" : "%s", name);
}

}  // namespace

int formatProgmanCommand(int number, const ProductConfig& config, const InstallPaths& paths,
                         char* buf, size_t size) {
  // Every product text and path is checked before it is placed, so that no
  // record, however it was made, can send a command other than the one meant.
  char group[kPathBufferSize];
  char item[kPathBufferSize];
  const bool groupSendable = nameField(group, sizeof group, config.groupName) != 0;
  const bool itemSendable = nameField(item, sizeof item, config.displayName) != 0;
  switch (number) {
    case 1:
      if (!groupSendable) break;
      return formatText(buf, size, product_format::kCreateGroup, group);
    case 2:
      if (!groupSendable) break;
      return formatText(buf, size, product_format::kShowGroup, group);
    case 3:
      if (!itemSendable) break;
      return formatText(buf, size, product_format::kReplaceItem, item);
    case 4:
      if (!itemSendable || !isQuotablePath(paths.programPath) || !isQuotablePath(paths.installDir))
        break;
      // The name goes bare even with a blank in it; the two paths are quoted.
      return formatText(buf, size, product_format::kAddProgramItem, paths.programPath, item,
                        paths.installDir);
    case 5: return formatText(buf, size, product_format::kReplaceItem, "Uninstall");
    case 6:
      if (!isQuotablePath(paths.uninstallerPath) || !isQuotablePath(paths.installDir)) break;
      return formatText(buf, size, product_format::kAddUninstallItem, paths.uninstallerPath,
                        paths.installDir);
    case 7: return formatText(buf, size, product_format::kCreateGroup, "Startup");
    case 8: return formatText(buf, size, product_format::kShowGroup, "Startup");
    case 9:
      if (!groupSendable) break;
      return formatText(buf, size, product_format::kReplaceItem, group);
    case 10:
      if (!groupSendable || !isSafeStartupCommand(paths.startupCommand) ||
          !isQuotablePath(paths.installDir))
        break;
      // The startup command carries its own quotes around the program path,
      // so the arguments stay outside them.
      return formatText(buf, size, product_format::kAddStartupItem, paths.startupCommand, group,
                        paths.installDir, static_cast<int>(config.startupMinimized));
    default: break;
  }
  return refuse(buf, size);
}

int formatRemovalCommand(int number, const ProductConfig& config, char* buf, size_t size) {
  // Quoted as when it was created, so that the shell reads the same name.
  char group[kPathBufferSize];
  const bool groupSendable = nameField(group, sizeof group, config.groupName) != 0;
  switch (number) {
    case 1:
      if (!groupSendable) break;
      return formatText(buf, size, product_format::kDeleteGroup, group);
    case 2: return formatText(buf, size, product_format::kShowGroup, "Startup");
    case 3:
      if (!groupSendable) break;
      return formatText(buf, size, product_format::kDeleteItem, group);
    default: break;
  }
  return refuse(buf, size);
}
