#include "app/win32/win32_select_files.h"

#include <commdlg.h>

#include <cstring>

#include "app/file_selection.h"

namespace {

// One filter entry, description and pattern, then the empty string that
// ends the list (the literal's own zero byte). The pattern is given: an
// entry with an empty one lists every file, whatever its description says.
constexpr char SELECT_FILES_FILTER[] = "png files\0*.png\0";

}  // namespace

int SelectFiles(HWND owner, SelectedFileList* chosen) {
  char buffer[SELECT_FILES_BUFFER_SIZE] = {};
  std::strcpy(buffer, SELECT_FILES_INITIAL_NAME);

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = SELECT_FILES_FILTER;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = sizeof(buffer);
  dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
  // A selection too large for the buffer also ends here, as a failure.
  if (!GetOpenFileNameA(&dialog)) return SELECT_FILES_CANCELLED;
  return SelectFilesParseBuffer(buffer, sizeof(buffer), dialog.nFileOffset, chosen);
}
