#pragma once

#include <windows.h>

#include "app/shell_state.h"

// Runs the multi-select open-file dialog owned by owner. On SELECT_FILES_OK
// (app/file_selection.h) chosen holds the full paths in the dialog's order;
// on SELECT_FILES_CANCELLED (cancelled, failed, or a selection too large
// even for the largest buffer, which a message then says) chosen is left as
// it was. A selection larger than the buffer runs the dialog again with a
// buffer that holds it.
int SelectFiles(HWND owner, SelectedFileList* chosen);
