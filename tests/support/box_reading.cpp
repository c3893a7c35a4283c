// Talking to another thread's or process's windows only by posted messages
// or by sent ones with a time-out: an installer that hangs must fail its
// test, never hang the test with it.
#include "tests/support/box_reading.h"

namespace {

constexpr DWORD kPollMs = 15;
constexpr UINT kMessageTimeoutMs = 5000;

// EnumChildWindows callback; it always returns TRUE so every descendant is visited, and hidden
// children are ignored.
BOOL CALLBACK collectBoxControl(HWND child, LPARAM param) {
  auto* controls = reinterpret_cast<BoxControls*>(param);
  if (!IsWindowVisible(child)) return TRUE;
  char name[32];
  if (!readClassName(child, name, sizeof name)) return TRUE;
  const LONG style = GetWindowLongA(child, GWL_STYLE);
  // Ids are stored in enumeration order; buttons past the eighth are dropped.
  if (lstrcmpiA(name, "Button") == 0 && controls->buttonCount < 8) {
    controls->buttons[controls->buttonCount++] = GetDlgCtrlID(child);
  } else if (lstrcmpiA(name, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
    // A box without an icon may keep an empty icon control on screen.
    DWORD_PTR icon = 0;
    // A zero return means the send failed or timed out, and icon then stays 0, which is treated as
    // no icon.
    if (SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &icon) !=
            0 &&
        icon != 0) {
      controls->icon = reinterpret_cast<HICON>(icon);
    }
  }
  return TRUE;
}

}  // namespace

DWORD timeLeft(DWORD deadline) {
  const DWORD now = GetTickCount();
  // Casting the unsigned difference to a signed LONG survives the GetTickCount wrap: deadline
  // 0x00000010 with now 0xFFFFFFF0 gives 0x20, so 32 ms are left. A deadline already passed gives
  // a negative value and so 0.
  const LONG left = static_cast<LONG>(deadline - now);
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

int readBoxControls(HWND window, BoxControls* controls) {
  *controls = BoxControls{};
  if (!IsWindow(window)) return 0;
  EnumChildWindows(window, collectBoxControl, reinterpret_cast<LPARAM>(controls));
  return 1;
}

bool hasButton(const BoxControls& controls, int id) {
  for (int i = 0; i < controls.buttonCount; ++i) {
    if (controls.buttons[i] == id) return true;
  }
  return false;
}

int readClassName(HWND window, char* buf, size_t size) {
  if (size == 0) return 0;
  buf[0] = '\0';
  return GetClassNameA(window, buf, static_cast<int>(size)) > 0;
}

int readWindowText(HWND window, char* buf, size_t size) {
  if (size == 0) return 0;
  buf[0] = '\0';
  // WM_GETTEXT takes the full buffer size, terminator included, as wParam.
  DWORD_PTR copied = 0;
  if (window == nullptr ||
      !SendMessageTimeoutA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buf),
                           SMTO_ABORTIFHUNG, kMessageTimeoutMs, &copied)) {
    // Cleared again, so a failed or timed-out send leaves buf empty.
    buf[0] = '\0';
    return 0;
  }
  // Terminates the last byte whatever the window wrote.
  buf[size - 1] = '\0';
  return 1;
}

int readControlText(HWND dialog, int id, char* buf, size_t size) {
  return readWindowText(GetDlgItem(dialog, id), buf, size);
}

int setControlText(HWND dialog, int id, const char* text) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return 0;
  DWORD_PTR accepted = 0;
  // Success needs both the send to complete and WM_SETTEXT to report that the control accepted the
  // text.
  return SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, kMessageTimeoutMs, &accepted) != 0 &&
         accepted != 0;
}

int pressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  // lParam carries the button's handle, as a real click would.
  return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(button)) != 0;
}

int waitUntilInactive(HWND window, DWORD deadline) {
  for (;;) {
    // Checked before the deadline, so a change that lands at the last poll still counts as
    // success.
    if (!IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window)) return 1;
    if (timeLeft(deadline) == 0) return 0;
    Sleep(kPollMs);
  }
}
