// Sending the numbered commands in turn. A command that cannot be formatted
// whole is skipped, never sent cut short, and the uninstaller deletes the
// Startup item only once Startup is known to be the active group.
#include "shell/progman_sequence.h"

#include "common/text_sizes.h"
#include "shell/progman_client.h"
#include "shell/progman_commands.h"

namespace {

int sendCommands(const char* serviceName, int first, int last, const ProductConfig& config,
                 const InstallPaths& paths) {
  char command[kPathBufferSize];
  int accepted = 0;
  for (int number = first; number <= last; ++number) {
    // Sending a command cut short could act on the wrong group or item.
    if (!formatProgmanCommand(number, config, paths, command, sizeof command)) continue;
    if (sendDdeExecute(serviceName, command) != 0) ++accepted;
  }
  return accepted;
}

}  // namespace

int sendProductGroupCommands(const char* serviceName, const ProductConfig& config,
                             const InstallPaths& paths) {
  return sendCommands(serviceName, kFirstGroupCommand, kLastGroupCommand, config, paths);
}

int sendStartupGroupCommands(const char* serviceName, const ProductConfig& config,
                             const InstallPaths& paths) {
  return sendCommands(serviceName, kFirstStartupCommand, kLastStartupCommand, config, paths);
}

int sendProductRemovalCommands(const char* serviceName, const ProductConfig& config,
                               bool withStartupItem) {
  char command[kPathBufferSize];
  int accepted = 0;
  const int last = withStartupItem ? kLastRemovalCommand : kLastGroupRemovalCommand;
  for (int number = kFirstRemovalCommand; number <= last; ++number) {
    if (!formatRemovalCommand(number, config, command, sizeof command)) continue;
    const bool done = sendDdeExecute(serviceName, command) != 0;
    if (done) ++accepted;
    // DeleteItem acts on whichever group is active: unless Startup became
    // that group, it could take an item of the same name from another one.
    if (number == kFirstStartupRemovalCommand && !done) break;
  }
  return accepted;
}
