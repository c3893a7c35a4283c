// A setup program whose payload section is missing or damaged (its signature
// gone, or one bit of a path flipped) says so in one message box captioned
// "Setup", ends with a non-zero code, and touches nothing: not even the
// folder it was started in.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/box_reading.h"
#include "tests/support/window_search.h"
#include "tests/user_texts.h"

namespace fs = std::filesystem;

namespace {

// Wine sees the build machine's root as drive Z:.
std::string buildMachinePath(const char* path) { return std::string("Z:") + path; }

TEST(UnusablePayloadTest, SaysWhatIsWrongAndEndsTouchingNothing) {
  const struct Case {
    const char* program;
    std::string text;
  } cases[] = {
      {BARE_ENGINE, kNoPayloadText},
      {UNSIGNED_SETUP, std::string(kDamagedSetupStart) + "no payload signature."},
      // One bit of a path in the string area: the name would still pass,
      // the checksum does not.
      {FLIPPED_PATH_SETUP, kDamagedChecksumText},
  };
  const fs::path scratch = fs::temp_directory_path() / "payload-unusable-test";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::error_code error;
    fs::remove_all(scratch, error);
    ASSERT_TRUE(fs::create_directories(scratch, error));

    std::string commandLine = "\"" + buildMachinePath(c.program) + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::string folder = scratch.string();
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &startup, &process));

    HWND box = nullptr;
    const DWORD deadline = GetTickCount() + 20000;
    while (box == nullptr && timeLeft(deadline) > 0 &&
           WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
      box = findWindowTitled(kNoPayloadCaption, process.dwProcessId);
      if (box == nullptr) Sleep(50);
    }
    EXPECT_NE(box, nullptr) << "no box captioned " << kNoPayloadCaption;
    if (box != nullptr) {
      char text[1024];
      EXPECT_EQ(1, readControlText(box, kMessageTextId, text, sizeof text));
      EXPECT_EQ(c.text, text);
      BoxControls controls{};
      EXPECT_EQ(1, readBoxControls(box, &controls));
      EXPECT_EQ(1, controls.buttonCount);
      EXPECT_TRUE(hasButton(controls, IDOK));
      EXPECT_EQ(1, pressButton(box, IDOK));
    }
    const bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended);
    DWORD exitCode = 0;
    if (!ended) TerminateProcess(process.hProcess, 0);
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(1u, exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(fs::is_empty(scratch, error));
    fs::remove_all(scratch, error);
  }
}

}  // namespace
