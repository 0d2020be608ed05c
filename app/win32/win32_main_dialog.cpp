#include <windows.h>

#include "app/dialog_ids.h"
#include "app/main_dialog_logic.h"
#include "app/win32/win32_dialog_ui.h"
#include "app/win32/win32_program.h"

namespace {

void KeepControlHandles(HWND dialog) {
  program.countLabel = GetDlgItem(dialog, IDC_COUNT_LABEL);
  program.statusLine = GetDlgItem(dialog, IDC_STATUS);
  program.widthField = GetDlgItem(dialog, IDC_WIDTH);
  program.heightField = GetDlgItem(dialog, IDC_HEIGHT);
  program.methodList = GetDlgItem(dialog, IDC_METHOD_LIST);
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // While a batch runs its message boxes deliver messages here; all of them,
  // the close request included, are left to the default handling.
  if (!MainDialogAccepts(&program.state)) return FALSE;
  Win32MainDialogUi ui(window);
  switch (message) {
    case WM_INITDIALOG:
      KeepControlHandles(window);
      Win32SubclassSizeFields(program.widthField, program.heightField);
      return MainDialogInit(&ui, &program.state) ? TRUE : FALSE;
    case WM_CLOSE:
      return MainDialogClose(&ui, &program.state) ? TRUE : FALSE;
    case WM_COMMAND:
      return MainDialogCommand(&ui, &program.state, static_cast<uint32_t>(wParam), lParam) ? TRUE
                                                                                           : FALSE;
    default:
      return FALSE;
  }
}
