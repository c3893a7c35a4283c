// The uninstaller's two runs, the removal and the cleanup copy's, and the
// exit codes they end in; main.cpp only chooses between them.
#pragma once

// Exit codes of the uninstaller.
inline constexpr int kUninstallRemoved = 0;   // everything of the product is gone
inline constexpr int kUninstallKept = 1;      // something was kept, or nothing could start
inline constexpr int kUninstallDeclined = 2;  // the user said No or Cancel

// The argument that asks for a removal without any window.
inline constexpr char kSilentRemovalOption[] = "/S";

// The whole removal, run from the installation folder, which is wherever
// this program's own file is. Silent, it shows nothing and asks nothing (as
// if Yes were the answer), and closes running copies itself as setup /S
// does. Returns one of the exit codes above.
int runUninstall(bool silent);

// The cleanup copy's work (see self_removal.h), from its untrusted command
// line. Shows nothing. Returns 0 when the original was deleted, 1 otherwise.
int runCleanup(int argc, char** argv);
