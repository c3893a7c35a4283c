// One run of an installer, driven like a user: a script of the windows it is
// expected to show, in order, and the answer to each; or, with no script, the
// default answer to whatever it shows. A scripted run answers only what its
// script names; any other window fails it.
#pragma once
#include <windows.h>

// kKill presses nothing: the robot ends the installer there and then, as a
// user's taskkill (or a power loss) would, while the window waits.
enum class Answer { kOk, kCancel, kYes, kNo, kFolderOk, kKill };

// The exit code of an installer that a kKill step ended.
constexpr DWORD kKilledExitCode = 9;

struct Step {
  const char* caption;  // exact; every "%s" stands for the product's display name
  const char* text;     // exact message text ("%s" as above); nullptr for the folder dialog
  bool textNamesGroup;  // the text's "%s" stands for the group name instead
  Answer answer;
  bool progressUp;           // whether the progress window must be on screen meanwhile
  const char* typeParent;    // kFolderOk: typed into Parent Folder first (nullptr: left)
  const char* typeName;      // kFolderOk: typed into Folder Name first (nullptr: left)
  const char* expectParent;  // folder dialog: Parent Folder as found (nullptr: not checked)
  const char* expectName;    // folder dialog: Folder Name as found (nullptr: not checked)
  // The title of the folder windows that the shell opens for CreateGroup and
  // ShowGroup while this box waits: they must come up beneath it, the box
  // being topmost. nullptr: not checked.
  const char* opensBeneath = nullptr;
};

struct SessionNames {
  const char* displayName;
  const char* groupName;
};

// Starts setupPath with the given home variables (nullptr: absent) and plays
// steps against it; with steps == nullptr answers every window by default and,
// when shotFolder is given, saves a PNG of each window it meets there.
// Fails (returns 0, reasons printed) on a window out of turn, a text that
// differs, a window missing by its deadline, or an exit code other than
// expectedExit (the installer's is always 0; the uninstaller's tells).
int runSession(const char* setupPath, const SessionNames& names, const char* homeDrive,
               const char* homePath, const Step* steps, int stepCount, const char* shotFolder,
               DWORD expectedExit = 0, const char* arguments = nullptr);

// Starts program with arguments (as written after its quoted path) and the
// given home variables, and waits for its end without answering anything:
// silent, it must show no window at all, not for a moment (the progress
// window included). Fails (returns 0, reasons printed) on any visible window
// of the process, on an exit code other than expectedExit, or when it does
// not end in time.
int runSilently(const char* program, const char* arguments, const char* homeDrive,
                const char* homePath, DWORD expectedExit);

// Counts a failed check and prints why; returns ok so callers can chain.
int expect(int ok, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Number of failed checks so far.
int failureCount();

// Replaces each "%s" of pattern by value into buf. Returns 1 when it fits.
int fillName(char* buf, size_t size, const char* pattern, const char* value);
