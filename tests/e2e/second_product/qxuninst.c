/* Quorlet's uninstaller stand-in: says what it would do. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  MessageBoxA(NULL, "Quorlet 2.1 would now be removed.", "Uninstall Quorlet 2.1", MB_OK);
  return 0;
}
