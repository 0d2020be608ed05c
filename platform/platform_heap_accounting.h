#pragma once

// The bookkeeping every heap backend shares: the per-thread failure hook and
// the count of live blocks behind PlatformHeapFailAfter and
// PlatformHeapLiveBlocks (platform_heap.h). A backend asks before each
// request and reports what it handed out and took back.

// False when the failure hook says this request must fail; otherwise
// counts the request against the hook and returns true.
bool PlatformHeapRequestAllowed();

// Counts a block that a request returned (null is not counted).
void PlatformHeapCountAllocated(const void* block);

// Counts a block given back (null is not counted).
void PlatformHeapCountFreed(const void* block);
