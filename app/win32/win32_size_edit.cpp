#include <windows.h>

#include "app/dialog_ids.h"
#include "app/win32/win32_program.h"

namespace {

// Enter and Escape; their characters carry the same codes as their keys.
bool IsCheckKey(WPARAM key) {
  return key == VK_RETURN || key == VK_ESCAPE;
}

}  // namespace

LRESULT CALLBACK SizeEditProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  // Enter and Escape belong to the field while it has the focus. Left to the
  // dialog manager, their key-downs would become the dialog's default and
  // cancel commands first, and the default push button of this template is
  // the last one marked so, "About": Enter in a size field would open the
  // About box, whose key-up then never reaches the field.
  if (message == WM_GETDLGCODE && lParam != 0) {
    const auto* pending = reinterpret_cast<const MSG*>(lParam);
    const LRESULT code = CallWindowProcA(program.previousEditProc, field, message, wParam, lParam);
    if ((pending->message == WM_KEYDOWN || pending->message == WM_CHAR) &&
        IsCheckKey(pending->wParam)) {
      return code | DLGC_WANTMESSAGE;
    }
    return code;
  }
  // A single-line edit has no use for them (it would only beep).
  if ((message == WM_KEYDOWN || message == WM_CHAR) && IsCheckKey(wParam)) return 0;
  // Releasing the key checks the field.
  if (message == WM_KEYUP && IsCheckKey(wParam)) {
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
