#include "image/pixel_image.h"

#include <cstddef>

#include "platform/platform_heap.h"

// Pixel buffers come from the platform heap, like every other block of the
// converter, so that a refused request is one code path for all of them.

int PixelImageAllocate(PixelImage* image, int16_t width, int16_t height) {
  if (width <= 0 || height <= 0) return 0;
  PixelImageRelease(image);
  // At most 32767 * 32767 * 4 = 4,294,705,156 bytes: below 2^32, and computed
  // in 64 bits so that a 32-bit size_t is checked rather than wrapped.
  uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
  if (bytes > SIZE_MAX) return 0;
  auto* pixels = static_cast<uint32_t*>(PlatformHeapAlloc(static_cast<size_t>(bytes)));
  if (!pixels) return 0;
  image->pixels = pixels;
  image->width = width;
  image->height = height;
  return 1;
}

void PixelImageRelease(PixelImage* image) {
  image->width = 0;
  image->height = 0;
  PlatformHeapFree(image->pixels);
  image->pixels = nullptr;
}
