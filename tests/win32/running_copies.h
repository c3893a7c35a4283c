// Running copies of a product for the tests: one process of
// shell_window_helper.exe (or a copy of it placed elsewhere, say in an
// installation folder) holding one window per title.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// shell_window_helper.exe beside the running test program; empty when its
// folder cannot be told.
std::string windowHelperPath();

// Copies shell_window_helper.exe to path, making its folders. Returns false
// when that fails.
bool placeWindowHelper(const std::string& path);

class RunningCopies {
 public:
  // Starts program (a helper) with one window per title and waits until they
  // exist. With quitEnds, a window's WM_QUIT ends it as in a real program,
  // and the process ends once all have. False when it did not come up.
  bool start(const std::string& program, const std::vector<std::string>& titles,
             bool quitEnds = false);

  // Whether the process has ended within waitMs.
  bool endsWithin(DWORD waitMs) const;

  // Stops the helper and returns the WM_QUIT count of every window, in title
  // order; empty when the helper failed.
  std::vector<int> finish();

  ~RunningCopies();

 private:
  PROCESS_INFORMATION process_ = {};
  HANDLE ready_ = nullptr;
  HANDLE stop_ = nullptr;
  std::string resultFile_;
  size_t count_ = 0;
};
