/*
 * Gives physical memory in bytes, or 0 when sysconf cannot tell.
 */
#include <unistd.h>

#include "platform/platform_memory_size.h"

uint64_t PlatformPhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Widened before multiplying, since the product can overflow a 32-bit long.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}
