// Runs a setup.exe the way a user does, with no arguments and so with its
// progress window on, for scripts/bench.sh: answers its closing question
// "Installation Successful" with No, waits for it to end and closes the
// folder windows Wine's shell opened for the product's group. The bench
// product proposes a folder that exists and asks nothing else (its notice
// before closing running copies is acknowledged), so any other box is a
// fault of the run: its caption and text are printed and the exit
// code is 1. The time is taken by the script from the installed files' own
// stamps, so that nothing here (polling included) is inside the figure.
//   install_robot.exe SETUP [DEADLINE_SECONDS]
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded_text.h"
#include "tests/support/box_reading.h"
#include "tests/support/window_search.h"

namespace {

constexpr DWORD kPollMs = 20;

// Handles the visible windows of pid once. Returns 1 when the closing
// question was answered, -1 when a box the bench product never shows came
// up, 0 otherwise.
int answerWindows(DWORD pid, DWORD deadline) {
  HWND windows[16];
  const int count = listVisibleWindows(pid, windows, 16);
  for (int i = 0; i < count; ++i) {
    char caption[256];
    if (!readCaption(windows[i], caption, sizeof caption)) continue;
    if (std::strcmp(caption, "Setup Progress") == 0) continue;
    // The notice before the product's running copies are closed, which a
    // product that does not ask the user to close them shows.
    if (std::strcmp(caption, "Closing Running Copies") == 0) {
      if (pressButton(windows[i], IDOK)) waitUntilInactive(windows[i], deadline);
      continue;
    }
    if (std::strcmp(caption, "Installation Successful") == 0) {
      if (!pressButton(windows[i], IDNO)) return 0;
      waitUntilInactive(windows[i], deadline);
      return 1;
    }
    char text[1024];
    readControlText(windows[i], kMessageTextId, text, sizeof text);
    std::fprintf(stderr, "install_robot: unexpected window \"%s\": %s\n", caption, text);
    BoxControls controls;
    if (readBoxControls(windows[i], &controls) && controls.buttonCount > 0)
      pressButton(windows[i], controls.buttons[0]);
    return -1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: install_robot SETUP [DEADLINE_SECONDS]\n");
    return 2;
  }
  const DWORD seconds = argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) : 600;
  const DWORD deadline = GetTickCount() + seconds * 1000;
  static ProcessSet before;
  if (!snapshotProcesses(&before)) return 1;
  char commandLine[MAX_PATH + 3];
  if (!formatText(commandLine, sizeof commandLine, "\"%s\"", argv[1])) return 2;
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "install_robot: cannot start %s\n", argv[1]);
    return 1;
  }
  CloseHandle(process.hThread);
  int outcome = 0;
  while (outcome == 0 && timeLeft(deadline) > 0 &&
         WaitForSingleObject(process.hProcess, kPollMs) == WAIT_TIMEOUT) {
    outcome = answerWindows(process.dwProcessId, deadline);
  }
  const bool ended = WaitForSingleObject(process.hProcess, timeLeft(deadline)) == WAIT_OBJECT_0;
  CloseHandle(process.hProcess);
  closeNewProcesses(before, "explorer.exe", deadline, nullptr, 0);
  if (outcome != 1) {
    if (outcome == 0) std::fprintf(stderr, "install_robot: setup never asked its last question\n");
    return 1;
  }
  if (!ended) {
    std::fprintf(stderr, "install_robot: setup did not end in time\n");
    return 1;
  }
  return 0;
}
