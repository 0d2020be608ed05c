#pragma once

// The main dialog without a toolkit: its start values, its command table and
// the busy gate. A front-end maps its events onto these calls (the dialog's
// initialisation, a command with its id and parameter, the close request)
// and implements MainDialogUi over its own widgets; no decision about the
// dialog is taken outside this file.

#include <cstdint>
#include <span>
#include <string>

#include "app/converter_ui.h"
#include "app/file_selection.h"
#include "app/shell_state.h"

// The rows of the method list, in list order; the row number is the
// resampleMethod value.
inline constexpr const char* MAIN_DIALOG_METHOD_ROWS[] = {"Bilinear", "Anisotropy HQ"};

// What the dialog logic needs of its window beyond the batch loop's needs.
// Control ids are those of app/dialog_ids.h.
class MainDialogUi : public ConvertCommandUi {
 public:
  // Sets the dialog's large icon (icon group IDI_MAIN); no small icon.
  virtual void SetDialogIcon(int iconId) = 0;
  // Enables or disables a control (the size fields, the method list).
  virtual void EnableControl(int id, bool enabled) = 0;
  // Checks or unchecks a check box or one radio button. Checking a radio
  // button leaves the others of its group as they are.
  virtual void SetButtonChecked(int id, bool checked) = 0;
  // Replaces the rows of the method list and selects one of them.
  virtual void SetMethodList(std::span<const char* const> rows, int selectedRow) = 0;
  // Gives the keyboard focus to the dialog window itself, not to a control.
  virtual void FocusDialog() = 0;
  // Ends the modal dialog with the given result.
  virtual void CloseDialog(int result) = 0;
  // Runs the open-file dialog (several files allowed, filter "png files",
  // initial name "*.png"). On SELECT_FILES_OK (app/file_selection.h) chosen
  // holds the full paths in order; on SELECT_FILES_CANCELLED (cancelled or
  // failed) chosen is left as it is and must not be used.
  virtual int ChooseFiles(SelectedFileList* chosen) = 0;
  // Runs the About box (template IDD_ABOUT) modally, owned by the dialog.
  virtual void RunAboutBox() = 0;
};

// The gate in front of every message: while a batch runs (its message boxes
// can deliver messages), the dialog declines everything. A front-end whose
// events do not pass through the three calls below (a key press, a click on
// a control that only draws itself) asks here first.
bool MainDialogAccepts(const ShellState* state);

// The dialog's initialisation: icon, radio buttons, start values, idle
// status, method list, resampling off with its three controls disabled.
// Returns what the dialog procedure returns: always false, so that no
// control gets the initial focus (and, when busy, because it was declined).
bool MainDialogInit(MainDialogUi* ui, ShellState* state);

// A command. The id is taken from the low 16 bits of command, so a front-end
// may pass the whole word it received (a Windows wParam); param is the
// command's parameter (for IDC_SIZE_FIELD_CHECK the id of the size field).
// Returns true when the command is one of the dialog's own, false for every
// other id (the cancel command 2 among them) and for everything while busy.
bool MainDialogCommand(MainDialogUi* ui, ShellState* state, uint32_t command, intptr_t param);

// Paths dropped on the window or named on the program's command line:
// SelectFilesFromPaths turns them into the selection, which then replaces
// the list and is counted exactly as an answer of the open-file dialog is
// (nothing found keeps the list, as a cancel does). Returns false, doing
// nothing, while busy.
bool MainDialogSelectPaths(MainDialogUi* ui, ShellState* state, std::span<const std::string> paths,
                           char separator, SelectionFolders* folders);

// The close request: empties the list and ends the dialog with 0. Returns
// false (declined, the window stays) while busy.
bool MainDialogClose(MainDialogUi* ui, ShellState* state);
