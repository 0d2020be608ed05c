/*
 * Gives total physical memory in bytes, 0 on failure.
 */
#include <windows.h>

#include "platform/platform_memory_size.h"

uint64_t PlatformPhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  // The call fails unless dwLength holds the structure's size.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}
