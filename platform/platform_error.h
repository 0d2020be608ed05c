#pragma once

// The reason the platform gave for the last failed file call on this thread
// (errno on POSIX, GetLastError on Windows), and its text in the system's
// own words ("No such file or directory", "Permission denied"), so that a
// message about a file can say why it failed.

#include <cstddef>

// 0 means no reason is known.
int PlatformLastError();
void PlatformClearLastError();

// The system's text for code, without a trailing full stop or line break,
// NUL-terminated within capacity bytes.
void PlatformErrorText(int code, char* buffer, size_t capacity);

// A code that says the path names a folder, where a file was wanted.
int PlatformIsFolderError();
