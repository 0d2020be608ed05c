#pragma once

// What each backend (posix/, win32/) supplies to the shared platform code.

#include "platform/platform_message.h"

// The message box shown when the calling thread has installed no handler.
void PlatformDefaultMessageBox(PlatformWindow owner, const char* text, const char* caption,
                               PlatformMessageIcon icon);

// Removes a file by name from inside a signal handler or a control-event
// thread: only calls that are safe there.
void PlatformRemoveFileForCleanup(const char* path);
