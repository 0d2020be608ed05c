#include <windows.h>

#include <shellapi.h>

#include "app/dialog_ids.h"
#include "app/main_dialog_logic.h"
#include "app/win32/win32_dialog_ui.h"
#include "app/win32/win32_paths.h"
#include "app/win32/win32_program.h"

namespace {

void KeepControlHandles(HWND dialog) {
  program.widthField = GetDlgItem(dialog, IDC_WIDTH);
  program.heightField = GetDlgItem(dialog, IDC_HEIGHT);
  program.methodList = GetDlgItem(dialog, IDC_METHOD_LIST);
}

bool InitDialog(HWND window, Win32MainDialogUi* ui) {
  KeepControlHandles(window);
  Win32SubclassSizeFields(program.widthField, program.heightField);
  Win32OwnStatusLineDrawing(GetDlgItem(window, IDC_STATUS));
  const bool result = MainDialogInit(ui, &program.state);
  // Files dropped anywhere on the dialog, its controls included, come here.
  DragAcceptFiles(window, TRUE);
  if (!program.startPaths.empty()) {
    Win32SelectionFolders folders;
    MainDialogSelectPaths(ui, &program.state, program.startPaths, '\\', &folders);
    program.startPaths.clear();
  }
  return result;
}

void TakeDrop(HDROP drop, Win32MainDialogUi* ui) {
  const std::vector<std::string> paths = Win32DroppedPaths(drop);
  DragFinish(drop);
  Win32SelectionFolders folders;
  MainDialogSelectPaths(ui, &program.state, paths, '\\', &folders);
}

// The batch runs inside the command, the message loop waiting; the wait
// cursor shows that clicks are not taken. Moving the pointer where it is
// afterwards has the window under it choose its cursor again.
bool RunCommand(WPARAM wParam, LPARAM lParam, Win32MainDialogUi* ui) {
  const bool converting = LOWORD(wParam) == IDC_CONVERT && program.state.selectedCount != 0;
  if (converting) Win32ShowWaitCursor();
  const bool handled = MainDialogCommand(ui, &program.state, static_cast<uint32_t>(wParam), lParam);
  if (converting) {
    POINT pointer{};
    if (GetCursorPos(&pointer)) SetCursorPos(pointer.x, pointer.y);
  }
  return handled;
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Drawing acts on nothing, and the status line must show the progress
  // while the batch runs.
  if (message == WM_DRAWITEM && wParam == IDC_STATUS) {
    Win32DrawStatusLine(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  if (!MainDialogAccepts(&program.state)) {
    // Over the dialog the pointer shows that the batch is running; a message
    // box of the batch is a window of its own with its own arrow.
    if (message == WM_SETCURSOR) {
      Win32ShowWaitCursor();
      SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    // A drop during a batch is declined like every other message, but its
    // handle is the receiver's to release.
    if (message == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(wParam));
    // While a batch runs its message boxes deliver messages here; all of
    // them, the close request included, are left to the default handling.
    return FALSE;
  }
  Win32MainDialogUi ui(window);
  switch (message) {
    case WM_INITDIALOG:
      return InitDialog(window, &ui) ? TRUE : FALSE;
    case WM_DROPFILES:
      TakeDrop(reinterpret_cast<HDROP>(wParam), &ui);
      return TRUE;
    case WM_CLOSE:
      return MainDialogClose(&ui, &program.state) ? TRUE : FALSE;
    case WM_COMMAND:
      return RunCommand(wParam, lParam, &ui) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}
