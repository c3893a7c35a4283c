// Running programs of the product found by their processes rather than by
// their windows: a program of the installation folder runs whatever its
// window is called ("Untitled - Notepad"), or with no window at all. It only
// looks; nothing here asks a process to end.
#pragma once
#include <windows.h>

#include "shell/close_running.h"

// Calls visit(processId, context) for every process running now, until it
// returns false. Windows has two ways to list them, neither on every version
// the engines run on (Toolhelp32: 95, 98, ME, 2000 and later; psapi's
// EnumProcesses: NT 4.0 with psapi.dll, 2000 and later), so both are looked
// up at run time. Returns 1 when a list was had, 0 when neither way is there.
using ProcessVisitor = bool (*)(DWORD processId, void* context);
int forEachProcess(ProcessVisitor visit, void* context);

// Whether a process other than this one runs a program file inside
// windows.folder that is not this program's own file (another run of the
// uninstaller is no running copy, and its cleanup copy runs from elsewhere).
// A process whose program cannot be told is not counted.
bool productProgramRunning(const ProductWindows& windows);
