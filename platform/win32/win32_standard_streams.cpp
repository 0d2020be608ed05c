#include <windows.h>

#include <io.h>

#include <cstdio>

#include "platform/platform_standard_streams.h"

void PlatformOpenStandardStreams() {
  // The C streams of a program started without a console or with a stream
  // closed have no handle behind them; the null device takes their place.
  // The files this program writes are handles of their own, never these.
  struct Standard {
    FILE* stream;
    const char* mode;
  };
  const Standard standard[] = {{stdin, "r"}, {stdout, "w"}, {stderr, "w"}};
  for (const Standard& s : standard) {
    const int fd = _fileno(s.stream);
    if (fd >= 0 && _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
    FILE* reopened = nullptr;
    freopen_s(&reopened, "NUL", s.mode, s.stream);
  }
}
