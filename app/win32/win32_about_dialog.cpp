#include <windows.h>

#include "app/about_text.h"
#include "app/dialog_ids.h"
#include "app/win32/win32_program.h"

INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(window, IDC_ABOUT_TEXT, AboutText);
      return FALSE;
    case WM_CLOSE:
      EndDialog(window, 1);
      return TRUE;
    case WM_COMMAND:
      // Only OK ends the box; the cancel command that Escape sends does not.
      if (LOWORD(wParam) == IDC_ABOUT_OK) {
        EndDialog(window, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
