#include "shell/progman_commands.h"

#include "common/bounded_text.h"

int formatProgmanCommand(int number, const ProductConfig& config, const InstallPaths& paths,
                         char* buf, size_t size) {
  switch (number) {
    case 1:
      return formatText(buf, size, "[CreateGroup(%s)]", config.groupName);
    case 2:
      return formatText(buf, size, "[ShowGroup(%s,5)]", config.groupName);
    case 3:
      return formatText(buf, size, "[ReplaceItem(%s)]", config.displayName);
    case 4:
      // The name goes unquoted even with a blank in it; the two paths are quoted.
      return formatText(buf, size, "[AddItem(\"%s\",%s,,,,,\"%s\")]", paths.programPath,
                        config.displayName, paths.installDir);
    case 5:
      return copyText(buf, size, "[ReplaceItem(Uninstall)]");
    case 6:
      return formatText(buf, size, "[AddItem(\"%s\",Uninstall,,,,,\"%s\")]",
                        paths.uninstallerPath, paths.installDir);
    case 7:
      return copyText(buf, size, "[CreateGroup(Startup)]");
    case 8:
      return copyText(buf, size, "[ShowGroup(Startup,5)]");
    case 9:
      return formatText(buf, size, "[ReplaceItem(%s)]", config.groupName);
    case 10:
      // The startup command carries its own quotes around the program path,
      // so the arguments stay outside them.
      return formatText(buf, size, "[AddItem(%s,%s,,,,,\"%s\",,%d)]", paths.startupCommand,
                        config.groupName, paths.installDir,
                        static_cast<int>(config.startupMinimized));
    default:
      if (buf != nullptr && size > 0) buf[0] = '\0';
      return 0;
  }
}
