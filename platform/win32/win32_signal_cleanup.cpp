#include <windows.h>

#include "platform/platform_backend.h"
#include "platform/platform_signal_cleanup.h"

namespace {

// Runs on a thread of its own when Ctrl+C, Ctrl+Break, the console's close
// box, a log-off or a shut-down arrives. FALSE passes the event on, so the
// default handler ends the program as it would have without this one.
BOOL WINAPI RemoveTemporariesOnControlEvent(DWORD) {
  PlatformCleanupRunAll();
  return FALSE;
}

}  // namespace

void PlatformRemoveFileForCleanup(const char* path) {
  DeleteFileA(path);
}

void PlatformRemoveTemporariesOnSignals() {
  SetConsoleCtrlHandler(RemoveTemporariesOnControlEvent, TRUE);
}
