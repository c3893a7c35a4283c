#pragma once
#include <cstdint>

// Everything that names the product being installed. One constant instance is
// generated from the product's description file at build time and handed to
// each subsystem by the driver; nothing else about the product is known.
struct ProductConfig {
  const char* groupName;         // program group, Startup item name, default folder name
  const char* displayName;       // messages, the program item, running-window title prefix
  const char* settingsFileName;  // bare name of the profile file in the Windows directory
  int32_t offerStartup;          // nonzero: ask whether to add the Startup item
  const char* startupQuestion;   // body of that question
  const char* mainProgram;       // payload file started by the items and the final prompt
  const char* startupArguments;  // arguments of the Startup item
  int32_t askUserToClose;        // nonzero: warn; zero: close running copies automatically
  int32_t startupMinimized;      // minimise field of the Startup item
  // The installed-programs entry's DisplayVersion and Publisher; "" when the
  // description leaves them out, and then the value is not written.
  const char* displayVersion;
  const char* publisher;
  // Nonzero when the payload's uninstaller is the one the packer built for
  // this product: only then is the product listed among installed programs,
  // since only that uninstaller removes the entry again.
  int32_t shipsUninstaller;
};
