// Chores shared by the shell tests under Wine: the sample product's values, a
// clock, and waiting (with a deadline) for the Program Manager DDE service.
// Test-only; it acts on the test prefix's shell and nothing else.
#pragma once
#include <windows.h>
#include <ddeml.h>

#include <string>
#include <vector>

#include "common/product_config.h"

// The sample product's values.
ProductConfig sampleConfig();

// Milliseconds elapsed since start (GetTickCount based).
DWORD elapsedSince(DWORD start);

// Waits (up to 30 s) until something answers "PROGMAN": Wine's desktop
// process starts with the first window in the prefix and registers the
// service some time after.
bool waitForShellService();

// A DDE server of the test's own, on its own thread, that answers the service
// named at start() (topic of the same name) and records every execute. Its DDE
// windows are made topmost so that it answers before Wine's shell does.
struct RecordedExecute {
  std::string bytes;  // exactly the bytes received, NUL included when sent
  DWORD length;       // the data handle's size
};

struct RecordingServer {
  // Starts the thread; false when the service could not be registered in time.
  // Every execute is answered with answer; with executeDelayMs the answer is
  // held back that long while the thread goes on serving.
  bool start(const char* service, HDDEDATA answer = reinterpret_cast<HDDEDATA>(DDE_FACK),
             DWORD executeDelayMs = 0);
  // Unregisters and ends the thread.
  void stop();
  std::vector<RecordedExecute> executes() const;
  int openConversations() const;
  int conversationsOpened() const;

  HANDLE thread = nullptr;
  DWORD threadId = 0;
};
