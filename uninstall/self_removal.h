// How a program deletes its own file without a reboot: a copy of it in the
// temporary folder waits for the original to end and deletes it. The copy is
// started holding a handle to its own file opened delete-on-close, so the
// system deletes the copy once the last handle goes, with the copy's end.
#pragma once
#include <windows.h>

// The option that makes a copy do the cleanup: program --remove-original
// <process id> "<original's full path>".
inline constexpr char kRemoveOriginalOption[] = "--remove-original";

// Copies selfPath into the temporary folder and starts the copy with the
// cleanup option, this process's id and selfPath, in the temporary folder as
// its current directory. Returns 1 when the copy runs, 0 when it could not be
// made or started (nothing is left behind then).
int startCleanupCopy(const char* selfPath);

// The cleanup's command line, untrusted: 1 when argv is exactly the option, a
// decimal process id and a full path shorter than 1024 characters (then
// *processId and *originalPath are set), 0 otherwise.
int parseCleanupArguments(int argc, char** argv, DWORD* processId, const char** originalPath);

// Waits (at most timeoutMs) for process processId to end; a process that
// cannot be opened has ended already.
void waitForProcessEnd(DWORD processId, DWORD timeoutMs);

// Deletes original only when it holds exactly the bytes of the file at
// ownPath (so it is a copy of this very program), trying again until
// timeoutMs has passed while something still holds it. Returns 1 when it was
// such a copy and is gone, 0 otherwise (then nothing was deleted).
int deleteIfSameProgram(const char* original, const char* ownPath, DWORD timeoutMs);
