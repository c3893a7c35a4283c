// Starting a program with an environment of the case's own, and the z-order
// and exit checks around it. The robot's own environment is copied, never
// changed, so HOMEDRIVE and HOMEPATH are exactly what each case says.
#include "tests/e2e/robot_windows.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"

namespace {

constexpr size_t kEnvironmentSize = 64 * 1024;

char environmentBlock[kEnvironmentSize];

int isHomeVariable(const char* entry) {
  return _strnicmp(entry, "HOMEDRIVE=", 10) == 0 || _strnicmp(entry, "HOMEPATH=", 9) == 0;
}

// Appends "entry\0" at *used; returns 0 when the block would overflow (the
// final extra NUL is always kept room for).
int appendEntry(size_t* used, const char* entry) {
  const size_t length = strlen(entry) + 1;
  if (*used + length + 1 > sizeof environmentBlock) return 0;
  memcpy(environmentBlock + *used, entry, length);
  *used += length;
  return 1;
}

int appendVariable(size_t* used, const char* name, const char* value) {
  if (value == nullptr) return 1;
  char entry[1024];
  if (!formatText(entry, sizeof entry, "%s=%s", name, value)) return 0;
  return appendEntry(used, entry);
}

int buildEnvironment(const char* homeDrive, const char* homePath) {
  char* current = GetEnvironmentStringsA();
  if (current == nullptr) return 0;
  size_t used = 0;
  int ok = 1;
  for (const char* entry = current; ok && *entry != '\0'; entry += strlen(entry) + 1) {
    if (!isHomeVariable(entry)) ok = appendEntry(&used, entry);
  }
  FreeEnvironmentStringsA(current);
  ok = ok && appendVariable(&used, "HOMEDRIVE", homeDrive) &&
       appendVariable(&used, "HOMEPATH", homePath);
  environmentBlock[used] = '\0';
  return ok;
}

}  // namespace

int startWithHomeVariables(const char* programPath, const char* homeDrive, const char* homePath,
                           PROCESS_INFORMATION* process, const char* arguments) {
  if (!buildEnvironment(homeDrive, homePath)) return 0;
  char commandLine[1024];
  if (!formatText(commandLine, sizeof commandLine, arguments != nullptr ? "\"%s\" %s" : "\"%s\"",
                  programPath, arguments != nullptr ? arguments : "")) {
    return 0;
  }
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  return CreateProcessA(programPath, commandLine, nullptr, nullptr, FALSE, 0, environmentBlock,
                        nullptr, &startup, process) != 0;
}

int listWindowsCovering(HWND window, HWND* covering, int max) {
  HWND windows[256];
  const int count = listAllVisibleWindows(windows, 256);
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (windows[i] == window) return found;
    const LONG extended = GetWindowLongA(windows[i], GWL_EXSTYLE);
    if ((extended & WS_EX_TOPMOST) == 0 && found < max) covering[found++] = windows[i];
  }
  return -1;
}

int waitForExit(HANDLE process, DWORD deadline, DWORD* exitCode) {
  if (WaitForSingleObject(process, timeLeft(deadline)) != WAIT_OBJECT_0) return 0;
  return GetExitCodeProcess(process, exitCode) != 0;
}
