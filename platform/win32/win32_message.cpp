/*
 * Shows a box with one OK button and waits for the user; icons other than Error appear as
 * information.
 */
#include <windows.h>

#include "platform/platform_backend.h"

void PlatformDefaultMessageBox(PlatformWindow owner, const char* text, const char* caption,
                               PlatformMessageIcon icon) {
  const UINT style =
      MB_OK | (icon == PlatformMessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION);
  MessageBoxA(static_cast<HWND>(owner), text, caption, style);
}
