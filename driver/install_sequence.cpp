#include "driver/install_sequence.h"

#include <direct.h>

#include "common/bounded_text.h"
#include "common/fixed_names.h"
#include "common/install_paths.h"
#include "common/product_formats.h"
#include "common/text_sizes.h"
#include "destination/destination.h"
#include "destination/full_path.h"
#include "destination/settings_file.h"
#include "driver/install_texts.h"
#include "payload/extract.h"
#include "payload/own_payload.h"
#include "payload/progress_window.h"
#include "shell/close_running.h"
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
// What tells the product's running copies from other windows.
ProductWindows productWindows;

void warnToCloseRunningCopies() {
  formatText(messageBuffer, sizeof messageBuffer, product_format::kCloseCopiesWarning,
             product->displayName, product->displayName);
  MessageBoxA(nullptr, messageBuffer, "Close Running Copies First!",
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

void offerToStartProduct() {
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
  formatText(captionBuffer, sizeof captionBuffer, product_format::kFailedCaption,
             product->displayName);
  const char* text = failureMessageText(extractResult);
  MessageBoxA(nullptr, text != nullptr ? text : failureMessageText(kExtractCannotCreate),
              captionBuffer, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace

int runInstallation(HINSTANCE instance, const ProductConfig& config, const PayloadTables& tables) {
  setupInstance = instance;
  product = &config;

  if (!chooseDestination(setupInstance, nullptr, *product, paths.installDir,
                         sizeof paths.installDir)) {
    MessageBoxA(nullptr,
                "The application will not be installed at this time.If you decide to install the "
                "application later, just launch this program again to complete the installation "
                "process.",
                "Application Not Installed", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    return 0;
  }

  // Payload paths are relative to the installation folder.
  _chdir(paths.installDir);

  HWND progressWindow = createProgressWindow(setupInstance);

  if (product->askUserToClose) {
    warnToCloseRunningCopies();
  } else {
    // A folder that cannot be resolved leaves no window counted as a copy;
    // the notice and the waits are the same.
    describeProductWindows(&productWindows, product->displayName, paths.installDir, systemFullPath);
    closeRunningCopies(productWindows);
  }

  ExtractJournal journal{};
  const int extractResult = extractPayload(tables, &journal, progressWindow, showProgress);
  if (extractResult != kExtractSuccess) {
    reportFailure(extractResult);
    removePayload(&journal, nullptr, nullptr);
    return 0;
  }
  if (progressWindow != nullptr) DestroyWindow(progressWindow);

  buildInstallPaths(*product, &paths);
  initDdeClient();
  sendProductGroupCommands(kProgramManagerService, *product, paths);
  // Topmost: the folder windows that the shell opens for the group commands
  // come up after the question and would hide it. Wine's message box ignores
  // MB_TOPMOST; MB_SYSTEMMODAL (application-modal and topmost on Windows)
  // makes it topmost there too.
  if (product->offerStartup != 0 &&
      MessageBoxA(nullptr, product->startupQuestion, "Add To Startup Group",
                  MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL) == IDYES) {
    sendStartupGroupCommands(kProgramManagerService, *product, paths);
  }
  closeDdeClient();
  writeDataDir(product->settingsFileName, paths.installDir);
  offerToStartProduct();
  return 0;
}

int runSetup(HINSTANCE instance) {
  LoadedPayload payload;
  const char* reason = nullptr;
  const int loaded = loadOwnPayload(&payload, &reason);
  if (loaded != kPayloadLoaded) {
    // Nothing has been touched yet, and nothing will be.
    formatPayloadProblem(messageBuffer, sizeof messageBuffer, loaded, reason);
    MessageBoxA(nullptr, messageBuffer, kUnusablePayloadCaption,
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 1;
  }
  return runInstallation(instance, payload.product, payload.tables);
}
