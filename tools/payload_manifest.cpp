// The manifest of --manifest: payload paths and the files they were packed
// from, one tab-separated line each.
#include "tools/payload_manifest.h"

int manifestText(const std::vector<ListEntry>& entries, const std::string& builtUninstaller,
                 std::string* text, std::string* error) {
  // On failure, *text keeps the lines of the entries before the refused one.
  text->clear();
  for (const ListEntry& entry : entries) {
    const std::string& source = entry.builtUninstaller ? builtUninstaller : entry.sourcePath;
    // Only the payload path may not hold a tab, because a reader splits at the first tab: a tab
    // inside the source still lands in the right half.
    if (entry.payloadPath.find_first_of("\t\r\n") != std::string::npos) {
      *error = "the payload path \"" + entry.payloadPath +
               "\" has a tab or line break, which a manifest line cannot hold";
      return 0;
    }
    // A built uninstaller takes builtUninstaller as its source, and here an empty one is refused.
    if (source.empty()) {
      *error =
          "\"" + entry.payloadPath + "\" is the built uninstaller, and no file was named for it";
      return 0;
    }
    if (source.find_first_of("\r\n") != std::string::npos) {
      *error = "the source \"" + source + "\" has a line break, which a manifest line cannot hold";
      return 0;
    }
    *text += entry.payloadPath + "\t" + source + "\n";
  }
  return 1;
}
