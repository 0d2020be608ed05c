#include <cstdlib>

#include "platform/platform_heap.h"
#include "platform/platform_heap_accounting.h"

void* PlatformHeapAlloc(size_t bytes) {
  if (!PlatformHeapRequestAllowed()) return nullptr;
  // malloc(0) may return null; a zero-byte request is still a valid block.
  void* block = malloc(bytes == 0 ? 1 : bytes);
  PlatformHeapCountAllocated(block);
  return block;
}

void* PlatformHeapAllocZeroed(size_t bytes) {
  if (!PlatformHeapRequestAllowed()) return nullptr;
  void* block = calloc(bytes == 0 ? 1 : bytes, 1);
  PlatformHeapCountAllocated(block);
  return block;
}

void PlatformHeapFree(void* block) {
  PlatformHeapCountFreed(block);
  free(block);
}
