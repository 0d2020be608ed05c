#pragma once

// Modal message boxes. Which window shows them is up to the front-end: each
// thread may install a handler (the Qt window, the command-line tool, a test
// recorder); without one the backend's default is used (MessageBoxA on
// Windows, a line on standard error elsewhere).

#include "platform/platform_window.h"

enum class PlatformMessageIcon { Error, Information };

// Caption of every message box the converter shows, whichever layer asks.
inline constexpr const char* QUORVEL_MESSAGE_CAPTION = "Quorvel converter";

void PlatformMessageBox(PlatformWindow owner, const char* text, const char* caption,
                        PlatformMessageIcon icon);

using PlatformMessageBoxHandler = void (*)(void* context, PlatformWindow owner, const char* text,
                                           const char* caption, PlatformMessageIcon icon);

// Installs the handler for the calling thread; null restores the default.
void PlatformSetMessageBoxHandler(PlatformMessageBoxHandler handler, void* context);
