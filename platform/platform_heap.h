#pragma once

// The process heap: uncleared blocks, or null when the request cannot be met.

#include <cstddef>

void* PlatformHeapAlloc(size_t bytes);

// A block whose bytes are all zero (pages the OS hands out cleared are not
// written again), or null.
void* PlatformHeapAllocZeroed(size_t bytes);

// Frees a block of either kind; null is ignored.
void PlatformHeapFree(void* block);

// Test hooks, per thread. After `requests` more successful requests, every
// request fails until the hook is reset with -1 (the default: never fail).
void PlatformHeapFailAfter(long requests);

// Blocks handed out on this thread and not yet freed.
long PlatformHeapLiveBlocks();
