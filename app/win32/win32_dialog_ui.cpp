#include "app/win32/win32_dialog_ui.h"

#include "app/dialog_ids.h"
#include "app/win32/win32_program.h"
#include "app/win32/win32_select_files.h"

void Win32MainDialogUi::GetControlText(int id, char* buffer, int capacity) {
  if (capacity <= 0) return;
  buffer[0] = '\0';
  GetWindowTextA(GetDlgItem(dialog_, id), buffer, capacity);
}

void Win32ShowWaitCursor() {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void Win32MainDialogUi::SetControlText(int id, const char* text) {
  HWND control = GetDlgItem(dialog_, id);
  SetWindowTextA(control, text);
  // Between two files no message is handled, so no window sets its cursor:
  // after a message box has closed the pointer would keep that box's arrow.
  if (id == IDC_STATUS && !MainDialogAccepts(&program.state)) Win32ShowWaitCursor();
  // The batch loop does not return to the message loop between files, so
  // the new text is painted now rather than when the loop ends.
  UpdateWindow(control);
}

int Win32MainDialogUi::GetMethodRow() {
  return static_cast<int>(SendMessageA(program.methodList, LB_GETCURSEL, 0, 0));
}

void Win32MainDialogUi::ShowMessage(const char* text, PlatformMessageIcon icon) {
  const UINT style =
      MB_OK | (icon == PlatformMessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION);
  MessageBoxA(dialog_, text, QUORVEL_MESSAGE_CAPTION, style);
}

void Win32MainDialogUi::SetDialogIcon(int iconId) {
  HICON icon = LoadIconA(program.instance, MAKEINTRESOURCEA(iconId));
  SendMessageA(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void Win32MainDialogUi::EnableControl(int id, bool enabled) {
  EnableWindow(GetDlgItem(dialog_, id), enabled ? TRUE : FALSE);
}

void Win32MainDialogUi::SetButtonChecked(int id, bool checked) {
  CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Win32MainDialogUi::SetMethodList(std::span<const char* const> rows, int selectedRow) {
  SendMessageA(program.methodList, LB_RESETCONTENT, 0, 0);
  for (const char* row : rows) {
    SendMessageA(program.methodList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  }
  SendMessageA(program.methodList, LB_SETCURSEL, static_cast<WPARAM>(selectedRow), 0);
}

void Win32MainDialogUi::FocusDialog() {
  SetFocus(dialog_);
}

void Win32MainDialogUi::CloseDialog(int result) {
  EndDialog(dialog_, result);
}

int Win32MainDialogUi::ChooseFiles(SelectedFileList* chosen) {
  return SelectFiles(dialog_, chosen);
}

void Win32MainDialogUi::RunAboutBox() {
  DialogBoxParamA(program.instance, MAKEINTRESOURCEA(IDD_ABOUT), dialog_, AboutDialogProc, 0);
}
