#include <windows.h>

#include "app/about_block.h"
#include "app/about_text.h"
#include "app/dialog_ids.h"
#include "app/win32/win32_paths.h"
#include "app/win32/win32_program.h"
#include "platform/platform_signal_cleanup.h"
#include "platform/platform_standard_streams.h"

Win32Program program;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  PlatformOpenStandardStreams();
  PlatformRemoveTemporariesOnSignals();
  program.instance = instance;
  // Before any window exists: the About box only copies the text.
  UnpackAboutText(ABOUT_BLOCK, ABOUT_BLOCK_SIZE);
  // "quorvel.exe a.png b.png", and what Explorer passes for "Open with".
  program.startPaths = Win32CommandLinePaths();
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0);
  // The dialog's own result does not matter: closing it is the one way out.
  return 0;
}
