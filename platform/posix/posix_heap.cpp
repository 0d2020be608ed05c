// Linux only: malloc_usable_size (<malloc.h>, glibc and musl) and
// MADV_HUGEPAGE have no portable POSIX forms (see platform/CMakeLists.txt).

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform_heap.h"
#include "platform/platform_heap_accounting.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif
// Valgrind's client requests are a few instructions that do nothing outside
// it; the header alone is needed, nothing is linked.
#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif
#endif
#ifndef VALGRIND_MAKE_MEM_UNDEFINED
#define VALGRIND_MAKE_MEM_UNDEFINED(address, size) ((void)(address), (void)(size))
#define VALGRIND_MAKE_MEM_NOACCESS(address, size) ((void)(address), (void)(size))
#endif

// Large blocks: malloc serves them with mmap and unmaps them on free, so
// every new one costs a page fault and a page clear for each 4 KiB touched.
// A batch asks for blocks of about the same sizes file after file (the
// file, its raw data, its bitmap, its pixel grid), so each thread keeps a
// few of its freed large blocks and hands them out again.
//
// The memory this keeps is bounded: at most CACHE_SLOTS blocks a thread,
// none above CACHE_MAX_BYTES; a request takes the smallest kept block that
// holds it and is at most CACHE_REUSE_RATIO times its size (the pages a
// larger block's last owner touched stay resident beneath it: an image's
// worth held for a small file's bytes); a request that no block holds frees
// the kept blocks smaller than itself (the batch has moved on to larger
// images); a block not taken for CACHE_IDLE_REQUESTS large requests is
// freed; a thread's blocks are freed when it ends. So a batch stays near
// the needs of its largest file (a batch of one file allocates as malloc
// would, blocks rounded up).
//
// Under AddressSanitizer a kept block is poisoned whole, and a handed-out
// one is addressable to exactly the bytes asked for, so a use after free
// or a write past the end is still reported. Under valgrind the same holds,
// and a handed-out block's bytes are undefined again: the previous owner's
// contents count as uninitialised, so memcheck still sees any of them that
// would reach an output.

