#pragma once

// The converter's message boxes in Qt: modal, one OK button, the error or
// the information icon, the caption given (always QUORVEL_MESSAGE_CAPTION).

#include <QWidget>

#include "platform/platform_message.h"

// Shows the box and returns when it has been dismissed. owner may be null:
// the box is then application-modal without a parent.
void ShowQtMessageBox(QWidget* owner, const char* text, const char* caption,
                      PlatformMessageIcon icon);

// Routes PlatformMessageBox on the calling thread (the GUI thread) to
// ShowQtMessageBox without an owner, as the bitmap import asks for its box.
void InstallQtMessageBoxHandler();
