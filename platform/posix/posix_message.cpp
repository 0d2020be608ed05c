#include <cstdio>

#include "platform/platform_backend.h"

// Without a window to own it, a message goes to standard error as one line.
void PlatformDefaultMessageBox(PlatformWindow, const char* text, const char*, PlatformMessageIcon) {
  fprintf(stderr, "%s\n", text);
}
