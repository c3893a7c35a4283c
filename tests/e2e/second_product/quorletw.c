/* The Quorlet window: a titled top-level window that ends when closed or
   when WM_QUIT arrives. */
#include <string.h>
#include <windows.h>

static LRESULT CALLBACK quorletProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    /* Posting the quit message is what ends the loop in WinMain; without it, closing the window
       would leave the process running with no window. */
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous;
  (void)commandLine;
  WNDCLASSA windowClass;
  memset(&windowClass, 0, sizeof windowClass);
  windowClass.lpfnWndProc = quorletProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  windowClass.lpszClassName = "QuorletMainWindow";
  /* A failed registration or window creation exits with 1. */
  if (RegisterClassA(&windowClass) == 0) return 1;
  HWND window = CreateWindowA("QuorletMainWindow", "Quorlet 2.1", WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 360, 240, NULL, NULL, instance, NULL);
  if (window == NULL) return 1;
  ShowWindow(window, show);
  MSG message;
  /* GetMessageA returns 0 on WM_QUIT and -1 on error, so the > 0 test stops on both. */
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  /* After WM_QUIT, wParam holds PostQuitMessage's argument, 0 here. */
  return (int)message.wParam;
}
