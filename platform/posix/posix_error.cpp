#include <cerrno>
#include <cstring>
#include <type_traits>

#include "platform/platform_error.h"

int PlatformLastError() {
  return errno;
}

void PlatformClearLastError() {
  errno = 0;
}

void PlatformErrorText(int code, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  // The XSI strerror_r fills the buffer; the GNU one may return a static text.
  char own[256] = {};
  const auto result = strerror_r(code, own, sizeof own);
  const char* text = own;
  if constexpr (!std::is_same_v<decltype(result), int>) {
    if (result != nullptr) text = result;
  }
  const size_t length = strnlen(text, capacity - 1);
  memcpy(buffer, text, length);
  buffer[length] = '\0';
}

int PlatformIsFolderError() {
  return EISDIR;
}
