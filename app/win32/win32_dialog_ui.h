#pragma once

#include <windows.h>

#include "app/main_dialog_logic.h"

// The shell's window operations on the real dialog: controls by id through
// the dialog manager, message boxes owned by the dialog.
class Win32MainDialogUi final : public MainDialogUi {
 public:
  explicit Win32MainDialogUi(HWND dialog) : dialog_(dialog) {}

  PlatformWindow Window() override { return dialog_; }
  void GetControlText(int id, char* buffer, int capacity) override;
  void SetControlText(int id, const char* text) override;
  int GetMethodRow() override;
  void ShowMessage(const char* text, PlatformMessageIcon icon) override;

  void SetDialogIcon(int iconId) override;
  void EnableControl(int id, bool enabled) override;
  void SetButtonChecked(int id, bool checked) override;
  void SetMethodList(std::span<const char* const> rows, int selectedRow) override;
  void FocusDialog() override;
  void CloseDialog(int result) override;
  int ChooseFiles(SelectedFileList* chosen) override;
  void RunAboutBox() override;

 private:
  HWND dialog_;
};
