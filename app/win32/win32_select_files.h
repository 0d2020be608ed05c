#pragma once

#include <windows.h>

#include "app/shell_state.h"

// Runs the multi-select open-file dialog owned by owner. On SELECT_FILES_OK
// (app/file_selection.h) chosen holds the full paths in the dialog's order;
// on SELECT_FILES_CANCELLED (cancelled, or the answer did not fit the
// buffer) chosen is left as it was.
int SelectFiles(HWND owner, SelectedFileList* chosen);
