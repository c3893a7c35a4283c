// What each payload entry was packed from, as mksetup writes it for tests
// and scripts that compare an installation with its sources. It only words
// lines; it never opens a file, so it is tested natively without one.
#pragma once
#include <string>
#include <vector>

#include "tools/payload_builder.h"

// The manifest mksetup writes for a build (--manifest): what each payload
// entry was packed from, so that tests and scripts can compare installed
// files with their sources without reading the file list themselves.

// One "payload-path<TAB>source-path\n" line per entry, in the order given
// (the payload's), each source as mksetup read it; the built uninstaller's
// entry names builtUninstaller, the file it was written to. A reader splits
// a line at its first tab. Returns 1, or 0 with *error for an entry that no
// reader could split back: a payload path with a tab or line break, a
// source with a line break, or a built uninstaller with no file named.
int manifestText(const std::vector<ListEntry>& entries, const std::string& builtUninstaller,
                 std::string* text, std::string* error);