namespace {

constexpr size_t CACHE_MIN_BYTES = size_t{64} << 10;
constexpr size_t CACHE_MAX_BYTES = size_t{512} << 20;
constexpr int CACHE_SLOTS = 4;
// A file's raw data and its bitmap are taken and given back together, and
// the next file's are often more than twice as large or as small: a factor
// of three takes a third fewer bytes fresh over a corpus of mixed sizes,
// and fresh blocks mapped while kept ones wait are what raise the peak.
constexpr size_t CACHE_REUSE_RATIO = 3;
constexpr uint32_t CACHE_IDLE_REQUESTS = 64;

struct CachedBlock {
  void* block;  // null: the slot is empty
  size_t capacity;
  uint32_t idle;  // large requests since it was kept
};

// Plain data, so that it stays usable while the thread's destructors run:
// once `closed` is set a freed block goes straight back to malloc.
struct BlockCache {
  CachedBlock slots[CACHE_SLOTS];
  bool closed;
};

thread_local BlockCache cache;

void Evict(CachedBlock* slot) {
  ASAN_UNPOISON_MEMORY_REGION(slot->block, slot->capacity);
  VALGRIND_MAKE_MEM_UNDEFINED(slot->block, slot->capacity);
  free(slot->block);
  *slot = CachedBlock{};
}

// Frees the thread's kept blocks when the thread ends.
struct BlockCacheCloser {
  BlockCacheCloser() = default;
  BlockCacheCloser(const BlockCacheCloser&) = delete;
  BlockCacheCloser& operator=(const BlockCacheCloser&) = delete;
  ~BlockCacheCloser() {
    for (CachedBlock& slot : cache.slots) {
      if (slot.block) Evict(&slot);
    }
    cache.closed = true;
  }
};

thread_local BlockCacheCloser closer;

// Fresh large blocks are asked for rounded up to a quarter of their power
// of two, so that the next file's slightly larger request still fits. The
// rounding costs address space only: malloc maps such blocks lazily, and
// pages that are never touched are never resident.
size_t RoundedCapacity(size_t bytes) {
  if (bytes < CACHE_MIN_BYTES || bytes > SIZE_MAX / 4) return bytes;
  size_t power = CACHE_MIN_BYTES;
  while (power <= bytes / 2) power *= 2;
  const size_t step = power / 4;
  return (bytes + step - 1) / step * step;
}

// A kept block that fits `bytes`, made addressable to exactly that many, or
// null. Every large request ages the kept blocks; a miss frees those that
// are too small for it.
void* TakeCached(size_t bytes) {
  if (bytes < CACHE_MIN_BYTES || cache.closed) return nullptr;
  CachedBlock* best = nullptr;
  for (CachedBlock& slot : cache.slots) {
    if (!slot.block) continue;
    if (slot.capacity >= bytes && slot.capacity / CACHE_REUSE_RATIO <= bytes &&
        (!best || slot.capacity < best->capacity))
      best = &slot;
  }
  for (CachedBlock& slot : cache.slots) {
    if (!slot.block || &slot == best) continue;
    if (++slot.idle > CACHE_IDLE_REQUESTS || (!best && slot.capacity < bytes)) Evict(&slot);
  }
  if (!best) return nullptr;
  void* block = best->block;
  ASAN_UNPOISON_MEMORY_REGION(block, bytes);
  VALGRIND_MAKE_MEM_UNDEFINED(block, bytes);
  *best = CachedBlock{};
  return block;
}

// Keeps a freed block when it is large; false when the caller frees it.
bool KeepFreed(void* block) {
  if (cache.closed) return false;
  const size_t capacity = malloc_usable_size(block);
  if (capacity < CACHE_MIN_BYTES || capacity > CACHE_MAX_BYTES) return false;
  static_cast<void>(&closer);  // arms the thread's closer on its first large block
  CachedBlock* slot = nullptr;
  for (CachedBlock& s : cache.slots) {
    if (!s.block) {
      slot = &s;
      break;
    }
    // Full: the smallest block goes. Large blocks serve any request and
    // are the dearest to get again.
    if (!slot || s.capacity < slot->capacity) slot = &s;
  }
  if (slot->block) Evict(slot);
  ASAN_POISON_MEMORY_REGION(block, capacity);
  VALGRIND_MAKE_MEM_NOACCESS(block, capacity);
  *slot = CachedBlock{block, capacity, 0};
  return true;
}

// A fresh block of several MiB is written whole soon after (raw data, a
// bitmap, a pixel grid): in 2 MiB pages it faults once per 2 MiB instead of
// once per 4 KiB. The advice names the pages the block lies on, from the
// one that holds malloc's own header (a block this large is mostly a
// mapping of its own, which then is not split). It changes no byte, of the
// block or of whatever shares its first or last page, and where the kernel
// does not take it nothing changes. At most the last huge page of a block
// is resident beyond what is written.
void AskForHugePages(void* block, size_t capacity) {
#if defined(MADV_HUGEPAGE)
  constexpr size_t HUGE_PAGE_MIN_BYTES = size_t{4} << 20;
  constexpr uintptr_t PAGE = 4096;
  if (capacity < HUGE_PAGE_MIN_BYTES) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t from = start & ~(PAGE - 1);
  const uintptr_t to = (start + capacity) & ~(PAGE - 1);
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  static_cast<void>(block);
  static_cast<void>(capacity);
#endif
}

// malloc(0) may return null; a zero-byte request is still a valid block.
void* AllocFresh(size_t bytes, bool zeroed) {
  const size_t request = bytes == 0 ? 1 : bytes;
  const size_t capacity = RoundedCapacity(request);
  void* block = zeroed ? calloc(capacity, 1) : malloc(capacity);
  if (!block && capacity != request) block = zeroed ? calloc(request, 1) : malloc(request);
  if (block) AskForHugePages(block, capacity);
  // The rounding is ours; the caller may use only what it asked for.
  if (block) {
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + request,
                              malloc_usable_size(block) - request);
    VALGRIND_MAKE_MEM_NOACCESS(static_cast<char*>(block) + request,
                               malloc_usable_size(block) - request);
  }
  return block;
}

}  // namespace

void* PlatformHeapAlloc(size_t bytes) {
  if (!PlatformHeapRequestAllowed()) return nullptr;
  void* block = TakeCached(bytes);
  if (!block) block = AllocFresh(bytes, false);
  PlatformHeapCountAllocated(block);
  return block;
}

void* PlatformHeapAllocZeroed(size_t bytes) {
  if (!PlatformHeapRequestAllowed()) return nullptr;
  // A kept block's pages are already resident, so clearing them is far
  // cheaper than faulting in fresh ones.
  void* block = TakeCached(bytes);
  if (block) {
    memset(block, 0, bytes);
  } else {
    block = AllocFresh(bytes, true);
  }
  PlatformHeapCountAllocated(block);
  return block;
}

void PlatformHeapFree(void* block) {
  if (!block) return;
  PlatformHeapCountFreed(block);
  if (!KeepFreed(block)) {
    ASAN_UNPOISON_MEMORY_REGION(block, malloc_usable_size(block));
    free(block);
  }
}
