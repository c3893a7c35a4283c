/* The uninstaller: tells the user what removing the product takes. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  MessageBoxA(NULL,
              "To remove Zelvan 7.0, delete the folder it was installed in and the "
              "program group \"Zelvan7\".",
              "Uninstall Zelvan 7.0", MB_OK | MB_ICONINFORMATION);
  return 0;
}
