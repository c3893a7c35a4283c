// Starts and ends the helper processes that stand in for running copies of
// a product. It ends only the processes it started itself.
#include "tests/win32/running_copies.h"

#include <cstdio>

std::string windowHelperPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // GetModuleFileNameA returns the full buffer size when it truncates, so the >= test treats a
  // truncated path like a failure.
  if (length == 0 || length >= sizeof path) return std::string();
  std::string folder(path, length);
  // Keeps everything up to and including the last backslash; the helper is expected beside the
  // running test program.
  return folder.substr(0, folder.find_last_of('\\') + 1) + "shell_window_helper.exe";
}

bool placeWindowHelper(const std::string& path) {
  // The search starts at index 3 to step past a drive root such as "C:\". Each parent folder is
  // created in turn, and failures for folders that already exist are ignored; the last part of the
  // path, the file name, is never made a folder.
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  return CopyFileA(windowHelperPath().c_str(), path.c_str(), FALSE) != 0;
}

bool RunningCopies::start(const std::string& program, const std::vector<std::string>& titles,
                          bool quitEnds) {
  // The process id plus a per-process serial number make the event names and result file unique
  // for each start, even across test processes.
  static int serial = 0;
  const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
  const std::string readyName = "zelvan-copies-ready-" + tag;
  const std::string stopName = "zelvan-copies-stop-" + tag;
  char temp[MAX_PATH];
  if (GetTempPathA(sizeof temp, temp) == 0) return false;
  resultFile_ = std::string(temp) + "zelvan-copies-" + tag + ".txt";
  ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  stop_ = CreateEventA(nullptr, TRUE, FALSE, stopName.c_str());
  // count_ later decides whether the result file reported every window.
  count_ = titles.size();
  std::string commandLine = "\"" + program + "\"" + (quitEnds ? " --quit-ends" : "") + " \"" +
                            resultFile_ + "\" " + readyName + " " + stopName;
  for (const std::string& title : titles) commandLine += " \"" + title + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // CreateProcessA may write into its command-line buffer, so it gets a writable, NUL-terminated
  // copy.
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');
  if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process_)) {
    process_ = PROCESS_INFORMATION{};
    return false;
  }
  // Ready, or the helper gave up: whichever comes first, within the deadline.
  const HANDLE waits[] = {ready_, process_.hProcess};
  // Only ready_ being signalled first counts as success. A helper that exits first, or a 30-second
  // timeout, gives false.
  return WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
}

bool RunningCopies::endsWithin(DWORD waitMs) const {
  return process_.hProcess != nullptr &&
         WaitForSingleObject(process_.hProcess, waitMs) == WAIT_OBJECT_0;
}

std::vector<int> RunningCopies::finish() {
  std::vector<int> quits;
  if (process_.hProcess == nullptr) return quits;
  SetEvent(stop_);
  DWORD exitCode = 1;
  // Results are read only when the helper ended within 30 s with exit code 0. Otherwise it is
  // terminated, and quits stays empty.
  if (WaitForSingleObject(process_.hProcess, 30000) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(process_.hProcess, &exitCode) && exitCode == 0) {
    if (FILE* in = std::fopen(resultFile_.c_str(), "r")) {
      int index = 0, count = 0;
      while (std::fscanf(in, "%d %d", &index, &count) == 2) quits.push_back(count);
      std::fclose(in);
    }
  } else {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 30000);
  }
  // A list longer or shorter than the number of titles is treated as a failed helper and returned
  // empty.
  if (quits.size() != count_) quits.clear();
  DeleteFileA(resultFile_.c_str());
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
  // The reset lets a second call, including the one from the destructor, return early.
  process_ = PROCESS_INFORMATION{};
  return quits;
}

RunningCopies::~RunningCopies() {
  finish();
  if (ready_ != nullptr) CloseHandle(ready_);
  if (stop_ != nullptr) CloseHandle(stop_);
}
