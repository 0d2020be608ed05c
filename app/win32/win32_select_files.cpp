#include "app/win32/win32_select_files.h"

#include <commdlg.h>

#include <cstring>
#include <vector>

#include "app/file_selection.h"
#include "platform/platform_message.h"

namespace {

// The dialog writes the folder and every name into one buffer. The first one
// holds some twenty thousand names of a usual length. When a selection does
// not fit, Windows fails with FNERR_BUFFERTOOSMALL and the size it needs in
// the buffer's first two bytes (that size's low 16 bits beyond 64 KiB);
// Wine instead succeeds with the answer cut off at the buffer's end. Either
// way the dialog is run again with a larger buffer, and a selection larger
// than the last size is refused with a message.
constexpr size_t SELECT_FILES_FIRST_CAPACITY = 1024 * 1024;
constexpr size_t SELECT_FILES_LAST_CAPACITY = 32 * 1024 * 1024;

constexpr const char* SELECT_FILES_TOO_MANY_MESSAGE =
    "Error: too many files selected at once. Select fewer, or drop their folder on the window.";

// The capacity for the next try: what the dialog asked for when that is more
// than this try had, twice this try's otherwise; 0 when past the last size.
size_t NextCapacity(size_t capacity, const std::vector<char>& buffer) {
  uint16_t needed = 0;
  std::memcpy(&needed, buffer.data(), sizeof(needed));
  // A little room beyond the answer's own size, for the list's end.
  size_t next = static_cast<size_t>(needed) + 16;
  if (next <= capacity) next = capacity * 2;
  return next <= SELECT_FILES_LAST_CAPACITY ? next : 0;
}

}  // namespace

int SelectFiles(HWND owner, SelectedFileList* chosen) {
  size_t capacity = SELECT_FILES_FIRST_CAPACITY;
  for (;;) {
    std::vector<char> buffer(capacity, '\0');
    std::strcpy(buffer.data(), SELECT_FILES_INITIAL_NAME);

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = SELECT_FILES_FILTER.data();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(capacity);
    dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    if (GetOpenFileNameA(&dialog)) {
      // A complete answer ends inside the buffer; only a cut-off one is refused.
      if (SelectFilesParseAnswer(buffer.data(), buffer.size(), dialog.nFileOffset, chosen) ==
          SELECT_FILES_OK) {
        return SELECT_FILES_OK;
      }
      std::memset(buffer.data(), 0, sizeof(uint16_t));
    } else if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) {
      // Cancelled (no error), or failed for another reason: the list stays.
      return SELECT_FILES_CANCELLED;
    }
    capacity = NextCapacity(capacity, buffer);
    if (capacity == 0) {
      MessageBoxA(owner, SELECT_FILES_TOO_MANY_MESSAGE, QUORVEL_MESSAGE_CAPTION,
                  MB_OK | MB_ICONERROR);
      return SELECT_FILES_CANCELLED;
    }
  }
}
