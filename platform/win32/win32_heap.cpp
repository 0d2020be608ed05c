#include <windows.h>

#include "platform/platform_heap.h"
#include "platform/platform_heap_accounting.h"

// Every block comes from the process heap; HeapAlloc hands out a valid
// block for a zero-byte request as well.

void* PlatformHeapAlloc(size_t bytes) {
  if (!PlatformHeapRequestAllowed()) return nullptr;
  void* block = HeapAlloc(GetProcessHeap(), 0, bytes);
  PlatformHeapCountAllocated(block);
  return block;
}

void* PlatformHeapAllocZeroed(size_t bytes) {
  if (!PlatformHeapRequestAllowed()) return nullptr;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
  PlatformHeapCountAllocated(block);
  return block;
}

void PlatformHeapFree(void* block) {
  if (!block) return;
  PlatformHeapCountFreed(block);
  HeapFree(GetProcessHeap(), 0, block);
}
