#include "shell/progman_commands.h"

#include <cstring>

#include "common/bounded_text.h"
#include "common/product_formats.h"
#include "common/product_text.h"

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
  return arguments[0] == '\0' || commandTextProblem(arguments) == nullptr;
}

bool isSafeName(const char* text) { return text != nullptr && commandTextProblem(text) == nullptr; }

}  // namespace

int formatProgmanCommand(int number, const ProductConfig& config, const InstallPaths& paths,
                         char* buf, size_t size) {
  // Every product text and path is checked before it is placed, so that no
  // record, however it was made, can send a command other than the one meant.
  switch (number) {
    case 1:
      if (!isSafeName(config.groupName)) break;
      return formatText(buf, size, product_format::kCreateGroup, config.groupName);
    case 2:
      if (!isSafeName(config.groupName)) break;
      return formatText(buf, size, product_format::kShowGroup, config.groupName);
    case 3:
      if (!isSafeName(config.displayName)) break;
      return formatText(buf, size, product_format::kReplaceItem, config.displayName);
    case 4:
      if (!isSafeName(config.displayName) || !isQuotablePath(paths.programPath) ||
          !isQuotablePath(paths.installDir))
        break;
      // The name goes unquoted even with a blank in it; the two paths are quoted.
      return formatText(buf, size, product_format::kAddProgramItem, paths.programPath,
                        config.displayName, paths.installDir);
    case 5: return formatText(buf, size, product_format::kReplaceItem, "Uninstall");
    case 6:
      if (!isQuotablePath(paths.uninstallerPath) || !isQuotablePath(paths.installDir)) break;
      return formatText(buf, size, product_format::kAddUninstallItem, paths.uninstallerPath,
                        paths.installDir);
    case 7: return formatText(buf, size, product_format::kCreateGroup, "Startup");
    case 8: return formatText(buf, size, product_format::kShowGroup, "Startup");
    case 9:
      if (!isSafeName(config.groupName)) break;
      return formatText(buf, size, product_format::kReplaceItem, config.groupName);
    case 10:
      if (!isSafeName(config.groupName) || !isSafeStartupCommand(paths.startupCommand) ||
          !isQuotablePath(paths.installDir))
        break;
      // The startup command carries its own quotes around the program path,
      // so the arguments stay outside them.
      return formatText(buf, size, product_format::kAddStartupItem, paths.startupCommand,
                        config.groupName, paths.installDir,
                        static_cast<int>(config.startupMinimized));
    default: break;
  }
  return refuse(buf, size);
}

int formatRemovalCommand(int number, const ProductConfig& config, char* buf, size_t size) {
  switch (number) {
    case 1:
      if (!isSafeName(config.groupName)) break;
      return formatText(buf, size, product_format::kDeleteGroup, config.groupName);
    case 2: return formatText(buf, size, product_format::kShowGroup, "Startup");
    case 3:
      if (!isSafeName(config.groupName)) break;
      return formatText(buf, size, product_format::kDeleteItem, config.groupName);
    default: break;
  }
  return refuse(buf, size);
}
