#include <windows.h>

#include "app/dialog_ids.h"
#include "app/win32/win32_program.h"

LRESULT CALLBACK SizeEditProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  // The key-up, not the key-down: the dialog manager has already acted on
  // the key-down (Enter is the default command, Escape the cancel command).
  if (message == WM_KEYUP && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    SendMessageA(GetParent(field), WM_COMMAND, IDC_SIZE_FIELD_CHECK, GetDlgCtrlID(field));
    return 0;
  }
  return CallWindowProcA(program.previousEditProc, field, message, wParam, lParam);
}

void Win32SubclassSizeFields(HWND widthField, HWND heightField) {
  // SetWindowLongPtrA is the 64-bit form of SetWindowLongA with GWL_WNDPROC:
  // a window procedure no longer fits in a LONG.
  program.previousEditProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(widthField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SizeEditProc)));
  SetWindowLongPtrA(heightField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SizeEditProc));
}
