#include "shell/progman_sequence.h"

#include <windows.h>

#include "common/text_sizes.h"
#include "shell/progman_client.h"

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

int registerWithService(const char* serviceName, const ProductConfig& config,
                        const InstallPaths& paths) {
  initDdeClient();
  int accepted = sendCommands(serviceName, kFirstGroupCommand, kLastGroupCommand, config, paths);
  // Topmost: the folder windows that the shell opens for the group commands
  // come up after the question and would hide it. Wine's message box ignores
  // MB_TOPMOST; MB_SYSTEMMODAL (application-modal and topmost on Windows)
  // makes it topmost there too.
  if (config.offerStartup != 0 &&
      MessageBoxA(nullptr, config.startupQuestion, "Add To Startup Group",
                  MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL) == IDYES) {
    accepted += sendCommands(serviceName, kFirstStartupCommand, kLastStartupCommand, config, paths);
  }
  closeDdeClient();
  return accepted;
}
