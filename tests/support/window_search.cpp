// Window and process lists by EnumWindows and Toolhelp32. Captions are read
// with GetWindowTextA, which sends another process's window no message, so a
// busy installer cannot stall the search.
#include "tests/support/window_search.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"
#include "tests/support/box_reading.h"

namespace {

struct WindowList {
  DWORD pid;
  HWND* windows;
  int max;
  int count;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM param) {
  auto* list = reinterpret_cast<WindowList*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if ((list->pid == 0 || owner == list->pid) && IsWindowVisible(window) &&
      list->count < list->max) {
    list->windows[list->count++] = window;
  }
  return TRUE;
}

struct TitleSearch {
  const char* title;
  DWORD pid;
  HWND found;
};

BOOL CALLBACK matchTitle(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TitleSearch*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (search->pid != 0 && owner != search->pid) return TRUE;
  char text[256];
  if (readCaption(window, text, sizeof text) && strcmp(text, search->title) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int listVisibleWindows(DWORD pid, HWND* windows, int max) {
  WindowList list{pid, windows, max, 0};
  EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&list));
  return list.count;
}

int listAllVisibleWindows(HWND* windows, int max) { return listVisibleWindows(0, windows, max); }

int countWindowsTitled(const char* title) {
  HWND windows[256];
  const int count = listAllVisibleWindows(windows, 256);
  int titled = 0;
  for (int i = 0; i < count; ++i) {
    char caption[256];
    if (readCaption(windows[i], caption, sizeof caption) && strcmp(caption, title) == 0) ++titled;
  }
  return titled;
}

HWND findWindowTitled(const char* title, DWORD pid) {
  TitleSearch search{title, pid, nullptr};
  EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int readCaption(HWND window, char* buf, size_t size) {
  if (size == 0) return 0;
  buf[0] = '\0';
  return GetWindowTextA(window, buf, static_cast<int>(size)) > 0;
}

int snapshotProcesses(ProcessSet* set) {
  set->count = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  int ok = 1;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (set->count >= static_cast<int>(sizeof set->pids / sizeof set->pids[0])) {
      ok = 0;
      break;
    }
    set->pids[set->count++] = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return ok;
}

namespace {

bool containsPid(const ProcessSet& set, DWORD pid) {
  for (int i = 0; i < set.count; ++i) {
    if (set.pids[i] == pid) return true;
  }
  return false;
}

// Asks every visible top-level window of pid to close as its close box
// would, and appends its caption and a "|" to titles (when not nullptr) the
// first time. Returns how many windows. (Wine's folder windows ignore a bare
// WM_CLOSE.)
int closeWindowsOf(DWORD pid, bool* recorded, char* titles, size_t size) {
  HWND windows[64];
  const int count = listVisibleWindows(pid, windows, 64);
  for (int i = 0; i < count; ++i) {
    if (titles != nullptr && !*recorded) {
      char caption[256];
      readCaption(windows[i], caption, sizeof caption);
      const size_t used = strlen(titles);
      formatText(titles + used, size - used, "%s|", caption);
      *recorded = true;
    }
    PostMessageA(windows[i], WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  return count;
}

}  // namespace

int closeNewProcesses(const ProcessSet& before, const char* exeName, DWORD deadline, char* titles,
                      size_t size) {
  if (titles != nullptr && size > 0) titles[0] = '\0';
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  // Two passes: names by process id first, so that a child can be told by
  // its parent's name.
  static PROCESSENTRY32 entries[1024];
  int entryCount = 0;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more && entryCount < 1024;
       more = Process32Next(snapshot, &entry)) {
    entries[entryCount++] = entry;
  }
  CloseHandle(snapshot);
  HANDLE processes[64];
  DWORD pids[64];
  int count = 0;
  for (int i = 0; i < entryCount; ++i) {
    if (containsPid(before, entries[i].th32ProcessID) ||
        _stricmp(entries[i].szExeFile, exeName) != 0) {
      continue;
    }
    bool parentHasName = false;
    for (int j = 0; j < entryCount; ++j) {
      if (entries[j].th32ProcessID == entries[i].th32ParentProcessID &&
          _stricmp(entries[j].szExeFile, exeName) == 0) {
        parentHasName = true;
      }
    }
    // The desktop process has the same name but is started by whichever
    // program first needs it; only the shell's own children are its windows.
    if (!parentHasName) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entries[i].th32ProcessID);
    if (process != nullptr && count < 64) {
      pids[count] = entries[i].th32ProcessID;
      processes[count++] = process;
    } else if (process != nullptr) {
      CloseHandle(process);
    }
  }
  int stuck = 0;
  for (int i = 0; i < count; ++i) {
    // A window may appear only after a while; close it each time it shows.
    bool recorded = false;
    while (WaitForSingleObject(processes[i], 0) != WAIT_OBJECT_0 && timeLeft(deadline) > 0) {
      closeWindowsOf(pids[i], &recorded, titles, size);
      WaitForSingleObject(processes[i], 50);
    }
    if (WaitForSingleObject(processes[i], 0) != WAIT_OBJECT_0) {
      printf("  %s (process %lu) did not end after its windows were closed\n", exeName, pids[i]);
      ++stuck;
    }
    CloseHandle(processes[i]);
  }
  return stuck > 0 ? -1 : count;
}
