// The sample product's programs, padded as they are shipped, still run: the
// main program shows its "Zelvan 7.0" window (minimised with -icon) and ends
// on WM_QUIT; the console programs run to a clean exit.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/box_reading.h"
#include "tests/support/window_search.h"

namespace {

// Wine sees the build machine's root as drive Z:.
std::string builtProgram(const char* name) {
  return std::string("Z:") + SAMPLE_PROGRAMS_DIR + "/" + name;
}

struct Started {
  PROCESS_INFORMATION process{};
  bool ok = false;
};

Started start(const std::string& commandLine) {
  Started started;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::string mutableLine = commandLine;
  started.ok = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &started.process) != 0;
  return started;
}

void release(Started* started) {
  if (!started->ok) return;
  CloseHandle(started->process.hThread);
  CloseHandle(started->process.hProcess);
}

// Polls until the process shows its main window, or 20 s pass.
HWND waitForMainWindow(DWORD processId) {
  const DWORD deadline = GetTickCount() + 20000;
  for (;;) {
    HWND window = findWindowTitled("Zelvan 7.0", processId);
    if (window != nullptr || timeLeft(deadline) == 0) return window;
    Sleep(50);
  }
}

}  // namespace

TEST(SampleProgramsTest, MainProgramShowsItsWindowAndEndsOnQuit) {
  struct Case {
    const char* arguments;
    bool minimised;
  } cases[] = {{"", false}, {" -icon", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Started program = start("\"" + builtProgram("zelvang.exe") + "\"" + c.arguments);
    ASSERT_TRUE(program.ok) << GetLastError();
    HWND window = waitForMainWindow(program.process.dwProcessId);
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
      EXPECT_EQ(IsIconic(window) != 0, c.minimised);
      PostMessageA(window, WM_QUIT, 0, 0);
    } else {
      TerminateProcess(program.process.hProcess, 1);
    }
    EXPECT_EQ(WaitForSingleObject(program.process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(program.process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    release(&program);
  }
}

TEST(SampleProgramsTest, ConsoleProgramsRunToACleanExit) {
  for (const char* line : {"zelvan.exe\" -v", "zvsched.exe\" Z:\\nonexistent-job-file"}) {
    SCOPED_TRACE(line);
    Started program = start("\"" + builtProgram("") + line);
    ASSERT_TRUE(program.ok) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(program.process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(program.process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    release(&program);
  }
}
