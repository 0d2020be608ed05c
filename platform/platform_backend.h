#pragma once

// What each backend (posix/, win32/) supplies to the shared platform code.

#include "platform/platform_message.h"

// The message box shown when the calling thread has installed no handler.
void PlatformDefaultMessageBox(PlatformWindow owner, const char* text, const char* caption,
                               PlatformMessageIcon icon);
