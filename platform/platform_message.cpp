/*
 * Routes each message box to the calling thread's handler, or to the backend's default when that
 * thread has none.
 */
#include "platform/platform_message.h"

#include "platform/platform_backend.h"

namespace {
thread_local PlatformMessageBoxHandler currentHandler = nullptr;
thread_local void* currentContext = nullptr;
}  // namespace

void PlatformMessageBox(PlatformWindow owner, const char* text, const char* caption,
                        PlatformMessageIcon icon) {
  if (currentHandler) {
    currentHandler(currentContext, owner, text, caption, icon);
    return;
  }
  PlatformDefaultMessageBox(owner, text, caption, icon);
}

void PlatformSetMessageBoxHandler(PlatformMessageBoxHandler handler, void* context) {
  currentHandler = handler;
  // Removing the handler drops its context too, so no stale pointer is kept.
  currentContext = handler ? context : nullptr;
}
