// The engines' entry point, in place of the C runtime's startup code. Nothing
// the engines link may rely on what that code would have set up: no global
// objects to construct and no thread-local data.
#include <windows.h>

// The process starts here rather than in the C runtime's startup code, which
// would bring argument parsing, constructor and TLS tables, floating-point
// setup and its own exception handler: several kilobytes the installer does
// not use. setup.exe reads its few switches from the raw command line
// itself (the uninstaller, which starts here too, asks msvcrt for its
// arguments), reads the environment through the system,
// keeps no global objects that need constructing, and uses msvcrt only for
// files, which msvcrt.dll sets up itself when it is loaded. Both engines
// start here (cmake/engine_size.cmake adds it), so it sits in the bottom layer.
//
// The loader's stack is only 4-byte aligned, hence the realignment. Visible
// to the linker even when the engine is compiled as one whole program.
extern "C" __attribute__((noreturn, force_align_arg_pointer, externally_visible)) void
setupEntry() {
  char noOptions[] = "";
  ExitProcess(
      static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, noOptions, SW_SHOWDEFAULT)));
}
