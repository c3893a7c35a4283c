// Playing a script against a running installer: each window is waited for
// by polling with a deadline and checked (caption, text, buttons, icon)
// before it is answered, and no installer is left running when a run ends.
#include "tests/e2e/robot_session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"
#include "tests/e2e/png_shot.h"
#include "tests/e2e/robot_windows.h"
#include "tests/user_texts.h"

namespace {

// Generous: a loaded CI machine, ten DDE conversations of up to 2 s each.
constexpr DWORD kWindowDeadlineMs = 120000;
constexpr DWORD kPressDeadlineMs = 20000;
constexpr DWORD kPollMs = 15;
constexpr int kMaxWindows = 64;

int failures = 0;

// The buttons and the icon of each message box the installers show, by
// caption ("%s": the display name). A warning or an exclamation icon; the
// questions have none.
struct BoxLook {
  const char* caption;
  bool yesNo;  // Yes and No; otherwise OK alone
  bool icon;
};
constexpr BoxLook kBoxLooks[] = {
    {kCloseFirstCaption, false, true},   {kClosingCopiesCaption, false, true},
    {kStartupCaption, true, false},      {kSuccessCaption, true, false},
    {kFailedCaption, false, true},       {kNotInstalledCaption, false, true},
    {kShuttingDownCaption, false, true}, {kWindowsFolderCaption, false, true},
    {kCannotAccessCaption, false, true}, {kCannotCreateFolderCaption, false, true},
    {kNotAFolderCaption, false, true},   {kExistingFolderCaption, true, false},
    {kNoPayloadCaption, false, true},
};

struct SeenWindow {
  HWND window;
  char caption[512];
  char text[2048];
};

// The window that waits for the user: visible, enabled, not the progress
// window and not the owner of another visible window (a dialog whose message
// box is up). Returns 0 when there is none, -1 when there are several.
int findActiveWindow(DWORD pid, HWND* active, HWND* progress) {
  HWND windows[kMaxWindows];
  const int count = listVisibleWindows(pid, windows, kMaxWindows);
  *active = nullptr;
  *progress = nullptr;
  int found = 0;
  for (int i = 0; i < count; ++i) {
    char caption[512];
    readCaption(windows[i], caption, sizeof caption);
    if (strcmp(caption, kProgressCaption) == 0) {
      *progress = windows[i];
      continue;
    }
    if (!IsWindowEnabled(windows[i])) continue;
    bool ownsAnother = false;
    for (int j = 0; j < count; ++j) {
      if (j != i && GetWindow(windows[j], GW_OWNER) == windows[i]) ownsAnother = true;
    }
    if (ownsAnother) continue;
    *active = windows[i];
    ++found;
  }
  return found > 1 ? -1 : found;
}

void describe(HWND window, SeenWindow* seen) {
  seen->window = window;
  readCaption(window, seen->caption, sizeof seen->caption);
  readControlText(window, kMessageTextId, seen->text, sizeof seen->text);
}

// A file name from a caption: letters and digits kept, the rest "-".
void shotName(char* buf, size_t size, const char* folder, int number, const char* caption) {
  char clean[64];
  size_t at = 0;
  for (const char* c = caption; *c != '\0' && at + 1 < sizeof clean; ++c) {
    const bool plain =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    clean[at++] = plain ? *c : '-';
  }
  clean[at] = '\0';
  formatText(buf, size, "%s\\%02d-%s.png", folder, number, clean);
}

// Numbered across the sessions of one robot run, so that pictures of windows
// with the same caption in different runs do not replace one another.
int shotNumber = 0;

int saveShot(const char* folder, int* number, HWND window, const char* caption) {
  if (folder == nullptr) return 0;
  char path[MAX_PATH];
  shotName(path, sizeof path, folder, *number + 1, caption);
  if (saveWindowPng(window, path)) {
    ++*number;
    printf("  screenshot %s\n", path);
    return 1;
  }
  printf("  (no screenshot of \"%s\" yet)\n", caption);
  return 0;
}

// The default choice for a window that no script names.
Answer defaultAnswer(const SeenWindow& seen) {
  if (strcmp(seen.caption, kFolderDialogCaption) == 0) return Answer::kFolderOk;
  if (strcmp(seen.caption, kStartupCaption) == 0) return Answer::kNo;
  if (GetDlgItem(seen.window, IDOK) != nullptr) return Answer::kOk;
  return Answer::kYes;
}

int buttonFor(Answer answer) {
  switch (answer) {
    case Answer::kOk:
    case Answer::kFolderOk: return IDOK;
    case Answer::kCancel: return IDCANCEL;
    case Answer::kYes: return IDYES;
    case Answer::kNo: return IDNO;
    case Answer::kKill: break;
  }
  return IDOK;
}

const char* answerName(Answer answer) {
  switch (answer) {
    case Answer::kOk: return "OK";
    case Answer::kFolderOk: return "OK";
    case Answer::kCancel: return "Cancel";
    case Answer::kYes: return "Yes";
    case Answer::kNo: return "No";
    case Answer::kKill: return "kill";
  }
  return "?";
}

bool wasHandled(const HWND* handled, int count, HWND window) {
  for (int i = 0; i < count; ++i) {
    if (handled[i] == window) return true;
  }
  return false;
}

bool captionMatches(const Step& step, const SeenWindow& seen, const SessionNames& names) {
  char caption[512];
  fillName(caption, sizeof caption, step.caption, names.displayName);
  return strcmp(seen.caption, caption) == 0;
}

// Checks a window against the step the script expects next.
int matchStep(const Step& step, const SeenWindow& seen, const SessionNames& names,
              bool progressUp) {
  char caption[512];
  char text[2048];
  fillName(caption, sizeof caption, step.caption, names.displayName);
  int ok = expect(strcmp(seen.caption, caption) == 0, "window \"%s\" where \"%s\" was expected",
                  seen.caption, caption);
  if (!ok) return 0;
  if (step.text != nullptr) {
    fillName(text, sizeof text, step.text,
             step.textNamesGroup ? names.groupName : names.displayName);
    ok = expect(strcmp(seen.text, text) == 0, "\"%s\" says\n    \"%s\"\n  expected\n    \"%s\"",
                seen.caption, seen.text, text);
  }
  ok = expect(progressUp == step.progressUp, "progress window %s during \"%s\"",
              progressUp ? "on screen" : "absent", seen.caption) &&
       ok;
  for (const BoxLook& look : kBoxLooks) {
    if (step.text == nullptr || strcmp(look.caption, step.caption) != 0) continue;
    BoxControls controls;
    ok = expect(readBoxControls(seen.window, &controls), "cannot read the controls of \"%s\"",
                seen.caption) &&
         ok;
    const bool buttonsAsDesigned =
        look.yesNo ? controls.buttonCount == 2 && controls.buttons[0] == IDYES &&
                         controls.buttons[1] == IDNO
                   : controls.buttonCount == 1 && controls.buttons[0] == IDOK;
    ok = expect(buttonsAsDesigned, "\"%s\" shows %d buttons (first id %d), expected %s",
                seen.caption, controls.buttonCount,
                controls.buttonCount > 0 ? controls.buttons[0] : 0,
                look.yesNo ? "Yes and No" : "OK alone") &&
         ok;
    const bool icon = controls.icon != nullptr;
    ok = expect(icon == look.icon, "\"%s\" %s an icon", seen.caption, icon ? "shows" : "lacks") &&
         ok;
  }
  if (strcmp(caption, kFolderDialogCaption) == 0) {
    char parent[300];
    char name[300];
    readControlText(seen.window, kParentFolderEditId, parent, sizeof parent);
    readControlText(seen.window, kFolderNameEditId, name, sizeof name);
    printf("    Parent Folder \"%s\", Folder Name \"%s\"\n", parent, name);
    if (step.expectParent != nullptr) {
      ok = expect(strcmp(parent, step.expectParent) == 0, "Parent Folder \"%s\", expected \"%s\"",
                  parent, step.expectParent) &&
           ok;
    }
    if (step.expectName != nullptr) {
      ok = expect(strcmp(name, step.expectName) == 0, "Folder Name \"%s\", expected \"%s\"", name,
                  step.expectName) &&
           ok;
    }
  }
  return ok;
}

// The box waits while the shell opens folder windows; once one is up the user
// must still see the box whole: it is topmost and nothing but topmost windows
// lies above it. A topmost box stays above any folder window that comes later
// too. (Wine activates each new folder window, so the keyboard focus may move
// to one; that is not checked.)
int checkInFront(const SeenWindow& seen, const char* folderTitle) {
  const DWORD deadline = GetTickCount() + kWindowDeadlineMs;
  while (countWindowsTitled(folderTitle) == 0 && timeLeft(deadline) > 0) Sleep(kPollMs);
  int ok = expect(countWindowsTitled(folderTitle) > 0,
                  "no folder window \"%s\" of the shell came up while \"%s\" waited", folderTitle,
                  seen.caption);
  ok = expect((GetWindowLongA(seen.window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
              "\"%s\" is not a topmost window", seen.caption) &&
       ok;
  HWND covering[kMaxWindows];
  const int count = listWindowsCovering(seen.window, covering, kMaxWindows);
  ok = expect(count >= 0, "\"%s\" is no longer on screen", seen.caption) && ok;
  for (int i = 0; i < count; ++i) {
    char caption[512];
    readCaption(covering[i], caption, sizeof caption);
    ok = expect(0, "\"%s\" lies above \"%s\"", caption, seen.caption) && ok;
  }
  if (ok) printf("    in front of the shell's \"%s\" windows\n", folderTitle);
  return ok;
}

int act(const SeenWindow& seen, Answer answer, const Step* step) {
  if (answer == Answer::kFolderOk && step != nullptr) {
    if (step->typeParent != nullptr &&
        !expect(setControlText(seen.window, kParentFolderEditId, step->typeParent),
                "cannot type into Parent Folder")) {
      return 0;
    }
    if (step->typeName != nullptr &&
        !expect(setControlText(seen.window, kFolderNameEditId, step->typeName),
                "cannot type into Folder Name")) {
      return 0;
    }
  }
  printf("    -> %s\n", answerName(answer));
  if (!expect(pressButton(seen.window, buttonFor(answer)), "cannot press %s on \"%s\"",
              answerName(answer), seen.caption)) {
    return 0;
  }
  return expect(waitUntilInactive(seen.window, GetTickCount() + kPressDeadlineMs),
                "\"%s\" did not react to %s", seen.caption, answerName(answer));
}

}  // namespace

int expect(int ok, const char* format, ...) {
  if (ok) return 1;
  ++failures;
  char message[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  printf("FAIL: %s\n", message);
  fflush(stdout);
  return 0;
}

int failureCount() { return failures; }

int fillName(char* buf, size_t size, const char* pattern, const char* value) {
  size_t at = 0;
  const size_t valueLength = strlen(value);
  for (const char* c = pattern; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == 's') {
      if (at + valueLength >= size) break;
      memcpy(buf + at, value, valueLength);
      at += valueLength;
      ++c;
      continue;
    }
    if (at + 1 >= size) break;
    buf[at++] = *c;
  }
  if (size > 0) buf[at < size ? at : size - 1] = '\0';
  return at < size;
}

int runSession(const char* setupPath, const SessionNames& names, const char* homeDrive,
               const char* homePath, const Step* steps, int stepCount, const char* shotFolder,
               DWORD expectedExit, const char* arguments) {
  // For pictures, the folder windows that Wine's shell opens for each group
  // are closed before each shot: they appear late and would cover the box.
  static ProcessSet before;
  if (shotFolder != nullptr) {
    GetDesktopWindow();
    snapshotProcesses(&before);
  }
  PROCESS_INFORMATION process;
  printf("  start %s%s%s (HOMEDRIVE %s, HOMEPATH %s)\n", setupPath, arguments != nullptr ? " " : "",
         arguments != nullptr ? arguments : "", homeDrive != nullptr ? homeDrive : "absent",
         homePath != nullptr ? homePath : "absent");
  if (!expect(startWithHomeVariables(setupPath, homeDrive, homePath, &process, arguments),
              "cannot start %s (error %lu)", setupPath, GetLastError())) {
    return 0;
  }
  CloseHandle(process.hThread);
  const bool scripted = steps != nullptr;
  int ok = 1;
  int next = 0;
  bool progressShot = false;
  HWND handled[kMaxWindows];
  int handledCount = 0;
  bool ended = false;
  DWORD deadline = GetTickCount() + kWindowDeadlineMs;
  // Until the last step: wait for each window in turn. After it: wait for the
  // end, and any further window is one too many.
  while (ok) {
    HWND active = nullptr;
    HWND progress = nullptr;
    const int found = findActiveWindow(process.dwProcessId, &active, &progress);
    if (progress != nullptr && !progressShot && shotFolder != nullptr) {
      // The progress window may not have painted yet: try again next time.
      progressShot = saveShot(shotFolder, &shotNumber, progress, kProgressCaption) != 0;
    }
    // Two at once happens for a moment while one box replaces another; only
    // two that stay are a fault.
    if (found < 0) {
      if (timeLeft(deadline) == 0) {
        ok = expect(0, "several windows wait for the user at once");
        break;
      }
      Sleep(kPollMs);
      continue;
    }
    if (found == 1) {
      SeenWindow seen;
      describe(active, &seen);
      const Step* step = (scripted && next < stepCount) ? &steps[next] : nullptr;
      // A dialog whose message box was just answered is enabled again for a
      // moment before it ends itself: it is the next window only when the
      // script says so. (Without a script, a dialog that comes back would
      // be answered the same way forever.)
      const bool again = wasHandled(handled, handledCount, active) &&
                         (step == nullptr || !captionMatches(*step, seen, names));
      if (again && timeLeft(deadline) > 0) {
        Sleep(kPollMs);
        continue;
      }
      printf("  window \"%s\"%s%s%s\n", seen.caption, seen.text[0] ? ": \"" : "", seen.text,
             seen.text[0] ? "\"" : "");
      fflush(stdout);
      if (!scripted && again) {
        ok = expect(0, "\"%s\" came back after its default answer", seen.caption);
        break;
      }
      if (scripted && step == nullptr) {
        ok = expect(0, "unexpected window \"%s\" after the last step", seen.caption);
        break;
      }
      if (scripted && !matchStep(*step, seen, names, progress != nullptr)) {
        ok = 0;
        break;
      }
      if (scripted && step->opensBeneath != nullptr && !checkInFront(seen, step->opensBeneath)) {
        ok = 0;
        break;
      }
      if (shotFolder != nullptr) {
        closeNewProcesses(before, "explorer.exe", GetTickCount() + kPressDeadlineMs, nullptr, 0);
      }
      saveShot(shotFolder, &shotNumber, active, seen.caption);
      if (!wasHandled(handled, handledCount, active) && handledCount < kMaxWindows) {
        handled[handledCount++] = active;
      }
      if (scripted && step->answer == Answer::kKill) {
        printf("    -> %s\n", answerName(Answer::kKill));
        ok = expect(TerminateProcess(process.hProcess, kKilledExitCode) != 0,
                    "cannot end the installer (error %lu)", GetLastError());
        ++next;
        ended = true;
        break;
      }
      ok = act(seen, scripted ? step->answer : defaultAnswer(seen), step);
      ++next;
      deadline = GetTickCount() + kWindowDeadlineMs;
      continue;
    }
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    if (timeLeft(deadline) == 0) {
      ok = expect(0, "no window within %lu s (step %d)", kWindowDeadlineMs / 1000, next + 1);
      break;
    }
    Sleep(kPollMs);
  }
  if (ok && scripted) {
    ok = expect(next == stepCount, "the installer ended before step %d (\"%s\")", next + 1,
                next < stepCount ? steps[next].caption : "");
  }
  DWORD exitCode = 0;
  if (ended || ok) {
    ok = expect(waitForExit(process.hProcess, GetTickCount() + kWindowDeadlineMs, &exitCode),
                "the installer did not end") &&
         ok;
    if (ok)
      ok = expect(exitCode == expectedExit, "exit code %lu, expected %lu", exitCode, expectedExit);
    printf("  installer ended, exit code %lu\n", exitCode);
  }
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
  }
  CloseHandle(process.hProcess);
  return ok;
}

int runSilently(const char* program, const char* arguments, const char* homeDrive,
                const char* homePath, DWORD expectedExit) {
  PROCESS_INFORMATION process;
  printf("  start %s %s (HOMEDRIVE %s, HOMEPATH %s), no window allowed\n", program, arguments,
         homeDrive != nullptr ? homeDrive : "absent", homePath != nullptr ? homePath : "absent");
  if (!expect(startWithHomeVariables(program, homeDrive, homePath, &process, arguments),
              "cannot start %s (error %lu)", program, GetLastError())) {
    return 0;
  }
  CloseHandle(process.hThread);
  int ok = 1;
  const DWORD deadline = GetTickCount() + kWindowDeadlineMs;
  bool ended = false;
  // Looked for until the very end: a window shown for a moment is one too.
  while (!ended && timeLeft(deadline) > 0) {
    ended = WaitForSingleObject(process.hProcess, kPollMs) == WAIT_OBJECT_0;
    HWND windows[kMaxWindows];
    const int count = listVisibleWindows(process.dwProcessId, windows, kMaxWindows);
    for (int i = 0; i < count; ++i) {
      char caption[512];
      readCaption(windows[i], caption, sizeof caption);
      ok = expect(0, "a silent run showed the window \"%s\"", caption);
    }
    if (!ok) break;
  }
  DWORD exitCode = 0;
  if (ok) {
    ok = expect(waitForExit(process.hProcess, deadline, &exitCode), "%s did not end", program) &&
         expect(exitCode == expectedExit, "exit code %lu, expected %lu", exitCode, expectedExit);
    printf("  ended, exit code %lu\n", exitCode);
  }
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
  }
  CloseHandle(process.hProcess);
  return ok;
}
