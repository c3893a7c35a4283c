// setup.exe's command line, read the way NSIS installers read theirs, so that
// deployment tools that know those switches drive this installer too. The
// raw line (GetCommandLineA) is parsed here without Win32, so it is tested
// natively; the driver acts on the result.
#pragma once
#include <cstddef>

#include "common/text_sizes.h"

// The switches:
//
//   (nothing)           the interactive installation, exactly as without
//                       this parser
//   /S                  silent: no window at all, the result is the exit code
//   /STARTUP            with /S: add the Startup item (interactive runs ask)
//   /D=folder           with /S: the installation folder; the last argument,
//                       taking the rest of the line, blanks included (no
//                       quotes), as NSIS's /D= does
//   /?                  alone: the usage in a message box
//
// Switches are written exactly so (upper case), separated by blanks or tabs;
// an argument may stand in double quotes as a whole ("/D=C:\My Apps" as
// tools that quote every argument with blanks write it), and is then read
// without them. Anything else is refused, never guessed: an unknown or
// repeated switch, /D= or /STARTUP without /S, /D= with an empty folder, a
// quote inside the folder or anything after it, /? with anything else.

struct SetupCommandLine {
  bool silent;
  bool addStartup;
  bool usage;
  char folder[kPathBufferSize];  // /D=, "" when not given; trailing blanks dropped
  // Whether /S stands among the arguments, even on a line that is refused:
  // a refusal is then told by the exit code alone, never in a window.
  bool silentRequested;
  // Why the line was refused (a short English text naming the argument when
  // it fits), "" when it was not.
  char problem[kPathBufferSize];
};

// Parses commandLine (the whole line, the program's own name first, quoted
// or not; may be null or empty) into *out. Returns 1 when every argument is
// understood, 0 when the line is refused (out->problem says why); either
// way out->silentRequested is set.
int parseSetupCommandLine(const char* commandLine, SetupCommandLine* out);

// The text of the usage message box (/? or a refused line without /S).
extern const char kSetupUsage[];

// Formats what a refused line is told with: the problem, then the usage.
// Returns 1, or 0 (buf empty) when it does not fit.
int formatRefusedArguments(char* buf, size_t size, const char* problem);
