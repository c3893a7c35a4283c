// The installation's steps in order, and the answers a silent run gives in
// place of the user. It owns the process-wide state and puts the questions,
// but touches no file itself: the folder, extraction, the settings file and
// the shell each go through their own subsystem, handed what it needs.
#include "driver/install_sequence.h"

#include <direct.h>

#include <cstring>

#include "common/bounded_text.h"
#include "common/fixed_names.h"
#include "common/install_paths.h"
#include "common/product_formats.h"
#include "common/text_sizes.h"
#include "destination/destination.h"
#include "destination/full_path.h"
#include "destination/settings_file.h"
#include "driver/command_line.h"
#include "driver/install_texts.h"
#include "driver/silent_exit.h"
#include "payload/extract.h"
#include "payload/own_payload.h"
#include "payload/progress_window.h"
#include "shell/close_running.h"
#include "shell/installed_entry.h"
#include "shell/progman_client.h"
#include "shell/progman_sequence.h"

namespace {

HINSTANCE setupInstance;
// What this program installs, read from its own payload at the start.
const ProductConfig* product;
// The chosen folder and the paths derived from it.
InstallPaths paths;
char commandBuffer[kPathBufferSize];
char messageBuffer[kPathBufferSize];
char captionBuffer[kPathBufferSize];
// What the command line asked for; the interactive road when no switch was
// given. A silent run shows no window, never asks and never starts the
// product: every question gets the answer the switches give, and the
// result is the exit code (silent_exit.h).
SetupCommandLine commandLine;
// The folders a silent run created for the installation folder, removed
// again when it fails.
MadeFolders madeFolders;
// What tells the product's running copies from other windows.
ProductWindows productWindows;

void warnToCloseRunningCopies() {
  formatText(messageBuffer, sizeof messageBuffer, product_format::kCloseCopiesWarning,
             product->displayName, product->displayName);
  MessageBoxA(nullptr, messageBuffer, "Close Running Copies First!",
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

void offerToStartProduct() {
  if (commandLine.silent) return;
  formatText(messageBuffer, sizeof messageBuffer, product_format::kInstalledQuestion,
             product->displayName, product->displayName);
  // Topmost, as the Startup question: the shell's folder windows for the
  // groups open around this time and would otherwise cover the question.
  if (MessageBoxA(nullptr, messageBuffer, "Installation Successful",
                  MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL) != IDYES) {
    return;
  }
  if (formatStartCommand(commandBuffer, sizeof commandBuffer, paths.programPath)) {
    WinExec(commandBuffer, SW_SHOW);
  }
}

void reportFailure(int extractResult) {
  if (commandLine.silent) return;
  formatText(captionBuffer, sizeof captionBuffer, product_format::kFailedCaption,
             product->displayName);
  const char* text = failureMessageText(extractResult);
  MessageBoxA(nullptr, text != nullptr ? text : failureMessageText(kExtractCannotCreate),
              captionBuffer, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// The payload's longest path: the folder must leave room for it.
const char* longestPayloadPath(const PayloadTables& tables) {
  const char* longest = kUninstallerFileName;
  size_t length = sizeof kUninstallerFileName - 1;
  for (int32_t i = 0; i < tables.fileCount; ++i) {
    const size_t here = tables.filePaths[i] != nullptr ? std::strlen(tables.filePaths[i]) : 0;
    if (here > length) {
      longest = tables.filePaths[i];
      length = here;
    }
  }
  return longest;
}

// Settles paths.installDir: the dialog's road, or the silent one. Returns 1
// to go on, or 0 with the process's exit code in *exitCode.
int settleDestination(const PayloadTables& tables, int* exitCode) {
  const char* longest = longestPayloadPath(tables);
  if (commandLine.silent) {
    *exitCode = kSilentBadFolder;
    return settleFolderSilently(*product, commandLine.folder, paths.installDir,
                                sizeof paths.installDir, &madeFolders, longest);
  }
  *exitCode = 0;
  if (chooseDestination(setupInstance, nullptr, *product, paths.installDir, sizeof paths.installDir,
                        longest)) {
    return 1;
  }
  MessageBoxA(nullptr,
              "The application will not be installed at this time.If you decide to install the "
              "application later, just launch this program again to complete the installation "
              "process.",
              "Application Not Installed", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  return 0;
}

bool wantsStartupItem() {
  if (commandLine.silent) return commandLine.addStartup;
  // Topmost: the folder windows that the shell opens for the group commands
  // come up after the question and would hide it. Wine's message box ignores
  // MB_TOPMOST; MB_SYSTEMMODAL (application-modal and topmost on Windows)
  // makes it topmost there too.
  return MessageBoxA(nullptr, product->startupQuestion, "Add To Startup Group",
                     MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL) == IDYES;
}

// Lists the product among the installed programs, when its uninstaller is
// the one that removes the entry again.
void listAmongInstalledPrograms(const PayloadTables& tables) {
  if (product->shipsUninstaller == 0) return;
  uint64_t bytes = 0;
  for (int32_t i = 0; i < tables.fileCount; ++i) bytes += tables.fileSizes[i];
  static InstalledEntry entry;
  if (buildInstalledEntry(*product, paths, bytes, &entry)) writeInstalledEntry(entry);
}

}  // namespace

int runInstallation(HINSTANCE instance, const ProductConfig& config, const PayloadTables& tables) {
  setupInstance = instance;
  product = &config;

  int exitCode = 0;
  if (!settleDestination(tables, &exitCode)) return exitCode;

  // Payload paths are relative to the installation folder.
  _chdir(paths.installDir);

  HWND progressWindow = commandLine.silent ? nullptr : createProgressWindow(setupInstance);

  if (product->askUserToClose && !commandLine.silent) {
    warnToCloseRunningCopies();
  } else {
    // A folder that cannot be resolved leaves no window counted as a copy;
    // the notice and the waits are the same.
    describeProductWindows(&productWindows, product->displayName, paths.installDir, systemFullPath);
    if (commandLine.silent) {
      closeRunningCopiesQuietly(productWindows);
    } else {
      closeRunningCopies(productWindows);
    }
  }

  ExtractJournal journal{};
  const int extractResult = extractPayload(tables, &journal, progressWindow, showProgress);
  if (extractResult != kExtractSuccess) {
    reportFailure(extractResult);
    removePayload(&journal, nullptr, nullptr);
    if (!commandLine.silent) return 0;
    // Out of the folder, so that the folders the run made can go too.
    _chdir("\\");
    removeMadeFolders(&madeFolders);
    return silentExitCode(extractResult);
  }
  if (progressWindow != nullptr) DestroyWindow(progressWindow);

  buildInstallPaths(*product, &paths);
  initDdeClient();
  sendProductGroupCommands(kProgramManagerService, *product, paths);
  if (product->offerStartup != 0 && wantsStartupItem()) {
    sendStartupGroupCommands(kProgramManagerService, *product, paths);
  }
  closeDdeClient();
  writeDataDir(product->settingsFileName, paths.installDir);
  listAmongInstalledPrograms(tables);
  offerToStartProduct();
  return 0;
}

int runSetup(HINSTANCE instance) {
  if (!parseSetupCommandLine(GetCommandLineA(), &commandLine)) {
    if (!commandLine.silentRequested) {
      static char refusal[2 * kPathBufferSize];
      formatRefusedArguments(refusal, sizeof refusal, commandLine.problem);
      MessageBoxA(nullptr, refusal, kUnusablePayloadCaption,
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    return kSilentRefusedArguments;
  }
  if (commandLine.usage) {
    MessageBoxA(nullptr, kSetupUsage, kUnusablePayloadCaption,
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    return 0;
  }
  LoadedPayload payload;
  const char* reason = nullptr;
  const int loaded = loadOwnPayload(&payload, &reason);
  if (loaded != kPayloadLoaded && commandLine.silent) {
    return loaded == kPayloadNoMemory ? kSilentOutOfMemory : kSilentDamaged;
  }
  if (loaded != kPayloadLoaded) {
    // Nothing has been touched yet, and nothing will be.
    formatPayloadProblem(messageBuffer, sizeof messageBuffer, loaded, reason);
    MessageBoxA(nullptr, messageBuffer, kUnusablePayloadCaption,
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 1;
  }
  return runInstallation(instance, payload.product, payload.tables);
}
