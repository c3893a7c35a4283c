// The progress dialog and its one line, painted at once because no message
// loop runs while files are written; the line is set only when its text
// changes.
#include "payload/progress_window.h"

#include <cstring>

#include "payload/progress_text.h"
#include "resources/resource_ids.h"

namespace {

// The text of the percentage line; it lives as long as the process.
char progressText[256];

}  // namespace

HWND createProgressWindow(HINSTANCE instance) {
  return CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_SETUP_PROGRESS), nullptr,
                            progressDialogProc, 0);
}

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    ShowWindow(dialog, SW_SHOW);
    return TRUE;
  }
  // The close box sends IDCANCEL. For a modeless dialog EndDialog only hides
  // it; extraction carries on regardless.
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return FALSE;
  }
  return FALSE;
}

int showProgress(void* window, const char*, int percent) {
  HWND dialog = static_cast<HWND>(window);
  // Without a window there is nothing to show; a null handle would make the
  // repaint below redraw the whole desktop.
  if (dialog == nullptr) return 0;
  if (!formatProgressText(progressText, sizeof progressText, percent)) return 0;
  // Extraction calls this before every file, and a payload of thousands of
  // small files would otherwise spend more on setting and painting the same
  // line than on the files: what the line shows changes a hundred times at
  // most.
  HWND line = GetDlgItem(dialog, IDC_PERCENT_COMPLETE);
  char shown[sizeof progressText];
  if (line != nullptr && GetWindowTextA(line, shown, sizeof shown) > 0 &&
      std::strcmp(shown, progressText) == 0) {
    return 1;
  }
  const BOOL changed = SetDlgItemTextA(dialog, IDC_PERCENT_COMPLETE, progressText);
  // Nobody pumps messages while files are written, so WM_PAINT would wait
  // until extraction ends. Paint the changed line now, together with
  // whatever of the window has never been painted since it was shown.
  if (line != nullptr) RedrawWindow(line, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return changed;
}
