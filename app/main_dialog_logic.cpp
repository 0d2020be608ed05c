/*
 * Applies dialog events to the shared ShellState and shows the result through MainDialogUi,
 * without touching a toolkit itself. The initialisation, commands, dropped paths and the close
 * request each ask the busy gate first and return false when it declines. Answers of the file
 * dialog and dropped paths end in the same helper, which brings list, count and label into step.
 * The initialisation has to come first, because it gives buttons and settings the matching values
 * that later commands build on.
 */
#include "app/main_dialog_logic.h"

#include <cstdio>

#include "app/batch_conversion.h"
#include "app/dialog_ids.h"
#include "app/file_selection.h"
#include "app/size_field.h"

namespace {

// The three controls that only mean something while resampling is on.
void EnableResamplingControls(MainDialogUi* ui, bool enabled) {
  ui->EnableControl(IDC_WIDTH, enabled);
  ui->EnableControl(IDC_HEIGHT, enabled);
  ui->EnableControl(IDC_METHOD_LIST, enabled);
}

// A cancelled or failed selection keeps the list; the label is written
// either way, with the unchanged count then.
void TakeSelection(MainDialogUi* ui, ShellState* state, int result, SelectedFileList* chosen) {
  // The returned code is not needed: the count is taken from the list itself, so it is right
  // whether the list was replaced or kept.
  SelectFilesReplace(&state->selectedFiles, result, chosen);
  state->selectedCount = static_cast<uint32_t>(state->selectedFiles.size());
  char label[128];
  std::snprintf(label, sizeof(label), "%u", static_cast<unsigned>(state->selectedCount));
  ui->SetControlText(IDC_COUNT_LABEL, label);
}

void SelectFilesCommand(MainDialogUi* ui, ShellState* state) {
  SelectedFileList chosen;
  const int result = ui->ChooseFiles(&chosen);
  TakeSelection(ui, state, result, &chosen);
}

// Enter or Escape released in a size field: the field is read at once and
// marked when its value cannot be used, the same judgement Convert makes.
void CheckSizeField(MainDialogUi* ui, ShellState* state, intptr_t field) {
  ui->FocusDialog();
  int32_t* target = nullptr;
  if (field == IDC_WIDTH) target = &state->settings.targetWidth;
  if (field == IDC_HEIGHT) target = &state->settings.targetHeight;
  // An id other than the two size fields changes no setting, though the focus has already moved
  // and the command still counts as handled.
  if (target == nullptr) return;
  *target = SizeFieldRead(ui, static_cast<int>(field));
}

}  // namespace

bool MainDialogAccepts(const ShellState* state) {
  return state->busy == 0;
}

bool MainDialogInit(MainDialogUi* ui, ShellState* state) {
  if (!MainDialogAccepts(state)) return false;
  ui->SetDialogIcon(IDI_MAIN);
  // Checking one radio button leaves the other as it is, so both are set here, in agreement with
  // rleOutput = 1.
  ui->SetButtonChecked(IDC_UNCOMPRESSED, false);
  ui->SetButtonChecked(IDC_RLE, true);
  state->settings.rleOutput = 1;
  state->selectedCount = 0;
  state->settings.targetHeight = 0;
  state->settings.targetWidth = 0;
  state->busy = 0;
  ui->SetControlText(IDC_STATUS, BATCH_IDLE_STATUS);
  ui->SetMethodList(MAIN_DIALOG_METHOD_ROWS, RESAMPLE_BILINEAR);
  ui->SetButtonChecked(IDC_RESAMPLING, false);
  state->settings.resample = 0;
  EnableResamplingControls(ui, false);
  return false;
}

bool MainDialogCommand(MainDialogUi* ui, ShellState* state, uint32_t command, intptr_t param) {
  // The clicked button may already look different when this declines; the Qt window answers false
  // by setting its buttons from the settings again.
  if (!MainDialogAccepts(state)) return false;
  // The mask drops whatever the high word carries: 0x00010005 is handled as id 5.
  switch (static_cast<int>(command & 0xFFFFu)) {
    case IDC_CONVERT:
      ConvertSelectedFiles(ui, state);
      return true;
    case IDC_ABOUT:
      ui->RunAboutBox();
      return true;
    case IDC_SELECT_FILES:
      SelectFilesCommand(ui, state);
      return true;
    // The flag is flipped, not read back from the box, so the two agree only because
    // MainDialogInit starts both at off.
    case IDC_RESAMPLING:
      // The check box toggles itself; the flag follows the click.
      state->settings.resample = state->settings.resample == 0 ? 1 : 0;
      EnableResamplingControls(ui, state->settings.resample != 0);
      return true;
    case IDC_SIZE_FIELD_CHECK:
      CheckSizeField(ui, state, param);
      return true;
    case IDC_UNCOMPRESSED:
      state->settings.rleOutput = 0;
      return true;
    case IDC_RLE:
      state->settings.rleOutput = 1;
      return true;
    default:
      return false;
  }
}

bool MainDialogSelectPaths(MainDialogUi* ui, ShellState* state, std::span<const std::string> paths,
                           char separator, SelectionFolders* folders) {
  if (!MainDialogAccepts(state)) return false;
  SelectedFileList chosen;
  const int result = SelectFilesFromPaths(paths, separator, folders, &chosen);
  TakeSelection(ui, state, result, &chosen);
  return true;
}

bool MainDialogClose(MainDialogUi* ui, ShellState* state) {
  // Declining also keeps the list from being emptied while a batch runs.
  if (!MainDialogAccepts(state)) return false;
  state->selectedFiles.clear();
  ui->CloseDialog(0);
  return true;
}
