/*
 * Holds a per-thread countdown of requests still allowed and a separate tally of live blocks.
 */
#include "platform/platform_heap_accounting.h"

#include "platform/platform_heap.h"

namespace {
thread_local long failAfter = -1;
thread_local long liveBlocks = 0;
}  // namespace

bool PlatformHeapRequestAllowed() {
  if (failAfter < 0) return true;
  // Zero stays zero: after PlatformHeapFailAfter(2) two requests pass, then all fail until reset.
  if (failAfter == 0) return false;
  --failAfter;
  return true;
}

void PlatformHeapCountAllocated(const void* block) {
  if (block) ++liveBlocks;
}

void PlatformHeapCountFreed(const void* block) {
  if (block) --liveBlocks;
}

void PlatformHeapFailAfter(long requests) {
  failAfter = requests;
}

long PlatformHeapLiveBlocks() {
  return liveBlocks;
}
