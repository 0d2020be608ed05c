/*
 * Reads and clears the calling thread's last-error code, and turns a code into system text ready
 * to stand inside a longer message.
 */
#include <windows.h>

#include <cstring>

#include "platform/platform_error.h"

int PlatformLastError() {
  return static_cast<int>(GetLastError());
}

void PlatformClearLastError() {
  SetLastError(0);
}

void PlatformErrorText(int code, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  buffer[0] = '\0';
  // No arguments are passed, so inserts such as %1 must stay unexpanded. A failure returns 0,
  // which leaves the text empty.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
      0, buffer, static_cast<DWORD>(capacity > 0xFFFF ? 0xFFFF : capacity), nullptr);
  // The system's texts end in ".\r\n"; a message adds its own ending.
  size_t end = length < capacity ? length : capacity - 1;
  // "Access is denied.\r\n" loses its last three characters here.
  while (end > 0 && (buffer[end - 1] == '\n' || buffer[end - 1] == '\r' || buffer[end - 1] == '.' ||
                     buffer[end - 1] == ' ')) {
    --end;
  }
  buffer[end] = '\0';
}

int PlatformIsFolderError() {
  return ERROR_DIRECTORY;
}
