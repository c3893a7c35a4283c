/* The Zelvan window. Started with "-icon" (from the Startup group) it comes
   up minimised; it ends when its window is closed or WM_QUIT arrives. */
#include <string.h>
#include <windows.h>

/* Registers one window class, creates a 480 by 320 overlapped window that paints a fixed hint, and
   runs its message loop until WM_DESTROY posts the quit message or GetMessageA fails. An "-icon"
   word, found by hasArgument among blank- or tab-separated words, replaces the caller's show state
   with minimised and not activated. */
static const char kClassName[] = "ZelvanMainWindow";
static const char kTitle[] = "Zelvan 7.0";

static LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    /* Ends the message loop in WinMain once the window is closed. */
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    static const char kHint[] = "Open a data table to begin.";
    /* The length leaves out the terminating NUL that sizeof counts. */
    TextOutA(dc, 16, 16, kHint, (int)(sizeof kHint - 1));
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

/* True when one of the blank-separated arguments is exactly word. */
static int hasArgument(const char* commandLine, const char* word) {
  const size_t length = strlen(word);
  const char* at = commandLine;
  while (*at != '\0') {
    while (*at == ' ' || *at == '\t') ++at;
    const char* end = at;
    while (*end != '\0' && *end != ' ' && *end != '\t') ++end;
    /* Only a whole word matches: for "-icon", the word "-iconic" has length 7, not 5, and is
       rejected. */
    if ((size_t)(end - at) == length && strncmp(at, word, length) == 0) return 1;
    at = end;
  }
  return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous;
  WNDCLASSA windowClass;
  memset(&windowClass, 0, sizeof windowClass);
  windowClass.lpfnWndProc = mainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
  windowClass.hIcon = LoadIcon(NULL, IDI_APPLICATION);
  windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kClassName;
  if (RegisterClassA(&windowClass) == 0) return 1;
  HWND window = CreateWindowA(kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              480, 320, NULL, NULL, instance, NULL);
  if (window == NULL) return 1;
  ShowWindow(window, hasArgument(commandLine, "-icon") ? SW_SHOWMINNOACTIVE : show);
  UpdateWindow(window);
  MSG message;
  /* GetMessageA returns 0 for WM_QUIT and -1 on error, and either ends the loop. */
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
