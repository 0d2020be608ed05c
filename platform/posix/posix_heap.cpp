#include <cstdlib>

#include "platform/platform_heap.h"

namespace {
thread_local long failAfter = -1;
thread_local long liveBlocks = 0;

bool RequestAllowed() {
  if (failAfter < 0) return true;
  if (failAfter == 0) return false;
  --failAfter;
  return true;
}
}  // namespace

void* PlatformHeapAlloc(size_t bytes) {
  if (!RequestAllowed()) return nullptr;
  // malloc(0) may return null; a zero-byte request is still a valid block.
  void* block = malloc(bytes == 0 ? 1 : bytes);
  if (block) ++liveBlocks;
  return block;
}

void* PlatformHeapAllocZeroed(size_t bytes) {
  if (!RequestAllowed()) return nullptr;
  void* block = calloc(bytes == 0 ? 1 : bytes, 1);
  if (block) ++liveBlocks;
  return block;
}

void PlatformHeapFree(void* block) {
  if (!block) return;
  --liveBlocks;
  free(block);
}

void PlatformHeapFailAfter(long requests) {
  failAfter = requests;
}

long PlatformHeapLiveBlocks() {
  return liveBlocks;
}
