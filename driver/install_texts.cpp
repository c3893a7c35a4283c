// The derived paths and the failure messages, kept apart from the Win32
// sequence so that the native tests check the very words setup.exe shows.
#include "driver/install_texts.h"

#include "common/bounded_text.h"
#include "common/fixed_names.h"
#include "common/product_formats.h"
#include "payload/extract.h"
#include "payload/payload_loader.h"

int buildInstallPaths(const ProductConfig& config, InstallPaths* paths) {
  // The source folder and the three outputs are separate buffers of the same struct, so writing
  // one path never changes the folder text that the later calls read.
  const char* folder = paths->installDir;
  const int program = formatText(paths->programPath, sizeof paths->programPath,
                                 product_format::kFileInFolder, folder, config.mainProgram);
  const int startup = formatText(paths->startupCommand, sizeof paths->startupCommand,
                                 product_format::kStartupCommand, folder, config.mainProgram,
                                 config.startupArguments);
  const int uninstaller = formatText(paths->uninstallerPath, sizeof paths->uninstallerPath,
                                     product_format::kFileInFolder, folder, kUninstallerFileName);
  // Each formatText call runs before the && test, so one text that does not fit still leaves the
  // others formatted; the result is 1 only when all three calls returned nonzero, and 0 otherwise.
  return program && startup && uninstaller;
}

// An empty program path gives 0 and an empty buf, never a command made of two quotes around
// nothing.
int formatStartCommand(char* buf, size_t size, const char* programPath) {
  if (programPath[0] == '\0') {
    // A zero-size buffer cannot hold even the terminator, so nothing is written to it.
    if (size > 0) buf[0] = '\0';
    return 0;
  }
  return formatText(buf, size, product_format::kStartCommand, programPath);
}

namespace {

struct FailureText {
  int result;
  const char* text;
};

// Looked up by result and not by position, so the order of entries does not matter; a result with
// no entry here, success included, gets no message.
constexpr FailureText kFailureTexts[] = {
    {kExtractCannotCreate,
     "The application was not able to create one of its component files. The disk is full, or a "
     "copy of the application is already running, or you do not have write access to the "
     "directory in which you are attempting to install the application. Check your available "
     "disk space and run the setup program again."},
    {kExtractWriteIncomplete,
     "The application was unable to finish writing a file to disk. Your hard drive is probably "
     "full. Check your available disk space, make additional space available, and run the setup "
     "program again."},
    {kExtractOutOfMemory,
     "Insufficient memory was available for the setup procedure. Close other applications and "
     "run the setup program again."},
    // Unpacking checks every chunk, so a setup program damaged in transit
    // fails here instead of installing corrupt files.
    {kExtractPayloadDamaged,
     "The setup program is damaged: one of the application's component files could not be "
     "unpacked. Obtain a new copy of the setup program and run it again."},
};

}  // namespace

// Linear search over the table: the first entry with an equal result wins, and any other value
// returns null.
const char* failureMessageText(int extractResult) {
  for (const FailureText& entry : kFailureTexts) {
    if (entry.result == extractResult) return entry.text;
  }
  return nullptr;
}

// Only kPayloadAbsent and kPayloadNoMemory get texts of their own; every other value, unknown ones
// included, is reported as damage.
int formatPayloadProblem(char* buf, size_t size, int loadResult, const char* reason) {
  switch (loadResult) {
    case kPayloadAbsent:
      return copyText(buf, size, "This setup program holds no product to install.");
    // This reuses the extraction out-of-memory wording, which is never null because the table
    // holds an entry for kExtractOutOfMemory.
    case kPayloadNoMemory: return copyText(buf, size, failureMessageText(kExtractOutOfMemory));
    default:
      // A damaged payload without a reason from the loader still gets a complete sentence from the
      // fallback text.
      return formatText(buf, size, "This setup program is damaged: %s.",
                        reason != nullptr ? reason : "its payload cannot be read");
  }
}
