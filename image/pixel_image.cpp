#include "image/pixel_image.h"

#include <cstddef>
#include <cstdint>

#include "platform/platform_heap.h"

// Pixel buffers come from the platform heap, like every other block of the
// converter, so that a refused request is one code path for all of them.
//
// Where the first pixel sits in its cache line matters to the save: an
// uncompressed file holds pixel 0 at offset 18, right after the header, and
// the kernel copies the pixels into the file's pages from wherever they
// are. Measured on tmpfs (4 KiB pages, a processor with fast rep movsb),
// that copy ran at two thirds of its best speed with pixel 0 at the start
// of a line or 16 bytes into it, which is where malloc puts its blocks
// (its large ones always 16 bytes past a page), and at its best speed with
// pixel 0 at 32 or 48 bytes. Pixel 0 is placed at PIXEL_LINE_OFFSET, which
// keeps it 32-byte aligned for the row routines' stores.
//
// The bytes from the block's start to pixel 0 are the lead: at least one,
// so the byte just before pixel 0 can record how many there are.

namespace {

constexpr uintptr_t CACHE_LINE = 64;
constexpr uintptr_t PIXEL_LINE_OFFSET = 32;
// The lead is 1 to 64 bytes: a block starting at PIXEL_LINE_OFFSET itself
// gives up a whole line.
constexpr size_t MAX_LEAD = CACHE_LINE;

size_t LeadFor(const void* block) {
  const uintptr_t past =
      (reinterpret_cast<uintptr_t>(block) - PIXEL_LINE_OFFSET) & (CACHE_LINE - 1);
  return CACHE_LINE - past;
}

}  // namespace

int PixelImageAllocate(PixelImage* image, int16_t width, int16_t height) {
  if (width <= 0 || height <= 0) return 0;
  PixelImageRelease(image);
  // At most 32767 * 32767 * 4 + MAX_LEAD = 4,294,705,220 bytes: below 2^32,
  // and computed in 64 bits so that a 32-bit size_t is checked rather than
  // wrapped.
  uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u + MAX_LEAD;
  if (bytes > SIZE_MAX) return 0;
  auto* block = static_cast<uint8_t*>(PlatformHeapAlloc(static_cast<size_t>(bytes)));
  if (!block) return 0;
  const size_t lead = LeadFor(block);
  block[lead - 1] = static_cast<uint8_t>(lead);
  image->pixels = reinterpret_cast<uint32_t*>(block + lead);
  image->width = width;
  image->height = height;
  return 1;
}

void PixelImageRelease(PixelImage* image) {
  image->width = 0;
  image->height = 0;
  if (image->pixels) {
    uint8_t* first = reinterpret_cast<uint8_t*>(image->pixels);
    PlatformHeapFree(first - first[-1]);
  }
  image->pixels = nullptr;
}
