// Stands in for running copies: one top-level window per title given, each
// on a thread of its own with its own message loop, counting the WM_QUIT
// messages that reach it.
//   shell_window_helper [--quit-ends] RESULT_FILE READY_EVENT STOP_EVENT TITLE...
// Signals READY_EVENT once every window exists; when STOP_EVENT is set, takes
// what is queued and writes one line per title, "<index> <quit count>". With
// --quit-ends a window's first WM_QUIT ends its loop, as in a real program,
// and the helper writes its lines and ends once every window has ended.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct WindowThread {
  const char* title;
  HANDLE stop;
  HANDLE created;
  bool quitEnds;
  int quits;
  bool ok;
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI runWindow(void* param) {
  WindowThread& self = *static_cast<WindowThread*>(param);
  HWND window = CreateWindowExA(0, "ZelvanTestCopy", self.title, WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  self.ok = window != nullptr;
  SetEvent(self.created);
  if (!self.ok) return 0;
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &self.stop, FALSE, INFINITE, QS_ALLINPUT);
    MSG msg;
    // WM_QUIT ends nothing here: it is counted, so that a second one shows.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ++self.quits;
      } else {
        DispatchMessageA(&msg);
      }
    }
    if (woke == WAIT_OBJECT_0 || (self.quitEnds && self.quits > 0)) break;
  }
  DestroyWindow(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quitEnds = argc > 1 && std::strcmp(argv[1], "--quit-ends") == 0;
  if (quitEnds) {
    --argc;
    ++argv;
  }
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: shell_window_helper [--quit-ends] RESULT_FILE READY_EVENT STOP_EVENT "
                 "TITLE...\n");
    return 2;
  }
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ZelvanTestCopy";
  if (!RegisterClassA(&windowClass)) return 3;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (ready == nullptr || stop == nullptr) return 4;

  const int count = argc - 4;
  std::vector<WindowThread> windows(count);
  std::vector<HANDLE> threads;
  bool allCreated = true;
  for (int i = 0; i < count; ++i) {
    windows[i] = WindowThread{argv[4 + i], stop, CreateEventA(nullptr, TRUE, FALSE, nullptr),
                              quitEnds,    0,    false};
    HANDLE thread = CreateThread(nullptr, 0, runWindow, &windows[i], 0, nullptr);
    if (thread == nullptr) return 5;
    threads.push_back(thread);
    WaitForSingleObject(windows[i].created, INFINITE);
    CloseHandle(windows[i].created);
    allCreated = allCreated && windows[i].ok;
  }
  if (!allCreated) return 6;
  SetEvent(ready);
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);

  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 7;
  for (int i = 0; i < count; ++i) std::fprintf(out, "%d %d\n", i, windows[i].quits);
  const bool written = std::fclose(out) == 0;
  CloseHandle(ready);
  CloseHandle(stop);
  return written ? 0 : 8;
}
