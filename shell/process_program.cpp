// The three ways of asking a process for its program, each resolved with
// GetProcAddress so that the engines still load on Windows 95 and NT 4.0. A
// process is opened only to be queried, never changed, and a name that may
// have been cut is not taken.
#include "shell/process_program.h"

#include <tlhelp32.h>

#include "common/bounded_text.h"

namespace {

// Not in the headers for Windows 95's API level.
constexpr DWORD kQueryLimitedInformation = 0x1000;

using QueryFullProcessImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
using GetModuleFileNameExFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
using CreateToolhelp32SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
using Module32FirstFn = BOOL(WINAPI*)(HANDLE, MODULEENTRY32*);

FARPROC kernelFunction(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
}

DWORD capacity(size_t size) { return size > 0xFFFF ? 0xFFFF : static_cast<DWORD>(size); }

int byImageName(DWORD processId, char* buf, size_t size) {
  const auto query = reinterpret_cast<QueryFullProcessImageNameFn>(
      reinterpret_cast<void*>(kernelFunction("QueryFullProcessImageNameA")));
  if (query == nullptr) return 0;
  HANDLE process = OpenProcess(kQueryLimitedInformation, FALSE, processId);
  if (process == nullptr) process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
  if (process == nullptr) return 0;
  DWORD length = capacity(size);
  const BOOL told = query(process, 0, buf, &length);
  CloseHandle(process);
  return told && length > 0 && length < size;
}

int byModuleFileName(DWORD processId, char* buf, size_t size) {
  HMODULE psapi = loadSystemPsapi();
  if (psapi == nullptr) return 0;
  int told = 0;
  const auto query = reinterpret_cast<GetModuleFileNameExFn>(
      reinterpret_cast<void*>(GetProcAddress(psapi, "GetModuleFileNameExA")));
  HANDLE process = query != nullptr
                       ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId)
                       : nullptr;
  if (process != nullptr) {
    const DWORD room = capacity(size);
    const DWORD length = query(process, nullptr, buf, room);
    // Some versions cut a name that does not fit and return its cut length,
    // so a name that fills the buffer may have been cut.
    told = length > 0 && length + 1 < room;
    CloseHandle(process);
  }
  FreeLibrary(psapi);
  return told;
}

int byToolhelp(DWORD processId, char* buf, size_t size) {
  const auto snapshot = reinterpret_cast<CreateToolhelp32SnapshotFn>(
      reinterpret_cast<void*>(kernelFunction("CreateToolhelp32Snapshot")));
  const auto first =
      reinterpret_cast<Module32FirstFn>(reinterpret_cast<void*>(kernelFunction("Module32First")));
  if (snapshot == nullptr || first == nullptr) return 0;
  HANDLE modules = snapshot(TH32CS_SNAPMODULE, processId);
  if (modules == INVALID_HANDLE_VALUE) return 0;
  // The first module of a process is its program.
  MODULEENTRY32 module;
  module.dwSize = sizeof module;
  const int told = first(modules, &module) && module.th32ProcessID == processId &&
                   copyText(buf, size, module.szExePath);
  CloseHandle(modules);
  return told;
}

}  // namespace

int queryProcessProgram(ProgramQuery way, DWORD processId, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return 0;
  buf[0] = '\0';
  // Toolhelp would take 0 for this process itself.
  if (processId == 0) return 0;
  int told = 0;
  switch (way) {
    case ProgramQuery::kImageName: told = byImageName(processId, buf, size); break;
    case ProgramQuery::kModuleFileName: told = byModuleFileName(processId, buf, size); break;
    case ProgramQuery::kToolhelp: told = byToolhelp(processId, buf, size); break;
  }
  if (!told) buf[0] = '\0';
  return told;
}

int processProgramPath(DWORD processId, char* buf, size_t size) {
  static const ProgramQuery kWays[] = {ProgramQuery::kImageName, ProgramQuery::kModuleFileName,
                                       ProgramQuery::kToolhelp};
  for (ProgramQuery way : kWays) {
    if (queryProcessProgram(way, processId, buf, size)) return 1;
  }
  return 0;
}

HMODULE loadSystemPsapi() {
  char library[MAX_PATH];
  const UINT folderLength = GetSystemDirectoryA(library, sizeof library);
  if (folderLength == 0 || folderLength >= sizeof library ||
      !formatText(library + folderLength, sizeof library - folderLength, "\\psapi.dll")) {
    return nullptr;
  }
  return LoadLibraryA(library);
}
