// Listing the processes by Toolhelp32 or by psapi's EnumProcesses, whichever
// this Windows has, both looked up at run time so that the engines import
// neither. A list that may have been cut short is not used.
#include "shell/running_programs.h"

#include <tlhelp32.h>

#include <cstring>

#include "common/text_sizes.h"
#include "shell/process_program.h"
#include "shell/program_place.h"

namespace {

using SnapshotListFn = HANDLE(WINAPI*)(DWORD, DWORD);
using Process32Fn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);

// Looks the name up in the kernel32 already loaded in this process; nullptr when either the module
// or the export is missing, which makes the caller fall back.
FARPROC kernelListFunction(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
}

// Returns 1 once a snapshot was taken, even if visit stopped the walk early. It returns 0 only
// before any process is visited (a function or the snapshot missing), so the psapi fallback never
// repeats a process.
int listByToolhelp(ProcessVisitor visit, void* context) {
  const auto snapshot = reinterpret_cast<SnapshotListFn>(
      reinterpret_cast<void*>(kernelListFunction("CreateToolhelp32Snapshot")));
  const auto first =
      reinterpret_cast<Process32Fn>(reinterpret_cast<void*>(kernelListFunction("Process32First")));
  const auto next =
      reinterpret_cast<Process32Fn>(reinterpret_cast<void*>(kernelListFunction("Process32Next")));
  if (snapshot == nullptr || first == nullptr || next == nullptr) return 0;
  HANDLE processes = snapshot(TH32CS_SNAPPROCESS, 0);
  if (processes == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = first(processes, &entry); more; more = next(processes, &entry)) {
    if (!visit(entry.th32ProcessID, context)) break;
    // Set again before each Process32Next call, as the API expects the size field to be filled in.
    entry.dwSize = sizeof entry;
  }
  CloseHandle(processes);
  return 1;
}

int listByEnumProcesses(ProcessVisitor visit, void* context) {
  HMODULE psapi = loadSystemPsapi();
  if (psapi == nullptr) return 0;
  const auto enumerate = reinterpret_cast<EnumProcessesFn>(
      reinterpret_cast<void*>(GetProcAddress(psapi, "EnumProcesses")));
  // A full list leaves room unused: one that fills the array may be cut.
  static DWORD ids[4096];
  DWORD bytes = 0;
  // Example: 4096 ids are 16384 bytes. A reply of exactly 16384 bytes counts as cut short, so
  // nothing is visited and 0 is returned.
  const int listed =
      enumerate != nullptr && enumerate(ids, sizeof ids, &bytes) && bytes < sizeof ids;
  for (DWORD i = 0; listed && i < bytes / sizeof ids[0]; ++i) {
    if (!visit(ids[i], context)) break;
  }
  FreeLibrary(psapi);
  return listed;
}

struct ProgramSearch {
  const ProductWindows* windows;
  bool found;
};

// Returns true to go on listing, false once a process of the folder is found. Process 0, this
// process and any process whose program path cannot be read or resolved are passed over.
bool checkProcess(DWORD processId, void* context) {
  ProgramSearch& search = *static_cast<ProgramSearch*>(context);
  const ProductWindows& windows = *search.windows;
  if (processId == 0 || processId == windows.ownProcess) return true;
  char program[kPathBufferSize];
  char resolved[kPathBufferSize];
  if (!processProgramPath(processId, program, sizeof program) ||
      !windows.fullPath(program, resolved, sizeof resolved)) {
    return true;
  }
  // Upper-cased in place, which also folds letters beyond ASCII that program_place's comparison
  // leaves as they are.
  CharUpperBuffA(resolved, static_cast<DWORD>(std::strlen(resolved)));
  if (windows.ownProgram[0] != '\0' && sameProgramPath(resolved, windows.ownProgram)) return true;
  search.found = programInFolder(resolved, windows.folder);
  return !search.found;
}

}  // namespace

int forEachProcess(ProcessVisitor visit, void* context) {
  return listByToolhelp(visit, context) || listByEnumProcesses(visit, context);
}

bool productProgramRunning(const ProductWindows& windows) {
  // With no folder or no way to resolve paths, nothing is listed and the answer is false.
  if (windows.folder[0] == '\0' || windows.fullPath == nullptr) return false;
  ProgramSearch search{&windows, false};
  forEachProcess(checkProcess, &search);
  return search.found;
}
