// Which program file another process runs. Windows has grown three ways to
// ask, none of them on every version the engine runs on, so each is looked
// up at run time and the engine imports none of them.
#pragma once
#include <windows.h>

#include <cstddef>

enum class ProgramQuery {
  kImageName,       // QueryFullProcessImageNameA: Windows Vista and later
  kModuleFileName,  // GetModuleFileNameExA of psapi.dll: NT 4.0 (with it), 2000, XP
  kToolhelp,        // Toolhelp32's first module: Windows 95, 98, ME, 2000 and later
};

// The program file of process processId as way tells it, into buf (size
// bytes). Returns 1, or 0 when this Windows lacks way, the process cannot
// be asked, or the path does not fit.
int queryProcessProgram(ProgramQuery way, DWORD processId, char* buf, size_t size);

// The first of the three ways, in the order above, that tells. Returns 1, or
// 0 when none does: the process is then not known to run anything.
int processProgramPath(DWORD processId, char* buf, size_t size);

// Loads psapi.dll from the system folder by its full path: a copy beside
// setup.exe (in a downloads folder, say) must not be the one loaded. Returns
// the module, or null where the system has none; the caller frees it.
HMODULE loadSystemPsapi();
